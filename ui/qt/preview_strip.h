// The board's line as lit LED dots, under the edit box: the virtual board's
// own renderer and style, drawn for the visible blocks only, so that a strip
// of 781 blocks scrolls sideways as smoothly as one block.
#pragma once

#include <QAbstractScrollArea>
#include <cstddef>
#include <cstdint>

#include "render/strip.h"

namespace korvane {

class CPreviewStrip : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit CPreviewStrip(QWidget* parent = nullptr);

  // Shows the first `columns` byte-columns of `image` (`bytes` long), which
  // must stay valid and unchanged until the next call.
  void ShowImage(const std::uint8_t* image, std::size_t bytes, int columns);
  // Scrolls, if needed, so that byte-column `column` is in view.
  void EnsureColumnVisible(int column);
  int StripWidth() const;  // pixels, the whole strip
  int StripHeight() const;
  // The dots' look: the virtual board's picture's, its dots `pitch` pixels
  // apart (the picture's own 5 unless the window is short of room).
  const LedStyle& Style() const { return m_style; }
  void SetPitch(int pitch);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void UpdateScrollRange();
  int ColumnPixels() const { return 8 * m_style.pitch; }
  int BlockPixels() const;

  const std::uint8_t* m_image = nullptr;
  std::size_t m_bytes = 0;
  int m_columns = 0;
  LedStyle m_style;
  LedRaster m_raster;  // the blocks in view, as last drawn
};

}  // namespace korvane
