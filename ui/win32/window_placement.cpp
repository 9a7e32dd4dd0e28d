/*
 * Places and sizes the console's windows from the monitor's work area. FittedDialogTemplate copies
 * a dialog resource, walks its extended header to the font block, and steps the point size down
 * one at a time. At each step it measures the base units that size gives, until the caller's fits
 * test accepts one. Only the point size changes in the copy, so the copy can be passed to an
 * indirect dialog call.
 */
#include "window_placement.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvane {

void CentreWindow(HWND window, HWND over) {
  RECT box;
  ::GetWindowRect(window, &box);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(over != nullptr ? over : window, MONITOR_DEFAULTTONEAREST),
                    &monitor);
  RECT around = monitor.rcWork;
  // A minimized owner is ignored and the work area used instead, since its window rectangle says
  // nothing about where it is shown.
  if (over != nullptr && !::IsIconic(over)) ::GetWindowRect(over, &around);
  const int width = box.right - box.left;
  const int height = box.bottom - box.top;
  const RECT& work = monitor.rcWork;
  // The window is centred on `around` and then clamped so that it starts inside the work area;
  // when it is larger than the area, it starts at the area's left or top edge. With work 0..1000,
  // around 200..600 and size 300, it gives (800-300)/2 = 250.
  const auto centred = [](LONG low, LONG high, LONG around_low, LONG around_high, int size) {
    const int start = static_cast<int>(low);
    return std::clamp(static_cast<int>(around_low + around_high - size) / 2, start,
                      std::max(start, static_cast<int>(high) - size));
  };
  const int x = centred(work.left, work.right, around.left, around.right, width);
  const int y = centred(work.top, work.bottom, around.top, around.bottom, height);
  ::SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE WindowRoom(HMONITOR monitor, UINT dpi) {
  const int scale = static_cast<int>(dpi);
  // Only the height scales: at 192 DPI the taskbar takes 80 px, leaving 688.
  SIZE room{1366, 768 - ::MulDiv(40, scale, 96)};
  MONITORINFO info{};
  info.cbSize = sizeof info;
  // If the monitor cannot be read, the fixed 1366 x 768 room stands.
  if (::GetMonitorInfoW(monitor, &info)) {
    room.cx = std::min(room.cx, info.rcWork.right - info.rcWork.left);
    room.cy = std::min(room.cy, info.rcWork.bottom - info.rcWork.top);
  }
  return room;
}

namespace {

// The words of a string or an ordinal in a template from `at`, or none when
// it runs past the end.
std::optional<std::size_t> After(std::span<const WORD> words, std::size_t at) {
  // A template field is a lone 0 (empty), 0xFFFF and an ordinal (two words), or zero-terminated
  // text; the result is the index just past it.
  if (at >= words.size()) return std::nullopt;
  if (words[at] == 0) return at + 1;
  if (words[at] == 0xFFFF) return at + 2 <= words.size() ? std::optional(at + 2) : std::nullopt;
  const auto end = std::find(words.begin() + static_cast<std::ptrdiff_t>(at), words.end(), 0);
  if (end == words.end()) return std::nullopt;
  return static_cast<std::size_t>(end - words.begin()) + 1;
}

// Low word first; the caller keeps at+1 within the words.
DWORD Dword(std::span<const WORD> words, std::size_t at) {
  return MAKELONG(words[at], words[at + 1]);
}

// The base units as the dialog manager measures them: the font's height, and
// the mean width of the Latin letters, rounded.
SIZE BaseUnits(HDC dc, WORD points, UINT dpi, WORD weight, WORD italic_charset,
               const wchar_t* face) {
  const HFONT font = ::CreateFontW(-::MulDiv(points, static_cast<int>(dpi), 72), 0, 0, 0, weight,
                                   LOBYTE(italic_charset), FALSE, FALSE, HIBYTE(italic_charset),
                                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                   DEFAULT_PITCH | FF_DONTCARE, face);
  const HGDIOBJ old = ::SelectObject(dc, font);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  constexpr std::wstring_view kLetters = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  SIZE letters{};
  ::GetTextExtentPoint32W(dc, kLetters.data(), static_cast<int>(kLetters.size()), &letters);
  ::SelectObject(dc, old);
  ::DeleteObject(font);
  // The extent of 52 letters divided by 26 is twice the mean width, so adding 1 and halving
  // rounds: an extent of 364 gives (14+1)/2 = 7.
  return SIZE{(letters.cx / 26 + 1) / 2, metrics.tmHeight};
}

}  // namespace

