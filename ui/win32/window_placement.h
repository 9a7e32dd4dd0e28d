// Where the console's windows open and how large: none of their templates
// gives a place, and the main window's is too large for a small screen at a
// high scale.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

namespace korvane {

// Centres `window` over `over`, or on the screen's work area when null,
// keeping it on that screen.
void CentreWindow(HWND window, HWND over);

// The room in pixels a window at `dpi` may take on `monitor`: its work area,
// and no more than a 1366 x 768 screen's less the taskbar (40 px at 100 %,
// growing with the scale), the smallest screen met at every scale up to
// 200 %, so that it also fits the screens it is not shown on.
SIZE WindowRoom(HMONITOR monitor, UINT dpi);

// What a dialog template's font makes of its dialog units at a DPI, in
// pixels: `base` as MapDialogRect reads it (cx for 4 horizontal units, cy for
// 8 vertical ones), `frame` the window's size beyond its client area, `units`
// the template's own size in dialog units.
struct DialogScale {
  SIZE base;
  SIZE frame;
  SIZE units;
};

// A copy of `instance`'s dialog template `id` for DialogBoxIndirectParamW,
// its font at the largest point size, no larger than the template's own and
// no smaller than LEAST_DIALOG_POINTS, at which `fits` holds at `dpi`, or at
// that least size when none does. The captions, ids, order and dialog units
// stay the template's. Empty when the resource is not an extended template
// with a font of its own: open it as it is.
inline constexpr WORD LEAST_DIALOG_POINTS = 6;
std::vector<DWORD> FittedDialogTemplate(HINSTANCE instance, int id, UINT dpi,
                                        const std::function<bool(const DialogScale&)>& fits);

}  // namespace korvane
