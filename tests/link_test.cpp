// The board frame, written to an in-memory line, and the port's problems as
// the operator reads them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/board_frame.h"
#include "link/frame_writer.h"
#include "link/line_pause.h"
#include "link/line_quiet.h"
#include "link/port_problem.h"
#include "render/board_image.h"
#include "test_support.h"
#include "text/messages.h"

namespace korvane {
namespace {

// An image whose byte i is i * 13 + 1, so that any misplaced frame byte shows;
// 0x0A bytes appear all over it, which a tty's newline mapping would mangle.
std::unique_ptr<ImageBuffer> MarkedImage() {
  auto image = std::make_unique<ImageBuffer>();
  for (std::size_t i = 0; i < image->size(); ++i)
    (*image)[i] = static_cast<std::uint8_t>(i * 13 + 1);
  return image;
}

// A line on which only "board" opens, already open.
struct OpenMemoryLine {
  OpenMemoryLine() {
    wiring->devices = {"board"};
    EXPECT_FALSE(line.Open("board").has_value());
  }
  std::shared_ptr<test::MemoryWiring> wiring = std::make_shared<test::MemoryWiring>();
  test::MemoryLine line{wiring};
};

TEST(BoardFrameTest, HeaderAndBlocksForATableOfLengths) {
  struct Case {
    int n;
    std::array<std::uint8_t, 4> header;
    std::size_t size;
  };
  const Case cases[] = {
      {0, {0x01, 0x00, 0x00, 0x0D}, 260},
      {16, {0x01, 0x01, 0x00, 0x0D}, 516},
      {20, {0x01, 0x01, 0x04, 0x0D}, 516},
      {4095, {0x01, 0xFF, 0x0F, 0x0D}, 4 + 256 * 256},
      {4096, {0x01, 0x00, 0x00, 0x0D}, 4 + 256 * 257},  // the block count wraps to 8 bits
      {MAX_IMAGE_TEXT_BYTES, {0x01, 0x0C, 0x0F, 0x0D}, 4 + 256 * 781},
  };
  const auto image = MarkedImage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    OpenMemoryLine memory;
    const FrameOutcome outcome = WriteFrame(memory.line, FrameBytes(*image, c.n));
    EXPECT_EQ(outcome.result, FrameResult::kComplete);
    EXPECT_EQ(outcome.progress.taken, c.size);
    EXPECT_EQ(outcome.progress.on_line, c.size);
    const auto& bytes = memory.wiring->written;
    ASSERT_EQ(bytes.size(), c.size);
    EXPECT_TRUE(std::equal(c.header.begin(), c.header.end(), bytes.begin()));
    EXPECT_TRUE(std::equal(bytes.begin() + 4, bytes.end(), image->begin()));
  }
}

TEST(FrameWriterTest, StopsAtTheFirstFailedWrite) {
  const auto image = MarkedImage();
  OpenMemoryLine memory;
  memory.wiring->fail_at_byte = 100;
  const FrameOutcome outcome = WriteFrame(memory.line, FrameBytes(*image, 40));
  EXPECT_EQ(outcome.result, FrameResult::kWriteFailed);
  EXPECT_EQ(outcome.progress.taken, 100u);
  EXPECT_EQ(outcome.progress.total, 4u + 3 * 256);
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_EQ(outcome.error->subject, "board");
}

// The driver holds what it took until the line moves it: Stop throws that
// away, and only what had left the driver counts as reaching the board.
TEST(FrameWriterTest, StopEndsAfterTheByteBeingWrittenAndCutsTheLine) {
  const auto image = MarkedImage();
  OpenMemoryLine memory;
  memory.wiring->queue_moves = false;
  memory.wiring->on_byte = [&](std::size_t taken) {
    if (taken != 300) return;
    // 120 of them reach the line, and the driver takes no more.
    const std::lock_guard lock(memory.wiring->mutex);
    memory.wiring->queued -= 120;
    memory.wiring->queue_room = memory.wiring->queued;
  };
  FrameWriter writer(memory.line, FrameBytes(*image, 50));
  while (writer.Progress().taken < 300) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  writer.Stop();
  const FrameOutcome outcome = writer.Outcome();
  EXPECT_EQ(outcome.result, FrameResult::kStopped);
  EXPECT_EQ(outcome.progress.taken, 300u);
  EXPECT_EQ(outcome.progress.on_line, 120u);
  EXPECT_EQ(memory.wiring->discarded, 180u);
  EXPECT_EQ(memory.wiring->queued, 0u);
}

TEST(FrameWriterTest, ProgressCountsWhatLeftTheDriverAndOkWaitsForTheLine) {
  const auto image = MarkedImage();
  OpenMemoryLine memory;
  memory.wiring->queue_moves = false;
  memory.wiring->queue_room = 64;  // a driver's buffer, full before the frame is in it
  FrameWriter writer(memory.line, FrameBytes(*image, 20));
  const std::size_t total = FrameSize(20);
  std::size_t last_on_line = 0;
  while (!writer.Finished()) {
    const FrameProgress progress = writer.Progress();
    EXPECT_LE(progress.on_line, progress.taken);
    // The driver holds at most 64; the writer asks it after every 16 bytes.
    EXPECT_LE(progress.taken, progress.on_line + 64 + 16);
    EXPECT_GE(progress.on_line, last_on_line);
    last_on_line = progress.on_line;
    memory.wiring->MoveQueue(8);  // the line's pace
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const FrameOutcome outcome = writer.Outcome();
  EXPECT_EQ(outcome.result, FrameResult::kComplete);
  EXPECT_EQ(outcome.progress.on_line, total);
  EXPECT_EQ(memory.wiring->written, FrameBytes(*image, 20));
}

TEST(FrameWriterTest, ALineThatNeverEmptiesIsHeldUp) {
  const auto image = MarkedImage();
  OpenMemoryLine memory;
  memory.wiring->queue_moves = false;
  FrameTiming timing;
  timing.drain_deadline = std::chrono::milliseconds(50);
  FrameWriter writer(memory.line, FrameBytes(*image, 0), timing);
  const FrameOutcome outcome = writer.Outcome();
  EXPECT_EQ(outcome.result, FrameResult::kHeldUp);
  EXPECT_EQ(outcome.progress.taken, 260u);
  EXPECT_EQ(outcome.progress.on_line, 0u);
}

TEST(LinePauseTest, AQuietLongerThanWhatTheLineHadToCarryAndTheGapMaySplit) {
  using std::chrono::milliseconds;
  struct Case {
    milliseconds apart, covered, gap;
    bool split;
  };
  const Case cases[] = {
      {milliseconds(30), milliseconds(530), milliseconds(500), false},    // a paced writer's wake
      {milliseconds(1030), milliseconds(530), milliseconds(500), false},  // no more than the gap
      {milliseconds(1031), milliseconds(530), milliseconds(500), true},
      {milliseconds(1500), milliseconds(0), milliseconds(500), true},  // nothing was ahead
      {milliseconds(1500), milliseconds(1500), milliseconds(0), false},
      {milliseconds(1500), milliseconds(0), milliseconds(0), false},  // no board's gap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.apart.count());
    EXPECT_EQ(MayHaveSplit(c.apart, c.covered, c.gap), c.split);
  }
  EXPECT_EQ(LineTime(960), std::chrono::seconds(1));
}

// The writer held off the processor in mid-frame (on_byte sleeps on its
// thread): where the line does not tell its queue, the hand-overs show it;
// where it does, the driver's count does once it ran dry. A pause within what
// the line had ahead of it and the gap is none.
TEST(FrameWriterTest, AWriterHeldUpInMidFrameLongerThanItsLeadAndTheGapIsAPause) {
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    bool tells_queue;
    milliseconds held;
    FrameResult result;
  };
  // A frame of 260 bytes handed over at once: the line has some 270 ms to
  // carry when the writer is held at its 200th byte.
  const Case cases[] = {
      {"untold queue, short", false, milliseconds(20), FrameResult::kComplete},
      {"untold queue, long", false, milliseconds(700), FrameResult::kPaused},
      {"told queue, long", true, milliseconds(700), FrameResult::kPaused},
  };
  const auto image = MarkedImage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenMemoryLine memory;
    memory.wiring->tells_queue = c.tells_queue;
    memory.wiring->on_byte = [&](std::size_t taken) {
      if (taken == 200) std::this_thread::sleep_for(c.held);
    };
    FrameTiming timing;
    timing.paced = false;
    timing.board_gap = milliseconds(100);
    const FrameOutcome outcome = WriteFrame(memory.line, FrameBytes(*image, 0), timing);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.progress.on_line, 260u);
    EXPECT_EQ(memory.wiring->written, FrameBytes(*image, 0));
  }
}