std::vector<DWORD> FittedDialogTemplate(HINSTANCE instance, int id, UINT dpi,
                                        const std::function<bool(const DialogScale&)>& fits) {
  const HRSRC found = ::FindResourceW(instance, MAKEINTRESOURCEW(id), RT_DIALOG);
  const HGLOBAL loaded = found != nullptr ? ::LoadResource(instance, found) : nullptr;
  const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
  if (bytes == nullptr) return {};
  // Rounded up to whole DWORDs for the alignment the indirect dialog functions need, while the
  // span covers only whole words.
  std::vector<DWORD> copy((::SizeofResource(instance, found) + 3) / 4);
  std::memcpy(copy.data(), bytes, ::SizeofResource(instance, found));
  const std::span<WORD> words(reinterpret_cast<WORD*>(copy.data()),
                              ::SizeofResource(instance, found) / 2);

  // DLGTEMPLATEEX: version 1 and 0xFFFF, the help id, the extended style and
  // the style, the item count, x, y, cx and cy; the menu, the class and the
  // caption; with DS_SETFONT the point size, the weight, italic and the
  // character set, and the face.
  constexpr std::size_t kStyle = 6, kWidth = 11, kHeight = 12, kMenu = 13;
  // Short templates and ones lacking the extended signature are refused before any field is read.
  if (words.size() <= kMenu || words[0] != 1 || words[1] != 0xFFFF) return {};
  const DWORD style = Dword(words, kStyle);
  if ((style & DS_SETFONT) == 0) return {};
  // Skips the menu, class and caption, landing on the point size; the weight, italic and character
  // set, and face follow at +1, +2 and +3.
  std::optional<std::size_t> points = After(words, kMenu);
  if (points) points = After(words, *points);
  if (points) points = After(words, *points);
  // The face must have its terminator inside the copy before it is read as a wide string.
  if (!points || *points + 3 >= words.size() ||
      std::find(words.begin() + static_cast<std::ptrdiff_t>(*points + 3), words.end(), 0) ==
          words.end()) {
    return {};
  }
  const std::wstring face(reinterpret_cast<const wchar_t*>(&words[*points + 3]));

  DialogScale scale{};
  scale.units = SIZE{static_cast<SHORT>(words[kWidth]), static_cast<SHORT>(words[kHeight])};
  DWORD ex_style = Dword(words, 4);
  // The modal frame is added as the dialog manager adds it, so `frame` matches the window that
  // will be created.
  if ((style & DS_MODALFRAME) != 0) ex_style |= WS_EX_DLGMODALFRAME;
  RECT frame{0, 0, 0, 0};
  ::AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  scale.frame = SIZE{frame.right - frame.left, frame.bottom - frame.top};
  const HDC dc = ::GetDC(nullptr);
  // Starts at the template's size and measures each smaller size down to just above the least; if
  // none passes, the least is taken without being measured.
  WORD size = std::max(words[*points], LEAST_DIALOG_POINTS);
  for (; size > LEAST_DIALOG_POINTS; --size) {
    scale.base = BaseUnits(dc, size, dpi, words[*points + 1], words[*points + 2], face.c_str());
    if (fits(scale)) break;
  }
  ::ReleaseDC(nullptr, dc);
  // The copy is returned with the chosen size even when fits never held.
  words[*points] = size;
  return copy;
}

}  // namespace korvane
