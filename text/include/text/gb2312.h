// The text layer: the conversion between Unicode and GB2312 (this header),
// the message buffer's size (message_text.h) and every text the operator
// reads (messages.h).
//
// Principles of operation. The layer sits at the bottom, beside platform/,
// and needs nothing from any other: its functions are table lookups and
// constants, called by every layer above. It words the
// texts but never shows one: whoever shows a message (the console through
// its surface, a program on its terminal) takes it from here. What the
// conversion cannot convert it says, and where, instead of guessing.
//
// The text boundary: the window and the terminal hold Unicode (UTF-8 here);
// the board, the font and leddata.txt hold GB2312 bytes (EUC-CN, line breaks
// 13 10). The repertoire is exactly GB2312's 7445 characters plus ASCII,
// mapped as Windows code page 936 maps them (A1A4 is U+00B7, A1AA U+2014), so
// that files and texts typed on Windows read the same.
//
// Line breaks: "\n" (or "\r\n") in the text is 13 10 in bytes. A lone 13 or a
// lone 10 in the bytes is no line break the text can hold: it decodes as
// U+FFFD like any invalid byte, so that saving an unedited text never turns it
// into 13 10 unnoticed.
//
// The table behind both directions is generated once from the C library's
// iconv and kept as source (text/gb2312_table.cpp), so the conversion needs
// nothing from the system at run time; every call is a table lookup and
// thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/messages.h"

namespace korvane {

struct Gb2312Encoding {
  std::string bytes;  // the GB2312 bytes; empty when `problem` is set
  // Set when the text holds a character GB2312 lacks: says which character it
  // is and where it stands (1-based character position), and that the
  // command it was encoded for cannot take it, for the operator.
  std::string problem;
  std::size_t position = 0;  // that 1-based position, counted in code points; 0 when ok
  std::size_t offset = 0;    // where it begins in the UTF-8 text: the bytes before it encode
  char32_t character = 0;    // that character; U+FFFD for invalid UTF-8
  bool ok() const { return problem.empty(); }
};

// UTF-8 text to GB2312 bytes; a line break "\n" becomes 13 10, and so does
// "\r\n". Never substitutes: an unmappable character (a lone "\r" and U+0000
// included, which the message cannot hold) or invalid UTF-8 sets `problem`,
// worded for `refusing`.
Gb2312Encoding EncodeGb2312(std::string_view utf8, msg::Refusing refusing = msg::Refusing::kSend);

struct Gb2312Decoding {
  std::string utf8;               // the text; 13 10 becomes "\n"
  std::size_t invalid = 0;        // bytes that are not GB2312, each shown as U+FFFD
  std::size_t first_invalid = 0;  // 1-based byte position of the first of them; 0 when none
  std::string warning;            // set when invalid > 0: where, for the operator
};

// The length of the longest prefix of the GB2312 `bytes` of at most `limit`
// bytes that ends between characters: a two-byte character, and a 13 10 line
// break, are never split. A first byte that ends the bytes is a character of
// its own (composed with the terminating zero); the prefix never passes the end.
std::size_t WholeCharacterPrefix(std::string_view bytes, std::size_t limit);

// GB2312 bytes to UTF-8 text. Bytes that are no GB2312 character are shown as
// U+FFFD, which EncodeGb2312 refuses, so a later save cannot silently change them.
// A byte of 0x80 or above pairs with the next byte when that is 0x80 or above
// too (as the board composes it); a pair that is no character is two invalid bytes.
Gb2312Decoding DecodeGb2312(std::string_view bytes);

// The character of the two-byte code (first, second), or nothing when the code
// is no GB2312 character. The one decision behind both directions and the font.
std::optional<char32_t> Gb2312Character(std::uint8_t first, std::uint8_t second);

}  // namespace korvane
