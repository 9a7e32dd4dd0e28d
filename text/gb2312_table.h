// The GB2312 table behind text/gb2312.cpp, kept as source: gb2312_table.cpp is
// written by tools/make_gb2312_table.cpp from the C library's iconv.
#pragma once

#include <cstdint>

namespace korvane::gb2312_table {

// The character of each two-byte code, at (first - 0xA1) * 94 + (second - 0xA1);
// 0 when the code is no character. Every GB2312 character is in the BMP.
extern const std::uint16_t kToUnicode[94 * 94];

struct CodePair {
  std::uint16_t unicode;
  std::uint16_t code;  // first << 8 | second
};

// Every character with its code, sorted by `unicode`, for a binary search.
extern const CodePair kFromUnicode[7445];

}  // namespace korvane::gb2312_table
