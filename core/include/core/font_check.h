// Whether the loaded font can draw a text. A short hg16d.dat loads like a
// whole one; a glyph past its end would compose blank or partly blank, so a
// Send refuses such a text and the preview marks it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "render/board_image.h"

namespace korvane {

struct MissingGlyph {
  std::size_t position = 0;  // 1-based, in characters as the edit box shows the text
  std::string message;       // for the operator: the character and the font's size
};

// The first character of the first `n` GB2312 bytes of `text` whose glyph
// lies past the end of what `font` loaded; nothing when the font draws them
// all. With no font file found at all, that is the first glyph the text
// needs, and the message says the file was not found. text[n] must be
// readable, as for ComposeImage.
std::optional<MissingGlyph> FindMissingGlyph(const FontBuffer& font, const char* text, int n);

}  // namespace korvane
