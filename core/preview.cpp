#include "core/preview.h"

#include <algorithm>

#include "core/font_check.h"
#include "link/board_frame.h"
#include "text/gb2312.h"
#include "text/messages.h"

namespace korvane {

TextPreview::TextPreview() : m_image(std::make_unique<ImageBuffer>()) {}

void TextPreview::Update(const FontBuffer& font, const ImageBuffer& console_image,
                         std::string_view utf8) {
  Gb2312Encoding encoded = EncodeGb2312(utf8);
  m_problem = encoded.problem;
  m_problemPosition = encoded.position;
  m_textBytes = encoded.bytes.size();
  // Invalid UTF-8 is marked as a character GB2312 lacks: the text before it shows.
  if (!encoded.ok()) encoded.bytes = EncodeGb2312(utf8.substr(0, encoded.offset)).bytes;
  if (TooLong()) m_problem = msg::PreviewTooLong(m_textBytes, MAX_IMAGE_TEXT_BYTES);

  const auto n = static_cast<int>(WholeCharacterPrefix(encoded.bytes, MAX_IMAGE_TEXT_BYTES));
  encoded.bytes.resize(static_cast<std::size_t>(n));
  *m_image = console_image;
  ComposeImage(font, encoded.bytes.c_str(), n, *m_image);
  if (m_problem.empty()) {
    if (const auto missing = FindMissingGlyph(font, encoded.bytes.c_str(), n)) {
      m_problem = missing->message;
      m_problemPosition = missing->position;
    }
  }
  m_columns = static_cast<int>(BLOCK_COLUMNS * (static_cast<std::size_t>(n) / BLOCK_COLUMNS + 1));
}

std::optional<int> TextPreview::ColumnAt(std::string_view before) {
  const Gb2312Encoding encoded = EncodeGb2312(before);
  if (!encoded.ok()) return std::nullopt;
  return static_cast<int>(encoded.bytes.size());
}

std::size_t TextPreview::Blocks() const { return m_textBytes / BLOCK_COLUMNS + 1; }

double TextPreview::SendSeconds() const {
  return static_cast<double>(
             FrameSize(static_cast<int>(std::min<std::size_t>(m_textBytes, 1 << 30)))) /
         LINE_BYTES_PER_SECOND;
}

std::string TextPreview::Summary() const {
  if (!m_problem.empty()) return m_problem;
  return msg::PreviewFigures(m_textBytes, Blocks(), SendSeconds());
}

}  // namespace korvane
