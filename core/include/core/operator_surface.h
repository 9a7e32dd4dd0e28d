// The few window operations the console's commands use. The window model
// (core/window_model.h) provides them over either window; tests and
// korvane-send provide their own, so that every command runs without a window.
//
// A surface holds Unicode only (UTF-8, "\n" for a line break). The console
// converts to and from the GB2312 bytes of the board, the font and the file,
// and words every message, so a surface is nothing but the window's own
// operations.
#pragma once

#include <cstddef>
#include <string>

namespace korvane {

// How the console's modal run ended: by Exit, or by Cancel.
enum class ModalResult { kOk = 1, kCancel = 2 };

class OperatorSurface {
 public:
  virtual ~OperatorSurface() = default;

  // The edit box's text, as typed.
  virtual std::string ReadEditText() = 0;
  virtual void ReplaceEditText(const std::string& text) = 0;
  // The application message box: OK button, exclamation-mark icon.
  virtual void ShowAppMessage(const std::string& text) = 0;
  // The console's own message box: OK button, no icon.
  virtual void ShowConsoleMessage(const std::string& text) = 0;
  // A Yes/No question with the exclamation-mark icon; true for yes.
  virtual bool AskYesNo(const std::string& question) = 0;
  // Ends the console's modal run.
  virtual void EndModal(ModalResult result) = 0;

  // A Send writes its frame on a writer of its own while the surface goes on
  // taking events: Begin once, Progress as often as the surface polls the
  // console (PollSend), End when the transmission is over, before its outcome
  // is shown. `text` is the progress for the operator; `on_line` of `total`
  // bytes have reached the line. `outcome` is how it ended, in a line, for
  // whatever shows the progress to keep in its place.
  virtual void BeginSendProgress(std::size_t /*total*/) {}
  virtual void ShowSendProgress(std::size_t /*on_line*/, std::size_t /*total*/,
                                const std::string& /*text*/) {}
  virtual void EndSendProgress(const std::string& /*outcome*/) {}
};

}  // namespace korvane
