// UTF-8, as the seam holds text, and the UTF-16 of Windows' W calls.
#pragma once

#include <string>
#include <string_view>

namespace korvane::win32 {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// A path the system gave in its \\?\ form, as a folder to which relative
// parts such as "/../share" can be appended: in the \\?\ form they would not
// be resolved.
std::wstring WithoutLongPathPrefix(std::wstring path);

}  // namespace korvane::win32
