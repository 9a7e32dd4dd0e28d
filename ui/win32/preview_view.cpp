/*
 * Draws a byte image as rows of LED dots in a child window that scrolls sideways. The constructor
 * registers the window class once per module instance and creates the window with a pointer to
 * itself, which WindowProc uses to route paint, scroll and size messages back to the object.
 * ShowImage points the view at bytes the caller keeps, then every scroll goes through ScrollTo,
 * which clamps the left-edge pixel m_x before UpdateScrollRange hands range, page and position to
 * the scroll bar. OnPaint renders only the blocks overlapping the view and copies them to the
 * screen as a DIB.
 */
#include "preview_view.h"

#include <algorithm>
#include <vector>

#include "render/board_image.h"

namespace korvane {

namespace {

constexpr const wchar_t* kClassName = L"KorvanePreview";

}  // namespace

// MulDiv scales the style's default pitch from 96 DPI and rounds, so a default of 4 would become 6
// at 144 DPI; the floor of 1 keeps the dots from vanishing at a low DPI.
int CPreviewView::FullPitch(UINT dpi) {
  return std::max(1, ::MulDiv(LedStyle{}.pitch, static_cast<int>(dpi), 96));
}

// Dot size and mark band scale by the new pitch over the default's, so the picture keeps its
// proportions; the dot is held to 1..pitch so neighbouring dots never overlap.
LedStyle CPreviewView::Style(int pitch) {
  const LedStyle picture;
  LedStyle style;
  style.pitch = std::max(1, pitch);
  style.dot = std::clamp(::MulDiv(picture.dot, style.pitch, picture.pitch), 1, style.pitch);
  style.mark_band = std::max(1, ::MulDiv(picture.mark_band, style.pitch, picture.pitch));
  return style;
}

// STRIP_HEIGHT rows of dots plus the band for the block marks; the scroll bar's height is not
// included here.
int CPreviewView::StripHeight(int pitch) {
  const LedStyle style = Style(pitch);
  return STRIP_HEIGHT * style.pitch + style.mark_band;
}

CPreviewView::CPreviewView(HWND parent, int id, const RECT& rect, int pitch)
    : m_style(Style(pitch)) {
  const HINSTANCE instance =
      reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(parent, GWLP_HINSTANCE));
  WNDCLASSEXW type{};
  // The class is registered only the first time a view is made in this instance; later views find
  // it already there.
  if (!::GetClassInfoExW(instance, kClassName, &type)) {
    type.cbSize = sizeof type;
    type.lpfnWndProc = WindowProc;
    type.hInstance = instance;
    type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    type.lpszClassName = kClassName;
    ::RegisterClassExW(&type);
  }
  // A group of its own and no tab stop: the operator's Tab presses keep
  // their order, and the radio buttons' group ends before it.
  m_hWnd =
      ::CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_GROUP,
                        rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);
  // Runs once the handle is stored; with no image yet, the range is empty and the bar is greyed.
  UpdateScrollRange();
}

LRESULT CALLBACK CPreviewView::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The pointer given to CreateWindowExW arrives with WM_NCCREATE and is kept in the window's user
  // data; any message before it finds null and goes to DefWindowProcW.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* view = reinterpret_cast<CPreviewView*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (view != nullptr) {
    switch (message) {
      case WM_PAINT:
        // m_hWnd is set here as well because this can arrive while CreateWindowExW is still
        // running, before its return value is stored.
        view->m_hWnd = window;
        view->OnPaint();
        return 0;
      case WM_ERASEBKGND:
        return 1;  // the paint fills every pixel
      case WM_HSCROLL:
        view->OnScroll(LOWORD(wparam));
        return 0;
      case WM_SIZE:
        view->m_hWnd = window;
        view->UpdateScrollRange();
        return 0;
      default:
        break;
    }
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

// Each byte-column is 8 dots wide, so 100 columns at pitch 3 make 2400 pixels.
int CPreviewView::StripWidth() const { return m_columns * 8 * m_style.pitch; }

int CPreviewView::ViewWidth() const {
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  return client.right;
}

