/*
 * Composes the edit text with the console's font and image into a preview image and keeps its
 * figures: columns, GB2312 byte count, any problem and where it stands.
 */
#include "core/preview.h"

#include <algorithm>

#include "core/composed_text.h"
#include "link/board_frame.h"
#include "text/gb2312.h"
#include "text/messages.h"

namespace korvane {

TextPreview::TextPreview() : m_image(std::make_unique<ImageBuffer>()) {}

void TextPreview::Update(const FontBuffer& font, const ImageBuffer& console_image,
                         std::string_view utf8) {
  ComposedText composed = ComposeEditText(utf8, font, console_image);
  m_image = std::move(composed.image);
  m_columns = composed.Columns();
  m_textBytes = composed.text_bytes;
  m_problemPosition = composed.position;
  // A too-long text gets a message built from the byte count instead of the composer's own text.
  m_problem = composed.problem == TextProblem::kTooLong
                  ? msg::PreviewTooLong(m_textBytes, MAX_IMAGE_TEXT_BYTES)
                  : composed.message;
}

// The caret's column is the GB2312 byte count of the text before it; unmappable text gives no
// column.
std::optional<int> TextPreview::ColumnAt(std::string_view before) {
  const Gb2312Encoding encoded = EncodeGb2312(before);
  if (!encoded.ok()) return std::nullopt;
  return static_cast<int>(encoded.bytes.size());
}

// Always one more than the whole blocks: exactly BLOCK_COLUMNS bytes gives 2.
std::size_t TextPreview::Blocks() const { return m_textBytes / BLOCK_COLUMNS + 1; }

double TextPreview::SendSeconds() const {
  // The byte count is capped at 2^30 so that it fits the int that FrameSize takes.
  return static_cast<double>(
             FrameSize(static_cast<int>(std::min<std::size_t>(m_textBytes, 1 << 30)))) /
         LINE_BYTES_PER_SECOND;
}

std::string TextPreview::Summary() const {
  if (!m_problem.empty()) return m_problem;
  return msg::PreviewFigures(m_textBytes, Blocks(), SendSeconds());
}

}  // namespace korvane
