// The progress of a Send: blocks and bytes written of the frame, the time
// taken and the time left at the line's rate, and a Stop button. Its Stop,
// Esc and close box all ask the console to stop; the dialog closes only when
// the Send is over.
#pragma once

#include <QDialog>
#include <cstddef>
#include <functional>
#include <memory>

namespace Ui {
class IDD_SEND_PROGRESS;
}

class CSendProgress : public QDialog {
  Q_OBJECT

 public:
  CSendProgress(QWidget* parent, std::function<void()> stop);
  ~CSendProgress() override;

  // Shows `written` of the frame's `total` bytes, `elapsed_ms` into the Send.
  void ShowProgress(std::size_t written, std::size_t total, qint64 elapsed_ms);

 public slots:
  void reject() override;  // Esc, the close box: Stop

 private:
  std::unique_ptr<Ui::IDD_SEND_PROGRESS> m_ui;
  std::function<void()> m_stop;
};