void CPreviewView::ShowImage(const std::uint8_t* image, std::size_t bytes, int columns) {
  m_image = image;
  m_bytes = bytes;
  m_columns = std::max(0, columns);
  UpdateScrollRange();
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CPreviewView::EnsureColumnVisible(int column) {
  const int column_pixels = 8 * m_style.pitch;
  const int left = column * column_pixels;
  // Both columns of the character are brought into view: at pitch 2 a column is 16 px, column 10
  // spans 160..192, and with m_x 0 and a 150 px view this scrolls to 42.
  const int right = left + 2 * column_pixels;  // a double-byte character
  if (left < m_x) {
    ScrollTo(left);
  } else if (right > m_x + ViewWidth()) {
    ScrollTo(right - ViewWidth());
  }
}

void CPreviewView::UpdateScrollRange() {
  if (m_hWnd == nullptr) return;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  // SIF_DISABLENOSCROLL greys the bar instead of hiding it, so the window's height stays fixed
  // whatever the strip's width.
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  info.nMin = 0;
  info.nMax = std::max(0, StripWidth() - 1);
  info.nPage = static_cast<UINT>(ViewWidth());
  // Clamped again here because a resize or a shorter image can leave m_x past the new end.
  m_x = std::clamp(m_x, 0, std::max(0, StripWidth() - ViewWidth()));
  info.nPos = m_x;
  ::SetScrollInfo(m_hWnd, SB_HORZ, &info, TRUE);
}

void CPreviewView::ScrollTo(int x) {
  const int x_max = std::max(0, StripWidth() - ViewWidth());
  x = std::clamp(x, 0, x_max);
  // A request that clamps to the current position does nothing, so repeated presses at either end
  // cause no repaint.
  if (x == m_x) return;
  m_x = x;
  UpdateScrollRange();
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CPreviewView::OnScroll(int request) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  // nTrackPos is filled only when the scroll info is read with the track flag, which is why it is
  // fetched before the switch.
  info.fMask = SIF_ALL;
  ::GetScrollInfo(m_hWnd, SB_HORZ, &info);
  const int column_pixels = 8 * m_style.pitch;
  switch (request) {
    case SB_LINELEFT:
      ScrollTo(m_x - column_pixels);
      break;
    case SB_LINERIGHT:
      ScrollTo(m_x + column_pixels);
      break;
    case SB_PAGELEFT:
      ScrollTo(m_x - ViewWidth());
      break;
    case SB_PAGERIGHT:
      ScrollTo(m_x + ViewWidth());
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      ScrollTo(info.nTrackPos);
      break;
    case SB_LEFT:
      ScrollTo(0);
      break;
    case SB_RIGHT:
      // Overshoots on purpose: ScrollTo clamps it to the last position.
      ScrollTo(StripWidth());
      break;
    default:
      break;
  }
}

void CPreviewView::OnPaint() {
  PAINTSTRUCT paint;
  const HDC dc = ::BeginPaint(m_hWnd, &paint);
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  const Rgba& background = m_style.background;
  // The whole client area is filled first because background erasing is skipped; this also covers
  // the area past the strip's end.
  const HBRUSH brush = ::CreateSolidBrush(RGB(background[0], background[1], background[2]));
  ::FillRect(dc, &client, brush);
  ::DeleteObject(brush);
  const int block_pixels = BLOCK_PIXELS * m_style.pitch;
  if (m_image != nullptr && m_columns > 0) {
    // Only the blocks in view; each drawn from its block's start, so the
    // block boundaries inside the view get their ticks.
    const int first = m_x / block_pixels;
    // last is one past the rightmost block in view, rounded up: with 64 px blocks, m_x 100 and a
    // 200 px view, first is 1 and last is (100+200+63)/64 = 5, so blocks 1 to 4 are drawn.
    const int last = (m_x + client.right + block_pixels - 1) / block_pixels;
    const int columns = std::min(m_columns - first * static_cast<int>(BLOCK_COLUMNS),
                                 (last - first) * static_cast<int>(BLOCK_COLUMNS));
    if (columns > 0) {
      // Capping the offset at m_bytes keeps the remaining length from wrapping below zero.
      const std::size_t offset = std::min(m_bytes, static_cast<std::size_t>(first) * BLOCK_BYTES);
      const LedRaster raster = RenderLeds(m_image + offset, m_bytes - offset, columns, m_style);
      // A top-down 32-bit DIB takes blue, green, red: the raster is red first.
      std::vector<std::uint8_t> bgra(raster.rgba);
      for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
      // The DIB is placed at first*block_pixels - m_x, zero or negative, so the part of the first
      // block left of the view is clipped.
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof info.bmiHeader;
      info.bmiHeader.biWidth = raster.width;
      // A negative height makes the DIB top-down, matching the raster's row order.
      info.bmiHeader.biHeight = -raster.height;
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      info.bmiHeader.biCompression = BI_RGB;
      ::SetDIBitsToDevice(dc, first * block_pixels - m_x, 0, static_cast<DWORD>(raster.width),
                          static_cast<DWORD>(raster.height), 0, 0, 0,
                          static_cast<UINT>(raster.height), bgra.data(), &info, DIB_RGB_COLORS);
    }
  }
  ::EndPaint(m_hWnd, &paint);
}

}  // namespace korvane
