#include "core/font_check.h"

#include <cstdint>
#include <string_view>

#include "text/gb2312.h"
#include "text/messages.h"

namespace korvane {

std::optional<MissingGlyph> FindMissingGlyph(const FontBuffer& font, const char* text, int n) {
  const std::optional<int> at = FirstGlyphPastFont(font, text, n);
  if (!at) return std::nullopt;
  const auto index = static_cast<std::size_t>(*at);
  // Counted as the edit box shows the text before it: a line break, two
  // bytes, is one character there.
  std::size_t position = 1;
  for (const char c : DecodeGb2312(std::string_view(text, index)).utf8) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++position;
  }
  // No font file at all: every glyph is missing, and the file is what to mend.
  if (font.loaded == 0 && !font.found) return MissingGlyph{position, msg::kFontNotFoundNotSent};
  const auto first = static_cast<std::uint8_t>(text[index]);
  std::string character;
  char32_t code = first;
  if (first >= 0x80) {
    const auto second = static_cast<std::uint8_t>(text[index + 1]);
    if (const auto known = Gb2312Character(first, second)) {
      code = *known;
      character = DecodeGb2312(std::string_view(text + index, 2)).utf8;
    } else {
      code = static_cast<char32_t>(first) << 8 | second;
    }
  } else {
    character = std::string(1, static_cast<char>(first));
  }
  return MissingGlyph{position, msg::NotInFont(character, code, position, font.loaded)};
}

}  // namespace korvane
