// The text of a Win32 control as the window, its boxes and its test read it,
// the edit box's line breaks ("\r\n" there, "\n" for the console), and the
// lines of a static control that wraps its text.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace korvane {

// The text a control shows, as the system holds it.
std::wstring ControlText(HWND control);

// The edit control's text and the surface's: "\r\n" there, "\n" here.
std::string FromEditControl(std::wstring_view text);
std::wstring ToEditControl(std::string_view utf8);

// `utf8` in lines of at most `width` pixels in the font selected into `dc`,
// for a static control: broken only where text/clauses.h allows, so that the
// control's own wrapping, which breaks between any two Chinese characters,
// never has to. The text's own line breaks stay "\n", those added are
// "\r\n". At most `most_lines` lines (0: any number): the last of a text
// that needs more ends in "…".
std::wstring BreakAtClauses(HDC dc, std::string_view utf8, int width, int most_lines);

}  // namespace korvane
