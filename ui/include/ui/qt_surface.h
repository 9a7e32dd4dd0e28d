// The operator surface for the Qt window: the console's message boxes,
// questions and edit-box access, as the operator sees them.
//
// It exists before the window does, because the console's start-up speaks to
// the operator before any window is shown: until a window attaches itself,
// message boxes have no owner and the edit box reads as empty.
#pragma once

#include <QString>
#include <functional>

#include "core/operator_surface.h"

class QDialog;
class QPlainTextEdit;

class QtOperatorSurface : public korvane::OperatorSurface {
 public:
  // The window that owns the message boxes, whose edit box holds the text and
  // whose modal run EndModal ends; nullptr for both detaches it.
  void Attach(QDialog* window, QPlainTextEdit* edit);
  // What the window does around a Send: `sending` is told true as a frame
  // begins to go out and false when it is over; `progress` shows how far it
  // got, each time the window polls the console.
  using ProgressHandler =
      std::function<void(std::size_t on_line, std::size_t total, const QString& text)>;
  void SetSendHandlers(std::function<void(bool sending)> sending, ProgressHandler progress);

  std::string ReadEditText() override;
  void ReplaceEditText(const std::string& text) override;
  void ShowAppMessage(const std::string& text) override;
  void ShowConsoleMessage(const std::string& text) override;
  bool AskYesNo(const std::string& question) override;
  void EndModal(korvane::ModalResult result) override;
  // The frame goes out on the console's writer while the window runs on; a
  // busy cursor says so.
  void BeginSendProgress(std::size_t total) override;
  void ShowSendProgress(std::size_t on_line, std::size_t total, const std::string& text) override;
  void EndSendProgress() override;

  // Every message box's caption: the program file's name without its
  // extension, so that renaming the program renames its boxes.
  static QString ApplicationTitle();

 private:
  QDialog* m_window = nullptr;
  QPlainTextEdit* m_edit = nullptr;
  std::function<void(bool)> m_sending;
  ProgressHandler m_progress;
};
