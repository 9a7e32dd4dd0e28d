// The few window operations the console's commands use. The Qt window
// provides them for the operator; tests and korvane-send provide their own, so
// that every command runs without a window.
#pragma once

#include <cstddef>
#include <string>

namespace korvane {

// Results of the console's modal run.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

struct EditTextRead {
  int copied = 0;          // bytes copied into the buffer, at most limit - 1; a zero follows them
  std::size_t length = 0;  // the whole text's length in GB2312 bytes, which may exceed the limit
  // Set when the text holds characters that GB2312 lacks: names them and
  // where they stand, for the operator. Nothing was copied then.
  std::string unmappable;
};

class OperatorSurface {
 public:
  virtual ~OperatorSurface() = default;

  // Reads the edit text as GB2312 bytes (line breaks as 13 10) into `buffer`:
  // at most limit - 1 bytes and a terminating zero.
  virtual EditTextRead ReadEditText(char* buffer, int limit) = 0;
  // Replaces the edit text with the zero-terminated GB2312 `text`.
  virtual void ReplaceEditText(const char* text) = 0;
  // The application message box: OK button, exclamation-mark icon.
  virtual void ShowAppMessage(const std::string& text) = 0;
  // The console's own message box: OK button, no icon.
  virtual void ShowConsoleMessage(const std::string& text) = 0;
  // A Yes/No question with the exclamation-mark icon; true for yes.
  virtual bool AskYesNo(const std::string& question) = 0;
  // Ends the console's modal run with IDOK or IDCANCEL.
  virtual void EndModal(int result) = 0;

  // A Send writes its frame: Begin once, Progress after every byte written,
  // End when the transmission is over, before its outcome is shown. A surface
  // that lets the operator stop a Send delivers Stop (and Exit, Cancel) to the
  // console from within Progress; the console takes no other command then.
  virtual void BeginSendProgress(std::size_t /*total*/) {}
  virtual void ShowSendProgress(std::size_t /*written*/, std::size_t /*total*/) {}
  virtual void EndSendProgress() {}
};

}  // namespace korvane
