// The board's line as lit LED dots, under the edit box: the virtual board's
// own renderer and style, drawn for the blocks in view only into a DIB, in a
// child window that scrolls sideways.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "render/strip.h"

namespace korvane {

class CPreviewView {
 public:
  // Makes the view as a child of `parent` at `rect` (client pixels), its
  // dots `pitch` pixels apart; the strip's height is StripHeight(pitch) plus
  // the scroll bar's.
  CPreviewView(HWND parent, int id, const RECT& rect, int pitch);
  CPreviewView(const CPreviewView&) = delete;
  CPreviewView& operator=(const CPreviewView&) = delete;

  HWND Handle() const { return m_hWnd; }
  // Shows the first `columns` byte-columns of `image` (`bytes` long), which
  // must stay valid and unchanged until the next call.
  void ShowImage(const std::uint8_t* image, std::size_t bytes, int columns);
  // Scrolls, if needed, so that byte-column `column` is in view.
  void EnsureColumnVisible(int column);
  int StripWidth() const;  // pixels, the whole strip
  static int StripHeight(int pitch);
  // The pitch at `dpi` where the window has room: the virtual board's
  // picture's, scaled.
  static int FullPitch(UINT dpi);
  // The dots' look at `pitch`: the picture's, their size and the block
  // marks' band in proportion.
  static LedStyle Style(int pitch);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void OnPaint();
  void OnScroll(int request);
  void UpdateScrollRange();
  int ViewWidth() const;
  void ScrollTo(int x);

  HWND m_hWnd = nullptr;
  LedStyle m_style;
  const std::uint8_t* m_image = nullptr;
  std::size_t m_bytes = 0;
  int m_columns = 0;
  int m_x = 0;  // the strip's pixel at the view's left edge
};

}  // namespace korvane
