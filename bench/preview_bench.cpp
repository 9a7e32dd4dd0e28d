// Figures, not tests: how long the window's board preview takes to follow a
// keystroke for the longest text the board takes (12495 bytes), in its parts,
// and how much rendering only the blocks in view saves.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/preview.h"
#include "render/board_image.h"
#include "render/strip.h"
#include "text/gb2312.h"

namespace {

using korvane::FontBuffer;
using korvane::ImageBuffer;

constexpr int kLongest = korvane::MAX_IMAGE_TEXT_BYTES;
constexpr int kColumns = 16 * (kLongest / 16 + 1);
constexpr int kViewBlocks = 2;  // the blocks a 402-pixel view touches at most

// The edit box's UTF-8 for a text of exactly kLongest GB2312 bytes.
std::string LongestText() {
  std::string text;
  for (int bytes = 0; bytes + 10 <= kLongest; bytes += 10) text += "欢迎光临 LED ";  // 10 bytes
  while (korvane::EncodeGb2312(text).bytes.size() < static_cast<std::size_t>(kLongest)) text += 'x';
  return text;
}

std::unique_ptr<FontBuffer> Font() {
  auto font = std::make_unique<FontBuffer>();
  for (std::size_t i = 0; i < font->size(); ++i) (*font)[i] = static_cast<std::uint8_t>(i * 7);
  font->loaded = font->size();
  return font;
}

// The preview of the longest text, composed once.
std::unique_ptr<korvane::TextPreview> LongestPreview() {
  const auto font = Font();
  const auto console_image = std::make_unique<ImageBuffer>();
  auto preview = std::make_unique<korvane::TextPreview>();
  preview->Update(*font, *console_image, LongestText());
  return preview;
}

void BM_Encode(benchmark::State& state) {
  const std::string text = LongestText();
  for (auto _ : state) benchmark::DoNotOptimize(korvane::EncodeGb2312(text).bytes.data());
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMicrosecond);

// Encode, copy the console's image, compose: all but the drawing.
void BM_PreviewUpdate(benchmark::State& state) {
  const auto font = Font();
  const auto console_image = std::make_unique<ImageBuffer>();
  const std::string text = LongestText();
  korvane::TextPreview preview;
  for (auto _ : state) {
    preview.Update(*font, *console_image, text);
    benchmark::DoNotOptimize(preview.Image().data());
  }
  state.counters["columns"] = preview.Columns();
}
BENCHMARK(BM_PreviewUpdate)->Unit(benchmark::kMicrosecond);

// What a repaint draws: the blocks in view, here the strip's last two.
void BM_RenderView(benchmark::State& state) {
  const auto preview = LongestPreview();
  const std::size_t offset = (kColumns / 16 - kViewBlocks) * korvane::BLOCK_BYTES;
  for (auto _ : state) {
    const korvane::LedRaster raster =
        korvane::RenderLeds(preview->Image().data() + offset, preview->Image().size() - offset,
                            16 * kViewBlocks, korvane::LedStyle{});
    benchmark::DoNotOptimize(raster.rgba.data());
  }
}
BENCHMARK(BM_RenderView)->Unit(benchmark::kMicrosecond);

// The whole 781-block strip at once (500000 x 83 pixels), for comparison.
void BM_RenderWholeStrip(benchmark::State& state) {
  const auto preview = LongestPreview();
  for (auto _ : state) {
    const korvane::LedRaster raster = korvane::RenderLeds(
        preview->Image().data(), preview->Image().size(), kColumns, korvane::LedStyle{});
    benchmark::DoNotOptimize(raster.rgba.data());
  }
}
BENCHMARK(BM_RenderWholeStrip)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
