#include "window_placement.h"

#include <algorithm>

namespace korvane {

void CentreWindow(HWND window, HWND over) {
  RECT box;
  ::GetWindowRect(window, &box);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(over != nullptr ? over : window, MONITOR_DEFAULTTONEAREST),
                    &monitor);
  RECT around = monitor.rcWork;
  if (over != nullptr && !::IsIconic(over)) ::GetWindowRect(over, &around);
  const int width = box.right - box.left;
  const int height = box.bottom - box.top;
  const RECT& work = monitor.rcWork;
  const auto centred = [](LONG low, LONG high, LONG around_low, LONG around_high, int size) {
    const int start = static_cast<int>(low);
    return std::clamp(static_cast<int>(around_low + around_high - size) / 2, start,
                      std::max(start, static_cast<int>(high) - size));
  };
  const int x = centred(work.left, work.right, around.left, around.right, width);
  const int y = centred(work.top, work.bottom, around.top, around.bottom, height);
  ::SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int WindowHeightRoom(HWND window, UINT dpi) {
  // Windows offers 100 % and 125 % on a 768 px tall screen, 150 % from
  // 1080 px on; the taskbar is 40 px at 100 % and grows with the scale.
  const int scale = static_cast<int>(dpi);
  const int screen = scale <= 120 ? 768 : ::MulDiv(1080, scale, 144);
  const int smallest = screen - ::MulDiv(40, scale, 96);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
    return smallest;
  }
  return std::min(smallest, static_cast<int>(monitor.rcWork.bottom - monitor.rcWork.top));
}

}  // namespace korvane