// A driver that takes a byte now and then never stalls the frame; its
// deadline counts from the first byte, so it ends held up there with most of
// the frame never taken.
TEST(FrameWriterTest, ALineThatTakesByteAfterByteSlowlyIsHeldUpByTheDeadline) {
  const auto image = MarkedImage();
  OpenMemoryLine memory;
  memory.wiring->queue_moves = false;
  memory.wiring->queue_room = 16;
  FrameTiming timing;
  timing.stall = std::chrono::seconds(60);
  timing.drain_deadline = std::chrono::milliseconds(300);
  FrameWriter writer(memory.line, FrameBytes(*image, 40), timing);
  while (!writer.Finished()) {
    memory.wiring->MoveQueue(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const FrameOutcome outcome = writer.Outcome();
  EXPECT_EQ(outcome.result, FrameResult::kHeldUp);
  EXPECT_LT(outcome.progress.taken, outcome.progress.total);
}

// Waits for `writer` at most `within`; stops it when that runs out.
FrameOutcome OutcomeWithin(FrameWriter& writer, std::chrono::seconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (!writer.Finished() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(writer.Finished()) << "still writing after " << within.count() << " s";
  writer.Stop();
  return writer.Outcome();
}

// The driver takes 100 bytes and then nothing, and sends none of them: the
// frame ends as held up, what the driver held is thrown away, and the line
// takes the next frame whole.
TEST(FrameWriterTest, ALineThatTakesNothingEndsTheFrameAndTakesTheNext) {
  const auto image = MarkedImage();
  OpenMemoryLine memory;
  memory.wiring->queue_moves = false;
  memory.wiring->queue_room = 100;
  FrameTiming timing;
  timing.stall = std::chrono::milliseconds(100);
  FrameWriter writer(memory.line, FrameBytes(*image, 40), timing);
  const FrameOutcome outcome = OutcomeWithin(writer, std::chrono::seconds(30));
  EXPECT_EQ(outcome.result, FrameResult::kStalled);
  EXPECT_EQ(outcome.progress.taken, 100u);
  EXPECT_EQ(outcome.progress.on_line, 0u);
  EXPECT_EQ(memory.wiring->discarded, 100u);

  memory.wiring->Release();
  memory.wiring->written.clear();
  EXPECT_EQ(WriteFrame(memory.line, FrameBytes(*image, 40)).result, FrameResult::kComplete);
  EXPECT_EQ(memory.wiring->written, FrameBytes(*image, 40));
}

// A driver that has no room while its queue goes out byte by byte, for
// longer than the bound, is a line that moves.
TEST(FrameWriterTest, AQueueThatShrinksIsNoStall) {
  const auto image = MarkedImage();
  OpenMemoryLine memory;
  memory.wiring->queue_moves = false;
  memory.wiring->queue_room = 1;  // room only once the queue is empty
  memory.wiring->queued = 300;    // what it holds of an earlier frame, say
  FrameTiming timing;
  timing.stall = std::chrono::milliseconds(1000);
  FrameWriter writer(memory.line, FrameBytes(*image, 0), timing);
  // 300 bytes at one every 5 ms: 1.5 s without room, never 1 s without a move.
  for (int i = 0; i < 300 && !writer.Finished(); ++i) {
    memory.wiring->MoveQueue(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  memory.wiring->Release();
  const FrameOutcome outcome = OutcomeWithin(writer, std::chrono::seconds(30));
  EXPECT_EQ(outcome.result, FrameResult::kComplete);
  EXPECT_EQ(memory.wiring->written, FrameBytes(*image, 0));
}

TEST(FrameWriterTest, TheQuietComesBeforeTheFirstByteAndStopEndsIt) {
  const auto image = MarkedImage();
  OpenMemoryLine memory;
  std::chrono::steady_clock::time_point first_byte;
  memory.wiring->on_byte = [&](std::size_t taken) {
    if (taken == 1) first_byte = std::chrono::steady_clock::now();
  };
  FrameTiming timing;
  timing.quiet_before = FRAME_GAP;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(FrameWriter(memory.line, FrameBytes(*image, 0), timing).Outcome().result,
            FrameResult::kComplete);
  EXPECT_GE(first_byte - start, FRAME_GAP);

  // Stopped during a long quiet: nothing goes out, and it ends long before.
  memory.wiring->written.clear();
  timing.quiet_before = std::chrono::seconds(60);
  const auto stop_start = std::chrono::steady_clock::now();
  FrameWriter writer(memory.line, FrameBytes(*image, 0), timing);
  writer.Stop();
  const FrameOutcome outcome = writer.Outcome();
  EXPECT_LT(std::chrono::steady_clock::now() - stop_start, std::chrono::seconds(30));
  EXPECT_EQ(outcome.result, FrameResult::kStopped);
  EXPECT_TRUE(memory.wiring->written.empty());
}

TEST(FrameWriterTest, DeadlineIsTwiceTheLineTimeAndFiveSeconds) {
  EXPECT_EQ(LineDeadline(0), std::chrono::milliseconds(5000));
  EXPECT_EQ(LineDeadline(960), std::chrono::milliseconds(7000));
  EXPECT_EQ(LineDeadline(960, std::chrono::milliseconds(100)), std::chrono::milliseconds(2100));
  // The times a console keeps unless a test sets others.
  const LineTimes times;
  EXPECT_EQ(times.stall_limit, std::chrono::milliseconds(2000));
  EXPECT_EQ(times.drain_extra, std::chrono::milliseconds(5000));
  EXPECT_EQ(times.quiet_gap, std::chrono::milliseconds(500));
  EXPECT_TRUE(times.paced);
}

TEST(FrameWriterTest, APacedByteWaitsForTheLineRateBeyondTheAllowance) {
  using std::chrono::milliseconds;
  struct Case {
    std::size_t byte;
    milliseconds since_first;
    milliseconds wait_at_least, wait_at_most;
  };
  const Case cases[] = {
      {0, milliseconds(0), milliseconds(0), milliseconds(0)},
      {PACE_AHEAD_BYTES - 1, milliseconds(0), milliseconds(0), milliseconds(0)},
      {PACE_AHEAD_BYTES, milliseconds(0), milliseconds(1), milliseconds(2)},
      {PACE_AHEAD_BYTES + 959, milliseconds(1000), milliseconds(0), milliseconds(0)},
      {PACE_AHEAD_BYTES + 960 * 3, milliseconds(1000), milliseconds(2001), milliseconds(2002)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    const auto wait = PaceWait(c.byte, c.since_first);
    EXPECT_GE(wait, c.wait_at_least);
    EXPECT_LE(wait, c.wait_at_most);
  }
}

// A driver that takes every byte at once: told its queue (or told not to
// pace), the writer hands the frame over as fast as it takes it; told
// nothing, at the line rate and PACE_AHEAD_BYTES more, until it is stopped.
TEST(FrameWriterTest, OnALineThatTellsNoQueueTheWriterKeepsToTheLineRate) {
  using Clock = std::chrono::steady_clock;
  struct Case {
    const char* name;
    bool tells_queue;
    bool paced;
    bool keeps_pace;
  };
  const Case cases[] = {
      {"tells its queue", true, true, false},
      {"tells none", false, true, true},
      {"tells none, not paced", false, false, false},
  };
  const auto image = MarkedImage();
  const std::size_t total = FrameSize(400);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenMemoryLine memory;
    memory.wiring->tells_queue = c.tells_queue;
    FrameTiming timing;
    timing.paced = c.paced;
    const auto start = Clock::now();
    FrameWriter writer(memory.line, FrameBytes(*image, 400), timing);
    if (!c.keeps_pace) {
      EXPECT_EQ(writer.Outcome().progress.on_line, total);
      continue;
    }
    for (int i = 0; i < 10; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const FrameProgress progress = writer.Progress();
      const double since = std::chrono::duration<double>(Clock::now() - start).count();
      EXPECT_LE(static_cast<double>(progress.taken),
                static_cast<double>(PACE_AHEAD_BYTES) + since * LINE_BYTES_PER_SECOND + 1);
      EXPECT_LE(progress.taken, progress.on_line + 16);  // asked after every 16 bytes
    }
    EXPECT_GE(writer.Progress().taken, PACE_AHEAD_BYTES);
    writer.Stop();
    EXPECT_EQ(writer.Outcome().result, FrameResult::kStopped);
  }
}

// The quiet before a frame from the port's record, with a gap of 500 ms, at
// 100 s on the boot's clock.
TEST(LineQuietTest, OnlyAFrameThatEndedOrWasCutLongEnoughAgoNeedsNoQuiet) {
  using std::chrono::milliseconds;
  const milliseconds now(100000), gap(500);
  struct Case {
    const char* name;
    std::optional<FrameRecord> record;
    milliseconds quiet;
  };
  const Case cases[] = {
      {"no record", std::nullopt, gap},
      {"going out: its sender was killed", FrameRecord{FrameMark::kGoingOut, milliseconds(1000)},
       gap},
      {"going out just now", FrameRecord{FrameMark::kGoingOut, now}, gap},
      {"ended long ago", FrameRecord{FrameMark::kEnded, milliseconds(1000)}, milliseconds(0)},
      {"ended a gap ago", FrameRecord{FrameMark::kEnded, now - gap}, milliseconds(0)},
      {"ended 200 ms ago", FrameRecord{FrameMark::kEnded, now - milliseconds(200)},
       milliseconds(300)},
      {"ended just now", FrameRecord{FrameMark::kEnded, now}, gap},
      {"cut long ago", FrameRecord{FrameMark::kCut, milliseconds(0)}, milliseconds(0)},
      {"cut 499 ms ago", FrameRecord{FrameMark::kCut, now - milliseconds(499)}, milliseconds(1)},
      {"ended in the future", FrameRecord{FrameMark::kEnded, now + milliseconds(1)}, gap},
      {"cut far in the future", FrameRecord{FrameMark::kCut, now * 1000}, gap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QuietNeeded(c.record, now, gap), c.quiet);
    // A board with no gap of its own needs no quiet, whatever the record.
    EXPECT_EQ(QuietNeeded(c.record, now, milliseconds(0)), milliseconds(0));
  }
}

// A memory line that keeps the marks the writer makes, each with the bytes
// the line had taken by then.
class MarkedLine : public test::MemoryLine {
 public:
  explicit MarkedLine(std::shared_ptr<test::MemoryWiring> wiring)
      : MemoryLine(wiring), wiring_(std::move(wiring)) {}
  void MarkFrame(FrameMark mark) override {
    const std::lock_guard lock(wiring_->mutex);
    marks.push_back({mark, wiring_->written.size(), std::chrono::steady_clock::now()});
  }
  struct Mark {
    FrameMark mark;
    std::size_t taken;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<Mark> marks;

 private:
  std::shared_ptr<test::MemoryWiring> wiring_;
};

// The frame is marked as going out before its first byte and as ended or
// cut once it is over; a frame stopped before its first byte leaves the
// record as it was.
TEST(FrameWriterTest, MarksTheFrameBeforeItsFirstByteAndOnceItIsOver) {
  const auto image = MarkedImage();
  struct Case {
    const char* name;
    long fail_at_byte;
    bool stop_at_once;
    std::size_t stop_at;  // taken; 0: never
    FrameResult result;
    std::vector<FrameMark> marks;
  };
  const Case cases[] = {
      {"whole", -1, false, 0, FrameResult::kComplete, {FrameMark::kGoingOut, FrameMark::kEnded}},
      {"stopped", -1, false, 100, FrameResult::kStopped, {FrameMark::kGoingOut, FrameMark::kCut}},
      {"failed", 50, false, 0, FrameResult::kWriteFailed, {FrameMark::kGoingOut, FrameMark::kCut}},
      {"stopped in the quiet", -1, true, 0, FrameResult::kStopped, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto wiring = std::make_shared<test::MemoryWiring>();
    wiring->devices = {"board"};
    wiring->fail_at_byte = c.fail_at_byte;
    MarkedLine line(wiring);
    ASSERT_FALSE(line.Open("board").has_value());
    std::atomic<bool> reached{false};
    if (c.stop_at > 0) {
      wiring->queue_room = c.stop_at;  // the driver takes no more, until Stop
      wiring->queue_moves = false;
      wiring->on_byte = [&](std::size_t taken) {
        if (taken == c.stop_at) reached = true;
      };
    }
    FrameTiming timing;
    if (c.stop_at_once) timing.quiet_before = std::chrono::seconds(60);
    FrameWriter writer(line, FrameBytes(*image, 40), timing);
    if (c.stop_at_once) writer.Stop();
    while (c.stop_at > 0 && !reached) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (c.stop_at > 0) writer.Stop();
    EXPECT_EQ(writer.Outcome().result, c.result);
    ASSERT_EQ(line.marks.size(), c.marks.size());
    for (std::size_t i = 0; i < c.marks.size(); ++i) EXPECT_EQ(line.marks[i].mark, c.marks[i]);
    if (!c.marks.empty()) {
      EXPECT_EQ(line.marks.front().taken, 0u);
      EXPECT_EQ(line.marks.back().taken, wiring->written.size());
    }
  }
}

// Where the driver tells nothing, the frame is over, and marked so, only
// once the line has had the time to carry it: the board's last byte.
TEST(FrameWriterTest, APacedFrameEndsWhenTheLineHasCarriedIt) {
  const auto image = MarkedImage();
  auto wiring = std::make_shared<test::MemoryWiring>();
  wiring->devices = {"board"};
  wiring->tells_queue = false;
  MarkedLine line(wiring);
  ASSERT_FALSE(line.Open("board").has_value());
  std::chrono::steady_clock::time_point first_byte;
  wiring->on_byte = [&](std::size_t taken) {
    if (taken == 1) first_byte = std::chrono::steady_clock::now();
  };
  const std::vector<std::uint8_t> frame = FrameBytes(*image, 0);  // 260 bytes, 271 ms
  EXPECT_EQ(FrameWriter(line, frame).Outcome().result, FrameResult::kComplete);
  ASSERT_EQ(line.marks.size(), 2u);
  EXPECT_EQ(line.marks.back().mark, FrameMark::kEnded);
  // The writer reads its clock for the first byte just before it hands the
  // byte over, and the test sees the byte a moment later: a millisecond.
  EXPECT_GE(
      line.marks.back().at - first_byte,
      std::chrono::duration<double>(static_cast<double>(frame.size()) / LINE_BYTES_PER_SECOND) -
          std::chrono::milliseconds(1));
  EXPECT_EQ(wiring->written, frame);
}

#ifndef _WIN32
// A board that takes 96 bytes every 100 ms from a pseudo-terminal, which
// takes some 20 KB ahead of its reader and tells nothing of them: what a Stop
// says reached the board is within about 1 KB of what the board got.
TEST(FrameWriterTest, OnAPseudoTerminalTheStopBoundIsWhatTheBoardGot) {
  test::Pty pty;
  const auto line = MakeSerialLine();
  ASSERT_FALSE(line->Open(pty.slave_path()));
  ASSERT_FALSE(line->ReadSettings());
  ASSERT_FALSE(line->WriteSettings());
  EXPECT_FALSE(line->TellsQueue());
  std::atomic<bool> stopped{false};
  std::size_t received = 0;
  std::thread board([&] {
    while (!stopped) {
      received += pty.Read(96, 200).size();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    received += pty.Read(SIZE_MAX, 300).size();  // what was on its way
  });
  const auto image = MarkedImage();
  FrameWriter writer(*line, FrameBytes(*image, 400));  // 6660 bytes, 7 s on the line
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  writer.Stop();
  const FrameOutcome outcome = writer.Outcome();
  stopped = true;
  board.join();
  EXPECT_EQ(outcome.result, FrameResult::kStopped);
  EXPECT_LE(received, outcome.progress.on_line);
  EXPECT_LE(outcome.progress.on_line, received + 1024) << received;
}
#endif

// The hint goes on a line of its own under the system's words, as this
// system has it: on Linux the dialout group, on Windows the program that
// holds the port, and on both where to choose another.
TEST(PortProblemTest, NamesTheDeviceTheCauseAndWhatToDo) {
  struct Case {
    ErrorKind kind;
    std::string hint;
    std::vector<const char*> words;
  };
#ifdef _WIN32
  const Case cases[] = {
      {ErrorKind::kAccessDenied, msg::kPortDeniedHint, {"串口设置…"}},
      {ErrorKind::kBusy, msg::kPortBusyHint, {"另一个程序", "终端程序", "串口设置…"}},
      {ErrorKind::kNotFound, "", {}},
  };
#else
  const Case cases[] = {
      {ErrorKind::kAccessDenied,
       msg::kPortDeniedHint,
       {"dialout", "sudo adduser $USER dialout", "重新登录"}},
      {ErrorKind::kBusy, msg::kPortBusyHint, {"另一个程序", "串口设置…"}},
      {ErrorKind::kNotFound, "", {}},
  };
#endif
  for (const Case& c : cases) {
    const std::string text =
        DescribePortProblem({c.kind, 13, "我们的原因", "the system's words", "/dev/ttyUSB0"});
    const std::string cause = "/dev/ttyUSB0：我们的原因（the system's words）";
    EXPECT_EQ(text, c.hint.empty() ? cause : cause + "\n" + c.hint);
    for (const char* word : c.words) EXPECT_NE(c.hint.find(word), std::string::npos) << c.hint;
  }
}

}  // namespace
}  // namespace korvane
