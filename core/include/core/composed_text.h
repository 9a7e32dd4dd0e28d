// The one step from a text to what the board gets: the GB2312 bytes, what
// keeps them from going out, and the image they compose. Send and the preview
// both take it, so the preview shows by construction the frame a Send of the
// same text puts on the line.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "render/board_image.h"

namespace korvane {

// What keeps a text from going to the board, the first that holds.
enum class TextProblem {
  kNone,
  kUnmappable,  // a character GB2312 lacks, or invalid UTF-8
  kTooLong,     // more bytes than the board's image holds
  kNotInFont,   // a character whose glyph lies past the end of a short font
};

struct ComposedText {
  // The text as the message buffer takes it: GB2312, whole characters, at
  // most TEXT_BUF_SIZE - 1 bytes; empty when the text is unmappable.
  std::string bytes;
  // The whole text's size in GB2312 bytes, before any cut; 0 when unmappable.
  std::size_t text_bytes = 0;

  TextProblem problem = TextProblem::kNone;
  // For the operator: why a Send refuses the text; empty for kNone.
  std::string message;
  // The 1-based character position (as the edit box counts) of the
  // character at fault; 0 for kNone and kTooLong.
  std::size_t position = 0;

  // The image over the one it was composed on, which is what the preview
  // shows: the text when it can go, else as much of it as the image holds,
  // each character GB2312 lacks (and invalid UTF-8) composed as a block ■.
  std::unique_ptr<ImageBuffer> image;
  int composed = 0;  // the bytes composed into `image`
  // The byte-columns of the blocks the frame carries: 16 * (composed / 16 + 1).
  int Columns() const;
};

// `utf8` as the edit box holds it ("\n" a line break), encoded to GB2312 and
// composed with `font` over a copy of `base`.
ComposedText ComposeEditText(std::string_view utf8, const FontBuffer& font,
                             const ImageBuffer& base);
// GB2312 bytes as they are (a message file's), composed alike: a script's
// bytes need not be text, and only the board's limits apply to them.
ComposedText ComposeMessageBytes(std::string_view bytes, const FontBuffer& font,
                                 const ImageBuffer& base);

}  // namespace korvane
