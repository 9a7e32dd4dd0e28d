// The GB2312 converter both ways over any bytes: GB2312 that decodes without
// a mark encodes back to the same bytes; UTF-8 that encodes decodes back to
// the same text (a line break "\r\n" read as "\n"); what is refused is
// refused where the good text ends; a cut never passes the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/gb2312.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string WithLineFeeds(std::string_view text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    result += text[i];
  }
  return result;
}

void CheckBytes(std::string_view bytes) {
  const korvane::Gb2312Decoding decoded = korvane::DecodeGb2312(bytes);
  Check((decoded.invalid == 0) == decoded.warning.empty());
  Check(decoded.invalid <= bytes.size());
  Check((decoded.invalid == 0) == (decoded.first_invalid == 0));
  const korvane::Gb2312Encoding again = korvane::EncodeGb2312(decoded.utf8);
  if (decoded.invalid == 0 && bytes.find('\0') == std::string_view::npos) {
    Check(again.ok());
    Check(again.bytes == bytes);
  } else if (decoded.invalid > 0) {
    // The mark is never saved as something else.
    Check(!again.ok());
  }
  for (const std::size_t limit :
       {std::size_t{0}, bytes.size() / 2, bytes.size(), bytes.size() + 3}) {
    const std::size_t cut = korvane::WholeCharacterPrefix(bytes, limit);
    Check(cut <= limit && cut <= bytes.size());
    Check(cut == bytes.size() || cut + 2 > limit);
  }
}

void CheckText(std::string_view utf8) {
  const korvane::Gb2312Encoding encoded = korvane::EncodeGb2312(utf8);
  if (encoded.ok()) {
    const korvane::Gb2312Decoding decoded = korvane::DecodeGb2312(encoded.bytes);
    Check(decoded.invalid == 0);
    Check(decoded.utf8 == WithLineFeeds(utf8));
    return;
  }
  Check(encoded.bytes.empty() && !encoded.problem.empty());
  Check(encoded.position >= 1 && encoded.offset < utf8.size());
  const korvane::Gb2312Encoding before = korvane::EncodeGb2312(utf8.substr(0, encoded.offset));
  Check(before.ok());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckBytes(input);
  CheckText(input);
  return 0;
}
