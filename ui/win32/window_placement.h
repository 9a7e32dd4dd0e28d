// Where the console's windows open: none of their templates gives a place.
#pragma once

#include <windows.h>

// Centres `window` over `over`, or on the screen's work area when null,
// keeping it on that screen.
void CentreWindow(HWND window, HWND over);
