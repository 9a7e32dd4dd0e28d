// The port settings box of the Windows console, reached from the system
// menu: which device each of the names Com1 and Com2 opens, chosen from the
// ports present or typed; a group of lines one a row, rows added under a
// name and removed down to one.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "core/korvane_dlg.h"  // PortNames
#include "platform/serial_ports.h"

// Runs the box over `owner`, showing `in_use` among the ports `present`,
// until it is cancelled or its OK is taken: `ok` gets the names chosen and
// says whether the box closes.
void RunPortSettingsBox(HINSTANCE instance, HWND owner,
                        const std::vector<korvane::SerialPort>& present,
                        const korvane::PortNames& in_use,
                        const std::function<bool(const korvane::PortNames&)>& ok);
