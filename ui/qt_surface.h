// The operator surface for the Qt window: the console's message boxes,
// questions and edit-box access, as the operator sees them.
//
// It exists before the window does, because the console's start-up speaks to
// the operator before any window is shown: until a window attaches itself,
// message boxes have no owner and the edit box reads as empty.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include "core/operator_surface.h"

class QDialog;
class QPlainTextEdit;

class QtOperatorSurface : public korvane::OperatorSurface {
 public:
  // The window that owns the message boxes, whose edit box holds the text and
  // whose modal run EndModal ends; nullptr for both detaches it.
  void Attach(QDialog* window, QPlainTextEdit* edit);

  // Encodes the edit box's Unicode text to GB2312; copies only whole
  // characters (a 13 10 line break counts as one), so a cut at the limit
  // never leaves half of a two-byte character behind.
  korvane::EditTextRead ReadEditText(char* buffer, int limit) override;
  void ReplaceEditText(const char* text) override;
  void ShowAppMessage(const std::string& text) override;
  void ShowConsoleMessage(const std::string& text) override;
  bool AskYesNo(const std::string& question) override;
  void EndModal(int result) override;
  // While a Send writes its frame the window keeps taking events (every 20 ms
  // or so), so that Stop, Exit and Cancel reach the console; a busy cursor shows it.
  void BeginSendProgress(std::size_t total) override;
  void ShowSendProgress(std::size_t written, std::size_t total) override;
  void EndSendProgress() override;

  // Every message box's caption: the program file's name without its
  // extension, so that renaming the program renames its boxes.
  static QString ApplicationTitle();

 private:
  QDialog* m_window = nullptr;
  QPlainTextEdit* m_edit = nullptr;
  QElapsedTimer m_sinceEvents;  // since events were last taken during a Send
};
