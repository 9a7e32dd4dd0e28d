/*
 * Converts between UTF-8 text and GB2312 bytes through the generated table. EncodeGb2312 takes the
 * text one code point at a time with TakeUtf8, passes ASCII through, turns line breaks into 13 10,
 * and looks every other character up in CodeOf; it stops at the first character it cannot encode.
 * DecodeGb2312 pairs high bytes, checks each pair with Gb2312Character, and shows every
 * undecodable byte as U+FFFD instead of stopping. WholeCharacterPrefix cuts bytes so that no pair
 * is split. No state is kept between calls.
 */
#include "text/gb2312.h"

#include <algorithm>
#include <iterator>

#include "gb2312_table.h"
#include "text/messages.h"

namespace korvane {

namespace {

constexpr int kCells = 94;
constexpr std::uint8_t kFirstByte = 0xA1;
constexpr char32_t kReplacement = 0xFFFD;

// The code of `c`, or nothing when GB2312 lacks it (ASCII included: the table
// holds two-byte codes only).
std::optional<std::uint16_t> CodeOf(char32_t c) {
  using gb2312_table::CodePair;
  using gb2312_table::kFromUnicode;
  // Table entries are 16-bit, so a code point past the BMP can never match.
  if (c > 0xFFFF) return std::nullopt;
  const CodePair* const end = std::end(kFromUnicode);
  // lower_bound returns the first pair whose unicode is not below `c`. The check below rejects a
  // neighbour that is a different character.
  const CodePair* const found =
      std::lower_bound(std::begin(kFromUnicode), end, c,
                       [](const CodePair& pair, char32_t value) { return pair.unicode < value; });
  if (found == end || found->unicode != c) return std::nullopt;
  return found->code;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Takes one code point from the front of `text`; nothing for invalid UTF-8
// (overlong forms, surrogates and values past U+10FFFF included).
std::optional<char32_t> TakeUtf8(std::string_view& text) {
  // The caller must pass non-empty text; EncodeGb2312 loops only while text remains.
  const auto lead = static_cast<std::uint8_t>(text[0]);
  std::size_t size = 0;
  char32_t c = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    text.remove_prefix(1);
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    size = 2, c = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    size = 3, c = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    size = 4, c = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() < size) return std::nullopt;
  for (std::size_t i = 1; i < size; ++i) {
    const auto next = static_cast<std::uint8_t>(text[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = c << 6 | (next & 0x3F);
  }
  // `least` rejects overlong forms. For example, C0 80 builds c = 0, which is below 0x80.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  text.remove_prefix(size);
  return c;
}

}  // namespace

std::optional<char32_t> Gb2312Character(std::uint8_t first, std::uint8_t second) {
  if (first < kFirstByte || first > 0xFE || second < kFirstByte || second > 0xFE) {
    return std::nullopt;
  }
  // The index runs row by row. For example, B0 A1 gives (0xB0 - 0xA1) * 94 + 0 = 1410.
  const char32_t c = gb2312_table::kToUnicode[static_cast<std::size_t>(
      (first - kFirstByte) * kCells + (second - kFirstByte))];
  if (c == 0) return std::nullopt;
  return c;
}

Gb2312Encoding EncodeGb2312(std::string_view utf8, msg::Refusing refusing) {
  const std::size_t whole = utf8.size();
  Gb2312Encoding result;
  result.bytes.reserve(utf8.size());
  std::size_t position = 0;
  while (!utf8.empty()) {
    // Positions are 1-based code points, counted before the take, so a failure reports its own
    // position.
    ++position;
    const std::string_view rest = utf8;
    const auto c = TakeUtf8(utf8);
    if (!c) {
      // Clearing the result drops the bytes already written, so `bytes` is empty whenever
      // `problem` is set.
      result = {};
      result.problem = msg::InvalidUtf8(position, refusing);
      result.position = position;
      result.offset = whole - rest.size();
      result.character = kReplacement;
      return result;
    }
    // The "\r" of "\r\n" writes nothing, but it still counts as a position.
    if (*c == '\r' && utf8.starts_with('\n')) continue;  // the "\n" makes the line break
    if (*c == '\n') {
      result.bytes += "\r\n";
      continue;
    }
    // U+0000 and a lone "\r" fall through to CodeOf, which holds only two-byte codes, so they are
    // refused as unmappable.
    if (*c != 0 && *c != '\r' && *c < 0x80) {
      result.bytes += static_cast<char>(*c);
      continue;
    }
    const auto code = CodeOf(*c);
    if (!code) {
      result = {};
      result.problem = msg::UnmappableCharacter(rest.substr(0, rest.size() - utf8.size()), *c,
                                                position, refusing);
      result.position = position;
      result.offset = whole - rest.size();
      result.character = *c;
      return result;
    }
    result.bytes += static_cast<char>(*code >> 8);
    result.bytes += static_cast<char>(*code & 0xFF);
  }
  return result;
}

Gb2312Decoding DecodeGb2312(std::string_view bytes) {
  Gb2312Decoding result;
  // Each two-byte character becomes at most three UTF-8 bytes, hence 1.5 times the input.
  result.utf8.reserve(bytes.size() * 3 / 2);
  const auto invalid = [&](std::size_t index, std::size_t count) {
    // Only the first invalid byte sets the 1-based position; later calls only add to the count.
    if (result.invalid == 0) result.first_invalid = index + 1;
    result.invalid += count;
    for (std::size_t i = 0; i < count; ++i) AppendUtf8(result.utf8, kReplacement);
  };
  for (std::size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    const bool has_next = i + 1 < bytes.size();
    const auto next = has_next ? static_cast<std::uint8_t>(bytes[i + 1]) : std::uint8_t{0};
    if (byte == '\r' && has_next && next == '\n') {
      result.utf8 += '\n';
      i += 2;
    } else if (byte == '\r' || byte == '\n') {
      invalid(i, 1);
      i += 1;
    } else if (byte < 0x80) {
      result.utf8 += static_cast<char>(byte);
      i += 1;
    } else if (!has_next || next < 0x80) {
      invalid(i, 1);
      i += 1;
    } else {
      if (const auto c = Gb2312Character(byte, next)) {
        AppendUtf8(result.utf8, *c);
      } else {
        // Two high bytes that are no character count as two invalid bytes and give two U+FFFD.
        invalid(i, 2);
      }
      i += 2;
    }
  }
  if (result.invalid > 0) result.warning = msg::InvalidGb2312(result.invalid, result.first_invalid);
  return result;
}

std::size_t WholeCharacterPrefix(std::string_view bytes, std::size_t limit) {
  std::size_t taken = 0;
  while (taken < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[taken]);
    const bool has_next = taken + 1 < bytes.size();
    // A high byte pairs with whatever byte follows it, and 13 pairs only with 10. For example, "A"
    // B0 A1 with a limit of 2 yields 1, because 1 + 2 passes the limit.
    const bool pair = has_next && (byte >= 0x80 || (byte == 13 && bytes[taken + 1] == 10));
    const std::size_t step = pair ? 2 : 1;
    if (taken + step > limit) break;
    taken += step;
  }
  return taken;
}

}  // namespace korvane
