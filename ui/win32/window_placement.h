// Where the console's windows open: none of their templates gives a place.
#pragma once

#include <windows.h>

namespace korvane {

// Centres `window` over `over`, or on the screen's work area when null,
// keeping it on that screen.
void CentreWindow(HWND window, HWND over);

// The height in pixels a window at `dpi` may take on the screen `window` is
// on: its work area's, and no more than the smallest work area met at that
// scale, so that it also fits the screens it is not shown on (a 1366 x 768
// screen at 100 % and 125 %, 1920 x 1080 at 150 %, less the taskbar).
int WindowHeightRoom(HWND window, UINT dpi);

}  // namespace korvane
