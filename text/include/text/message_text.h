#pragma once

#include <array>

namespace korvane {

// The message text buffer: up to TEXT_BUF_SIZE bytes of GB2312 text and a
// terminating zero. An edit text is read into it with that limit, so at most
// TEXT_BUF_SIZE - 1 bytes of it are taken.
inline constexpr int TEXT_BUF_SIZE = 20000;
using TextBuffer = std::array<char, TEXT_BUF_SIZE + 1>;

}  // namespace korvane
