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
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "render/board_image.h"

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

// The Unicode character of a two-byte code, or nothing when the code is no
// GB2312 character. GB2312 decides which codes are characters; code page 936
// decides which character each is, as the console's text conversion does, so
// that A1A4 shows the middle dot an operator types for it.
class CodeDecoder {
 public:
  CodeDecoder()
      : gb2312_(iconv_open("UTF-32LE", "GB2312")), cp936_(iconv_open("UTF-32LE", "CP936")) {}
  ~CodeDecoder() {
    if (Ready()) {
      iconv_close(gb2312_);
      iconv_close(cp936_);
    }
  }
  bool Ready() const { return gb2312_ != kInvalid && cp936_ != kInvalid; }

  std::optional<char32_t> Decode(std::uint8_t first, std::uint8_t second) {
    if (!Convert(gb2312_, first, second)) return std::nullopt;
    return Convert(cp936_, first, second);
  }

 private:
  static inline const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);

  static std::optional<char32_t> Convert(iconv_t cd, std::uint8_t first, std::uint8_t second) {
    char in[2] = {static_cast<char>(first), static_cast<char>(second)};
    std::uint8_t out[8] = {};
    char* in_ptr = in;
    char* out_ptr = reinterpret_cast<char*>(out);
    std::size_t in_left = 2;
    std::size_t out_left = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1) ||
        in_left != 0 || sizeof out - out_left != 4) {
      return std::nullopt;
    }
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
  }

  iconv_t gb2312_;
  iconv_t cp936_;
};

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
  CodeDecoder decoder;
  if (!decoder.Ready()) {
    std::cerr << "make_font: the C library has no GB2312 or CP936 converter\n";
    return 1;
  }

  std::vector<std::uint8_t> font(kFontFileSize, 0);
  int characters = 0;
  int narrow = 0;
  int missing = 0;
  for (int q = 1; q <= 94; ++q) {
    for (int w = 1; w <= 94; ++w) {
      const auto code = decoder.Decode(static_cast<std::uint8_t>(0xA0 + q), static_cast<std::uint8_t>(0xA0 + w));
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
    out.write(reinterpret_cast<const char*>(font.data()), static_cast<std::streamsize>(font.size()));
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
