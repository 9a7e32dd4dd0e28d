// The port settings box of the Windows console, reached from the system
// menu: which device each of the names Com1 and Com2 opens, chosen from the
// ports present or typed; a group of lines one a row. It draws the box's
// model (core/port_settings_box.h), whose rules say what adding and removing
// rows does, what each button is enabled for and where the focus goes.
#pragma once

#include <windows.h>

#include <functional>

#include "core/port_settings_box.h"

namespace korvane {

// Runs the box over `owner`, drawing `box`, until it is cancelled or its OK
// is taken: `ok` is called once the rows' texts are in `box`, and says
// whether the box closes.
void RunPortSettingsBox(HINSTANCE instance, HWND owner, PortSettingsBox& box,
                        const std::function<bool()>& ok);

}  // namespace korvane
