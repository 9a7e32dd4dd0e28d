// What the board will show for the text being typed: the text composed as a
// Send would compose it, and the figures the operator weighs before sending.
//
// It composes into an image of its own, over a copy of the console's, so the
// preview never changes what a later Send leaves beyond the cleared bytes, and
// shows exactly the bytes a Send of this text would put on the line.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "render/board_image.h"

namespace korvane {

class TextPreview {
 public:
  TextPreview();  // the image lives on the heap: it is 200000 bytes

  // Encodes `utf8` (the edit box's text; "\n" is a line break) to GB2312 and
  // composes it with `font` over a copy of `console_image`. A text the board
  // cannot take is still shown, no further than the image holds: each
  // character GB2312 lacks (or invalid UTF-8, alike) as a block ■.
  void Update(const FontBuffer& font, const ImageBuffer& console_image, std::string_view utf8);

  const ImageBuffer& Image() const { return *m_image; }
  // The byte-columns of the blocks the frame carries for the composed part:
  // 16 * (bytes / 16 + 1), the board's whole line.
  int Columns() const { return m_columns; }
  // The whole text's size in GB2312 bytes (0 when it holds a character GB2312 lacks).
  std::size_t TextBytes() const { return m_textBytes; }
  std::size_t Blocks() const;  // bytes / 16 + 1
  double SendSeconds() const;  // the frame's time on the line
  bool TooLong() const { return m_textBytes > static_cast<std::size_t>(MAX_IMAGE_TEXT_BYTES); }
  // Why a Send of this text would not go, for the operator; empty when it would.
  const std::string& Problem() const { return m_problem; }
  // The 1-based character position of the first character GB2312 lacks (or
  // of invalid UTF-8), or else of the first the font has no glyph for; 0
  // when none.
  std::size_t ProblemPosition() const { return m_problemPosition; }
  // The line under the preview: the figures, or the problem.
  std::string Summary() const;

  // The byte-column where the text after `before` begins on the board;
  // nothing when `before` holds a character GB2312 lacks.
  static std::optional<int> ColumnAt(std::string_view before);

 private:
  std::unique_ptr<ImageBuffer> m_image;
  int m_columns = 0;
  std::size_t m_textBytes = 0;
  std::string m_problem;
  std::size_t m_problemPosition = 0;
};

}  // namespace korvane
