// The Windows window's message boxes: a dialog of our own, in the console
// window's font, where the system's MessageBox may take a smaller one (wine's
// is about 9 points against the window's 12) and cut a short box's caption.
#pragma once

#include <windows.h>

#include <string>

namespace korvane {

// Shows `text` captioned `caption` over `owner` (none: null), with the
// exclamation icon when `type` has MB_ICONEXCLAMATION, and 确定 or, for
// MB_YESNO, 是/否. Sized to show the whole text and the whole caption and
// centred over the owner. Answers IDOK, IDYES or IDNO; Esc and the close box
// answer IDOK, or IDNO to a question. Its text is the static 0xFFFF and its
// icon the static 0x0014, as the system's box has them.
int ShowMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type);

}  // namespace korvane
