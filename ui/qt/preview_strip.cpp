/*
 * Draws a horizontally scrolling strip of LED dots from an image buffer held by pointer, not
 * copied. ShowImage and SetPitch store what to draw, keep the scroll range in step and repaint.
 * Each paint renders only the blocks in view through RenderLeds into m_raster, then draws them
 * shifted by the scroll position.
 */
#include "preview_strip.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "render/board_image.h"

namespace korvane {

int CPreviewStrip::BlockPixels() const { return BLOCK_PIXELS * m_style.pitch; }

CPreviewStrip::CPreviewStrip(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SetPitch(m_style.pitch);
}

void CPreviewStrip::SetPitch(int pitch) {
  const LedStyle picture;
  m_style.pitch = std::max(1, pitch);
  // The dot is scaled from a default LedStyle's dot-to-pitch ratio with integer division, then
  // held between 1 and the pitch.
  m_style.dot = std::clamp(picture.dot * m_style.pitch / picture.pitch, 1, m_style.pitch);
  horizontalScrollBar()->setSingleStep(ColumnPixels());
  // The height is fixed to the strip plus the scroll bar, which is always shown.
  setFixedHeight(StripHeight() + horizontalScrollBar()->sizeHint().height());
  UpdateScrollRange();
  viewport()->update();
}

int CPreviewStrip::StripHeight() const { return STRIP_HEIGHT * m_style.pitch + m_style.mark_band; }

int CPreviewStrip::StripWidth() const { return m_columns * ColumnPixels(); }

// The pointer is kept, not copied, and paintEvent reads it, so the buffer must stay valid until
// the next ShowImage. Negative columns count as 0.
void CPreviewStrip::ShowImage(const std::uint8_t* image, std::size_t bytes, int columns) {
  m_image = image;
  m_bytes = bytes;
  m_columns = std::max(0, columns);
  UpdateScrollRange();
  viewport()->update();
}

void CPreviewStrip::EnsureColumnVisible(int column) {
  QScrollBar* bar = horizontalScrollBar();
  const int left = column * ColumnPixels();
  // The view takes two columns, so that a whole double-byte character comes into view.
  const int right = left + 2 * ColumnPixels();  // a double-byte character
  if (left < bar->value()) {
    bar->setValue(left);
  } else if (right > bar->value() + viewport()->width()) {
    bar->setValue(right - viewport()->width());
  }
}

void CPreviewStrip::UpdateScrollRange() {
  QScrollBar* bar = horizontalScrollBar();
  bar->setPageStep(viewport()->width());
  // A strip narrower than the view gets a range of 0 and does not scroll.
  bar->setRange(0, std::max(0, StripWidth() - viewport()->width()));
}

void CPreviewStrip::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollRange();
}

// The deltas are ignored because paintEvent reads the scroll bar's value.
void CPreviewStrip::scrollContentsBy(int, int) { viewport()->update(); }

void CPreviewStrip::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const Rgba& background = Style().background;
  painter.fillRect(viewport()->rect(), QColor(background[0], background[1], background[2]));
  if (m_image == nullptr || m_columns == 0) return;
  // Only the blocks in view; each drawn from its block's start, so the block
  // boundaries inside the view get their ticks.
  const int x0 = horizontalScrollBar()->value();
  const int first = x0 / BlockPixels();
  // This rounds up to one past the last block in view: with 100-pixel blocks, x0 250 and a
  // 300-pixel view, first is 2 and last is 6.
  const int last = (x0 + viewport()->width() + BlockPixels() - 1) / BlockPixels();
  const int columns = std::min(m_columns - first * static_cast<int>(BLOCK_COLUMNS),
                               (last - first) * static_cast<int>(BLOCK_COLUMNS));
  if (columns <= 0) return;
  // Clamping to m_bytes keeps the pointer within the buffer.
  const std::size_t offset = std::min(m_bytes, static_cast<std::size_t>(first) * BLOCK_BYTES);
  m_raster = RenderLeds(m_image + offset, m_bytes - offset, columns, Style());
  const QImage picture(m_raster.rgba.data(), m_raster.width, m_raster.height, m_raster.width * 4,
                       QImage::Format_RGBA8888);
  // Drawing from the first block's start minus the scroll cuts off its part left of the view.
  painter.drawImage(first * BlockPixels() - x0, 0, picture);
}

}  // namespace korvane
