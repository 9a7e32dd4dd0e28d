// The text of a Win32 control as the window, its boxes and its test read it,
// and the edit box's line breaks ("\r\n" there, "\n" for the console).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// The text a control shows, as the system holds it.
std::wstring ControlText(HWND control);

// The edit control's text and the surface's: "\r\n" there, "\n" here.
std::string FromEditControl(std::wstring_view text);
std::wstring ToEditControl(std::string_view utf8);
