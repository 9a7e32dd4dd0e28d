/*
 * Shows a Send's progress in a non-modal dialog whose Stop button calls the stop callback rather
 * than closing. ShowProgress turns bytes written and the frame's total into a block number, a
 * remaining time at the line's rate and the bar's position.
 */
#include "ui/send_progress.h"

#include <algorithm>

#include "link/board_frame.h"
#include "text/messages.h"
#include "ui/qt_surface.h"
#include "ui_send_progress.h"

CSendProgress::CSendProgress(QWidget* parent, std::function<void()> stop)
    : QDialog(parent), m_ui(std::make_unique<Ui::IDD_SEND_PROGRESS>()), m_stop(std::move(stop)) {
  m_ui->setupUi(this);
  setWindowTitle(QtOperatorSurface::ApplicationTitle());
  setWindowModality(Qt::NonModal);
  m_ui->IDC_PROGRESS_STOP->setText(QString::fromUtf8(korvane::msg::kStopSending));
  connect(m_ui->IDC_PROGRESS_STOP, &QPushButton::clicked, this, &CSendProgress::reject);
}

CSendProgress::~CSendProgress() = default;

void CSendProgress::ShowProgress(std::size_t written, std::size_t total, qint64 elapsed_ms) {
  using korvane::BLOCK_BYTES;
  using korvane::FRAME_HEADER_BYTES;
  // For a total of the header plus 3 blocks, blocks is 3. Written at the header gives block 1, and
  // written at the total gives min(3, 4), so block 3.
  const std::size_t blocks =
      total > FRAME_HEADER_BYTES ? (total - FRAME_HEADER_BYTES) / BLOCK_BYTES : 0;
  // The block being written; the last once the frame is whole.
  const std::size_t block = std::min(
      blocks, (written > FRAME_HEADER_BYTES ? written - FRAME_HEADER_BYTES : 0) / BLOCK_BYTES + 1);
  // Unsent bytes at the line's rate, never below zero even if written passes total.
  const double left =
      static_cast<double>(total - std::min(written, total)) / korvane::LINE_BYTES_PER_SECOND;
  m_ui->IDC_PROGRESS_TEXT->setText(QString::fromStdString(
      korvane::msg::SendProgress(block, blocks, written, total, elapsed_ms / 1000.0, left)));
  m_ui->IDC_PROGRESS_BAR->setMaximum(static_cast<int>(total));
  m_ui->IDC_PROGRESS_BAR->setValue(static_cast<int>(std::min(written, total)));
}

// Escape and the window's close button also come here, so they stop the Send without hiding the
// dialog.
void CSendProgress::reject() {
  if (m_stop) m_stop();
}
