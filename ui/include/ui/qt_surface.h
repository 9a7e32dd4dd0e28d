// The operator surface for the Qt window: the console's message boxes,
// questions and edit-box access, as the operator sees them.
//
// It exists before the window does, because the console's start-up speaks to
// the operator before any window is shown: until a window attaches itself,
// message boxes have no owner and the edit box reads as empty.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <functional>

#include "core/operator_surface.h"

class CSendProgress;
class QDialog;
class QPlainTextEdit;

class QtOperatorSurface : public korvane::OperatorSurface {
 public:
  // The window that owns the message boxes, whose edit box holds the text and
  // whose modal run EndModal ends; nullptr for both detaches it.
  void Attach(QDialog* window, QPlainTextEdit* edit);
  // What the window does around a Send: `stop` is the console's Stop, for the
  // progress dialog's button, Esc and close box; `sending` is told true as a
  // Send begins and false when it is over.
  void SetSendHandlers(std::function<void()> stop, std::function<void(bool sending)> sending);

  std::string ReadEditText() override;
  void ReplaceEditText(const std::string& text) override;
  void ShowAppMessage(const std::string& text) override;
  void ShowConsoleMessage(const std::string& text) override;
  bool AskYesNo(const std::string& question) override;
  void EndModal(korvane::ModalResult result) override;
  // While a Send writes its frame the window keeps taking events (every 20 ms
  // or so), so that Stop, Exit and Cancel reach the console; a busy cursor and
  // the progress dialog over the window (redrawn every 50 ms or so) show it.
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
  QElapsedTimer m_sinceShown;   // since the progress dialog was last redrawn
  QElapsedTimer m_sendClock;    // since the Send began
  std::size_t m_written = 0;    // what the dialog shows
  std::size_t m_total = 0;
  std::function<void()> m_stop;
  std::function<void(bool)> m_sending;
  QPointer<CSendProgress> m_progress;  // a child of the window, made at its first Send
};
