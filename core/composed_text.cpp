#include "core/composed_text.h"

#include <algorithm>

#include "core/font_check.h"
#include "text/gb2312.h"
#include "text/message_text.h"
#include "text/messages.h"

namespace korvane {

namespace {

// `text` is what the board could take of the text (whole characters): it is
// composed whatever the problem, the problem found in it is the font's.
void Compose(ComposedText& composed, std::string text, const FontBuffer& font,
             const ImageBuffer& base) {
  const auto n = static_cast<int>(WholeCharacterPrefix(text, MAX_IMAGE_TEXT_BYTES));
  text.resize(static_cast<std::size_t>(n));
  composed.image = std::make_unique<ImageBuffer>(base);
  ComposeImage(font, text.c_str(), n, *composed.image);
  composed.composed = n;
  if (composed.problem != TextProblem::kNone) return;
  if (const auto missing = FindMissingGlyph(font, text.c_str(), n)) {
    composed.problem = TextProblem::kNotInFont;
    composed.message = missing->message;
    composed.position = missing->position;
  }
}

// What the preview shows for a character GB2312 lacks: a full-width block.
constexpr std::string_view kMarker = "\xA1\xF6";  // ■

// The UTF-8 bytes of the character at `offset` that EncodeGb2312 refused: a
// code point's, or for invalid UTF-8 its first byte and the continuation
// bytes after it, as one.
std::size_t RefusedLength(std::string_view utf8, std::size_t offset, char32_t character) {
  const auto lead = static_cast<unsigned char>(utf8[offset]);
  if (character != U'\uFFFD' || utf8.substr(offset, 3) == "\xEF\xBF\xBD") {
    if (lead < 0x80) return 1;
    if (lead < 0xE0) return 2;
    return lead < 0xF0 ? 3 : 4;
  }
  std::size_t length = 1;
  while (length < 4 && offset + length < utf8.size() &&
         (static_cast<unsigned char>(utf8[offset + length]) & 0xC0) == 0x80) {
    ++length;
  }
  return length;
}

// `utf8` in GB2312 with every character it lacks (and invalid UTF-8) as kMarker.
std::string MarkedGb2312(std::string_view utf8) {
  std::string bytes;
  for (;;) {
    Gb2312Encoding encoded = EncodeGb2312(utf8);
    if (encoded.ok()) return bytes + encoded.bytes;
    bytes += EncodeGb2312(utf8.substr(0, encoded.offset)).bytes;
    bytes += kMarker;
    // The image holds no more; a pasted page of emoji stops here.
    if (bytes.size() >= static_cast<std::size_t>(MAX_IMAGE_TEXT_BYTES)) return bytes;
    utf8.remove_prefix(std::min(
        utf8.size(), encoded.offset + RefusedLength(utf8, encoded.offset, encoded.character)));
  }
}

ComposedText FromBytes(std::string bytes, const FontBuffer& font, const ImageBuffer& base) {
  ComposedText composed;
  composed.text_bytes = bytes.size();
  bytes.resize(WholeCharacterPrefix(bytes, TEXT_BUF_SIZE - 1));
  composed.bytes = bytes;
  if (composed.text_bytes > static_cast<std::size_t>(MAX_IMAGE_TEXT_BYTES)) {
    composed.problem = TextProblem::kTooLong;
    composed.message = msg::TooLongForBoard(composed.text_bytes, MAX_IMAGE_TEXT_BYTES);
  }
  Compose(composed, std::move(bytes), font, base);
  return composed;
}

}  // namespace

int ComposedText::Columns() const {
  return static_cast<int>(BLOCK_COLUMNS * (static_cast<std::size_t>(composed) / BLOCK_COLUMNS + 1));
}

ComposedText ComposeEditText(std::string_view utf8, const FontBuffer& font,
                             const ImageBuffer& base) {
  Gb2312Encoding encoded = EncodeGb2312(utf8);
  if (encoded.ok()) return FromBytes(std::move(encoded.bytes), font, base);
  ComposedText composed;
  composed.problem = TextProblem::kUnmappable;
  composed.message = encoded.problem;
  composed.position = encoded.position;
  // The whole text, each character GB2312 lacks marked, so that the operator
  // sees all of it and where it is at fault; a Send still refuses it.
  Compose(composed, MarkedGb2312(utf8), font, base);
  return composed;
}

ComposedText ComposeMessageBytes(std::string_view bytes, const FontBuffer& font,
                                 const ImageBuffer& base) {
  return FromBytes(std::string(bytes), font, base);
}

}  // namespace korvane
