// The port settings box of the Windows console, reached from the system
// menu: which device each of the names Com1 and Com2 opens, chosen from the
// ports present or typed, kept in korvane.ini by the console.
#pragma once

#include <windows.h>

#include "core/korvane_dlg.h"

// Runs the box over `owner` until OK is taken or the box is cancelled.
void RunPortSettingsBox(HINSTANCE instance, HWND owner, korvane::CKorvaneDlg& console);
