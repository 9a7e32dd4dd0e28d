// The text boundary: the window and the terminal hold Unicode (UTF-8 here);
// the board, the font and leddata.txt hold GB2312 bytes (EUC-CN, line breaks
// 13 10). The repertoire is exactly GB2312's 7445 characters plus ASCII,
// mapped as Windows code page 936 maps them (A1A4 is U+00B7, A1AA U+2014), so
// that files and texts typed on Windows read the same.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

struct Gb2312Encoding {
  std::string bytes;      // the GB2312 bytes; empty when `problem` is set
  // Set when the text holds a character GB2312 lacks: says which character it
  // is and where it stands (1-based character position), for the operator.
  std::string problem;
  bool ok() const { return problem.empty(); }
};

// UTF-8 text to GB2312 bytes; a line break "\n" becomes 13 10. Never
// substitutes: an unmappable character or invalid UTF-8 sets `problem`.
Gb2312Encoding EncodeGb2312(std::string_view utf8);

struct Gb2312Decoding {
  std::string utf8;             // the text; 13 10 becomes "\n"
  std::size_t invalid = 0;      // bytes that are not GB2312, each shown as U+FFFD
  std::string warning;          // set when invalid > 0: where, for the operator
};

// GB2312 bytes to UTF-8 text. Bytes that are no GB2312 character are shown as
// U+FFFD, which EncodeGb2312 refuses, so a later save cannot silently change them.
Gb2312Decoding DecodeGb2312(std::string_view bytes);

}  // namespace korvane
