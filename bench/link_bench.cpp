// Figures, not tests: how long composing a text and writing a frame take.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "link/board_frame.h"
#include "link/frame_writer.h"
#include "platform/serial_line.h"
#include "render/board_image.h"

namespace {

using korvane::FontBuffer;
using korvane::ImageBuffer;

// Mixed Chinese and Latin text of exactly n bytes.
std::string MixedText(int n) {
  const std::string unit = "\xBB\xB6\xD3\xAD LED ";  // "欢迎 LED "
  std::string text;
  while (static_cast<int>(text.size()) + static_cast<int>(unit.size()) <= n) text += unit;
  text.append(static_cast<std::size_t>(n) - text.size(), 'x');
  return text;
}

void BM_ComposeImage(benchmark::State& state) {
  auto font = std::make_unique<FontBuffer>();
  for (std::size_t i = 0; i < font->size(); ++i) (*font)[i] = static_cast<std::uint8_t>(i);
  auto image = std::make_unique<ImageBuffer>();
  const std::string text = MixedText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    korvane::ComposeImage(*font, text.c_str(), static_cast<int>(text.size()), *image);
    benchmark::DoNotOptimize(image->data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ComposeImage)->Arg(16)->Arg(1000)->Arg(12495);

// One frame through a real pseudo-terminal, one write call a byte, with a
// reader draining the master as fast as it can. The line's own pace (960
// bytes a second at 9600 baud) is not simulated here.
void BM_SendFrameIntoPty(benchmark::State& state) {
  int master = -1;
  int slave = -1;
  char name[256] = {};
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  const auto port = korvane::MakeSerialLine();
  if (port->Open(name) || port->ReadSettings() || port->WriteSettings()) {
    state.SkipWithError("cannot open the pseudo-terminal as a port");
    return;
  }
  std::atomic<bool> done{false};
  std::thread reader([&] {
    char chunk[4096];
    while (!done) {
      if (::read(master, chunk, sizeof chunk) <= 0) break;
    }
  });
  auto image = std::make_unique<ImageBuffer>();
  const int n = static_cast<int>(state.range(0));
  korvane::FrameTiming unpaced;  // the writer's own speed, not the line's
  unpaced.paced = false;
  for (auto _ : state) {
    const auto outcome = korvane::WriteFrame(*port, korvane::FrameBytes(*image, n), unpaced);
    if (outcome.result != korvane::FrameResult::kComplete) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long>(korvane::FrameSize(n)));
  done = true;
  port->Close();
  ::close(slave);
  ::close(master);
  reader.join();
}
BENCHMARK(BM_SendFrameIntoPty)->Arg(0)->Arg(1000)->Arg(12495)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
