// Figures, not a test: the writer's CPU time for one frame to each of the
// given lines at once, one FrameWriter (one thread) a line, measured with
// getrusage over the whole process (whose only other thread waits), against
// the frame's time on the line. bench/writer_cpu.sh runs it on ptys that
// korvane-board reads at 9600 baud.
// Usage: writer_cpu BLOCKS DEVICE...
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "link/board_frame.h"
#include "link/frame_writer.h"
#include "platform/serial_line.h"
#include "render/board_image.h"

namespace {

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: writer_cpu BLOCKS DEVICE...\n");
    return 2;
  }
  const int blocks = std::atoi(argv[1]);
  if (blocks < 1 || blocks > 781) {
    std::fprintf(stderr, "writer_cpu: BLOCKS is 1 to 781\n");
    return 2;
  }
  auto image = std::make_unique<korvane::ImageBuffer>();
  for (std::size_t i = 0; i < image->size(); ++i) (*image)[i] = static_cast<std::uint8_t>(i * 13);
  const std::vector<std::uint8_t> frame = korvane::FrameBytes(*image, 16 * (blocks - 1));
  std::vector<std::unique_ptr<korvane::SerialLine>> lines;
  for (int i = 2; i < argc; ++i) {
    auto line = korvane::MakeSerialLine();
    if (const auto error = line->Open(argv[i]);
        error || line->ReadSettings() || line->WriteSettings()) {
      std::fprintf(stderr, "writer_cpu: %s does not open as a port\n", argv[i]);
      return 1;
    }
    lines.push_back(std::move(line));
  }
  const double cpu_before = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<korvane::FrameWriter>> writers;
  for (auto& line : lines) writers.push_back(std::make_unique<korvane::FrameWriter>(*line, frame));
  int complete = 0;
  for (auto& writer : writers) {
    if (writer->Outcome().result == korvane::FrameResult::kComplete) ++complete;
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = CpuSeconds() - cpu_before;
  const double line_s = static_cast<double>(frame.size()) / korvane::LINE_BYTES_PER_SECOND;
  const double per_writer = cpu / static_cast<double>(writers.size());
  std::printf("%7zu %7d %8zu %8.3f %8.3f %9.4f %11.4f %10.3f%%\n", writers.size(), blocks,
              frame.size(), line_s, wall, cpu, per_writer, 100.0 * per_writer / line_s);
  return complete == static_cast<int>(writers.size()) ? 0 : 1;
}
