// Figures, not tests: one Send to a group of 1, 2, 4 and 8 boards, each a
// pty that a reader drains at the real line's pace, 960 bytes a second, as a
// board at 9600 baud takes its line. A frame of 100 blocks (25604 bytes,
// 26.7 s on the line), more than a pty holds, so every writer keeps pace with
// its line to the end.
//   wall_s: from the Send's start to the last byte the slowest board read;
//   line_s: the frame's time on one line; ratio: wall_s / line_s (the goal is
//   at most 1.05 for 8 boards);
//   cpu_ms_per_board: the writers' CPU time (the process's, less the
//   readers'), per board.
// About two minutes in all: build/bin/group_bench
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/board_frame.h"
#include "link/board_set.h"
#include "link/frame_writer.h"
#include "link/line_board_link.h"
#include "render/board_image.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kLinePace = korvane::LINE_BYTES_PER_SECOND;
constexpr int kFrameBlocks = 100;

double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A board on a pty: takes no more than the line's pace allows, from the
// moment it starts, until it has `expected` bytes.
class PacedBoard {
 public:
  PacedBoard() {
    char path[256] = {};
    if (::openpty(&master_, &slave_, path, nullptr, nullptr) == 0) name_ = path;
  }
  ~PacedBoard() {
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  PacedBoard(const PacedBoard&) = delete;
  PacedBoard& operator=(const PacedBoard&) = delete;

  const std::string& name() const { return name_; }
  void Start(Clock::time_point from, std::size_t expected) {
    reader_ = std::thread([this, from, expected] { Run(from, expected); });
  }
  // Once the reader has ended.
  void Join() { reader_.join(); }
  Clock::time_point last_byte() const { return last_byte_; }
  std::size_t count() const { return count_; }
  double cpu_seconds() const { return cpu_seconds_; }

 private:
  void Run(Clock::time_point from, std::size_t expected) {
    const double cpu_start = ThreadCpuSeconds();
    char chunk[4096];
    while (count_ < expected) {
      const double allowed =
          std::chrono::duration<double>(Clock::now() - from).count() * kLinePace -
          static_cast<double>(count_);
      if (allowed < 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      pollfd ready{master_, POLLIN, 0};
      if (::poll(&ready, 1, 5000) <= 0) break;  // the writer gave up
      const auto want = std::min(sizeof chunk, static_cast<std::size_t>(allowed));
      const ssize_t got = ::read(master_, chunk, want);
      if (got <= 0) break;
      count_ += static_cast<std::size_t>(got);
      last_byte_ = Clock::now();
    }
    cpu_seconds_ = ThreadCpuSeconds() - cpu_start;
  }

  int master_ = -1;
  int slave_ = -1;
  std::string name_;
  std::thread reader_;
  std::size_t count_ = 0;
  Clock::time_point last_byte_{};
  double cpu_seconds_ = 0;
};

void BM_GroupSendAtTheLinesPace(benchmark::State& state) {
  const auto boards = static_cast<std::size_t>(state.range(0));
  auto image = std::make_unique<korvane::ImageBuffer>();
  const int text_bytes = kFrameBlocks * 16;  // 16 bytes a block: 8 Chinese characters
  const std::vector<std::uint8_t> frame = korvane::FrameBytes(*image, text_bytes);
  const double line_s = static_cast<double>(frame.size()) / kLinePace;
  for (auto _ : state) {
    std::vector<std::unique_ptr<PacedBoard>> pty_boards;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < boards; ++i) {
      pty_boards.push_back(std::make_unique<PacedBoard>());
      names.push_back(pty_boards.back()->name());
    }
    korvane::BoardSet set(korvane::SystemLinks());
    if (std::find(names.begin(), names.end(), "") != names.end() || !set.Open(names) ||
        !set.Configure() || set.Boards().size() != boards ||
        std::any_of(set.Boards().begin(), set.Boards().end(),
                    [](const korvane::Board& board) { return board.fault.has_value(); })) {
      state.SkipWithError("cannot open a pseudo-terminal as a port");
      return;
    }
    const double cpu_start = ProcessCpuSeconds();
    const Clock::time_point start = Clock::now();
    for (const auto& board : pty_boards) board->Start(start, frame.size());
    set.Start(frame, korvane::LineTimes{.quiet_gap = std::chrono::milliseconds(0)});
    while (!set.Finished()) std::this_thread::sleep_for(korvane::WRITER_WAIT);
    set.End();
    Clock::time_point last = start;
    double readers_cpu = 0;
    for (const auto& board : pty_boards) {
      board->Join();
      if (board->count() != frame.size()) state.SkipWithError("a board missed bytes");
      last = std::max(last, board->last_byte());
      readers_cpu += board->cpu_seconds();
    }
    const double cpu = ProcessCpuSeconds() - cpu_start - readers_cpu;
    for (const korvane::Board& board : set.Boards()) {
      if (!board.outcome || board.outcome->result != korvane::FrameResult::kComplete) {
        state.SkipWithError("a line failed");
      }
    }
    const double wall_s = std::chrono::duration<double>(last - start).count();
    state.SetIterationTime(wall_s);
    state.counters["wall_s"] = wall_s;
    state.counters["line_s"] = line_s;
    state.counters["ratio"] = wall_s / line_s;
    state.counters["cpu_ms_per_board"] = cpu * 1000.0 / static_cast<double>(boards);
  }
}
BENCHMARK(BM_GroupSendAtTheLinesPace)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
