// Builds the console's font file hg16d.dat from GNU Unifont's .hex source.
//
//   make_font UNIFONT_HEX OUTPUT
//
// Layout: the GB2312 row/cell grid of 16 x 16 glyphs (32 bytes each, row r as
// bytes 2r and 2r + 1) at ((q - 1) * 94 + (w - 1)) * 32, then the 8 x 16 ASCII
// glyphs at 27072 + 16 * c. The most significant bit of a byte is the leftmost
// pixel. Codes that are no character, control codes and 127 stay blank. The
// file ends after the glyph of 0xFE 0xFE, so it is 282752 bytes; the same
// Unifont gives the same bytes on every build.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "render/board_image.h"
#include "text/gb2312.h"

namespace {

constexpr std::size_t kFontFileSize = 94 * 94 * korvane::DBCS_GLYPH_BYTES;  // 282752

// Unifont glyph bitmaps: 16 rows of 8 or 16 pixels.
std::optional<std::map<char32_t, std::vector<std::uint8_t>>> ReadUnifont(const char* path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::map<char32_t, std::vector<std::uint8_t>> glyphs;
  std::string line;
  while (std::getline(in, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string hex = line.substr(colon + 1);
    if (hex.size() != 32 && hex.size() != 64) continue;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    glyphs[static_cast<char32_t>(std::stoul(line.substr(0, colon), nullptr, 16))] = bytes;
  }
  return glyphs;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_font UNIFONT_HEX OUTPUT\n";
    return 2;
  }
  const auto glyphs = ReadUnifont(argv[1]);
  if (!glyphs) {
    std::cerr << "make_font: cannot read " << argv[1] << " (Debian package 'unifont')\n";
    return 1;
  }

  // The glyph of each code is that of the character the text conversion maps
  // it to, so the board shows what the operator typed.
  std::vector<std::uint8_t> font(kFontFileSize, 0);
  int characters = 0;
  int narrow = 0;
  int missing = 0;
  for (int q = 1; q <= 94; ++q) {
    for (int w = 1; w <= 94; ++w) {
      const auto code = korvane::Gb2312Character(static_cast<std::uint8_t>(0xA0 + q),
                                                 static_cast<std::uint8_t>(0xA0 + w));
      if (!code) continue;
      ++characters;
      const auto glyph = glyphs->find(*code);
      if (glyph == glyphs->end()) {
        ++missing;
        continue;
      }
      const std::size_t base = ((q - 1) * 94 + (w - 1)) * korvane::DBCS_GLYPH_BYTES;
      const auto& bits = glyph->second;
      for (std::size_t r = 0; r < korvane::GLYPH_ROWS; ++r) {
        if (bits.size() == 32) {
          font[base + 2 * r] = bits[2 * r];
          font[base + 2 * r + 1] = bits[2 * r + 1];
        } else {
          // An 8-pixel glyph, centred in the 16-pixel cell.
          font[base + 2 * r] = static_cast<std::uint8_t>(bits[r] >> 4);
          font[base + 2 * r + 1] = static_cast<std::uint8_t>(bits[r] << 4);
        }
      }
      if (bits.size() == 16) ++narrow;
    }
  }
  for (char32_t c = 0x20; c < 0x7F; ++c) {
    const auto glyph = glyphs->find(c);
    if (glyph == glyphs->end() || glyph->second.size() != 16) continue;
    const std::size_t base = korvane::SBCS_GLYPH_BASE + korvane::SBCS_GLYPH_BYTES * c;
    std::copy(glyph->second.begin(), glyph->second.end(), font.begin() + static_cast<long>(base));
  }

  const std::string temporary = std::string(argv[2]) + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(font.data()),
              static_cast<std::streamsize>(font.size()));
    if (!out.flush()) {
      std::cerr << "make_font: cannot write " << temporary << "\n";
      std::remove(temporary.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), argv[2]) != 0) {
    std::cerr << "make_font: cannot write " << argv[2] << "\n";
    std::remove(temporary.c_str());
    return 1;
  }
  std::cout << "make_font: " << characters << " GB2312 characters (" << narrow
            << " of them 8 pixels wide, centred; " << missing << " without a Unifont glyph), "
            << font.size() << " bytes\n";
  return 0;
}
