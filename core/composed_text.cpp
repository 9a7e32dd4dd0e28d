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
  // The text before the character at fault is what the board could show.
  Compose(composed, EncodeGb2312(utf8.substr(0, encoded.offset)).bytes, font, base);
  return composed;
}

ComposedText ComposeMessageBytes(std::string_view bytes, const FontBuffer& font,
                                 const ImageBuffer& base) {
  return FromBytes(std::string(bytes), font, base);
}

}  // namespace korvane
