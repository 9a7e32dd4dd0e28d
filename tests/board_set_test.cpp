// The boards of one port on in-memory lines: each opened, configured and sent
// to on its own, a board that fails never keeping the others from the frame.
#include "link/board_set.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/board_frame.h"
#include "link/line_board_link.h"
#include "platform/frame_record.h"
#include "render/board_image.h"
#include "test_support.h"

namespace korvane {
namespace {

using std::chrono::milliseconds;

// An in-memory line whose connection its far end may have dropped while
// idle, as a device server's may: the next ReopenIfDropped opens it again,
// or fails and leaves it closed.
struct Drop {
  bool dropped = false;
  bool reopen_fails = false;
};

class DroppingLine final : public test::MemoryLine {
 public:
  DroppingLine(std::shared_ptr<test::MemoryWiring> wiring, std::shared_ptr<Drop> drop)
      : MemoryLine(wiring), wiring_(std::move(wiring)), drop_(std::move(drop)) {}

  std::optional<SystemError> ReopenIfDropped() override {
    if (!std::exchange(drop_->dropped, false)) return std::nullopt;
    std::string device;
    {
      const std::lock_guard lock(wiring_->mutex);
      device = wiring_->open;
    }
    if (drop_->reopen_fails) {
      Close();
      return test::MemoryLineError(ErrorKind::kOther, device);
    }
    if (auto error = Open(device)) return error;
    if (auto error = ReadSettings()) return error;
    return WriteSettings();
  }

 private:
  std::shared_ptr<test::MemoryWiring> wiring_;
  std::shared_ptr<Drop> drop_;
};

// One board of a case: where its line fails, and what becomes of it.
struct BoardCase {
  std::string name;
  bool opens = true;
  bool read_fails = false;
  bool write_fails = false;
  bool dropped = false;
  bool reopen_fails = false;
  long fail_at_byte = -1;
  std::optional<LinkStep> fault = std::nullopt;      // what its record says kept it back
  std::optional<FrameResult> result = std::nullopt;  // none: it took no part in the frame
};

// A board set over a wiring and a drop of its own for each board's name.
class BoardSetTest : public ::testing::Test {
 protected:
  BoardSet MakeSet(const std::vector<BoardCase>& boards) {
    for (const BoardCase& board : boards) {
      auto& wiring = wirings_[board.name];
      wiring = std::make_shared<test::MemoryWiring>();
      if (board.opens) wiring->devices = {board.name};
      if (board.read_fails) wiring->read_settings_fails = {board.name};
      if (board.write_fails) wiring->write_settings_fails = {board.name};
      wiring->fail_at_byte = board.fail_at_byte;
      drops_[board.name] = std::make_shared<Drop>(Drop{board.dropped, board.reopen_fails});
    }
    return BoardSet(LineLinks([this](const std::string& name) {
      return std::make_unique<DroppingLine>(wirings_.at(name), drops_.at(name));
    }));
  }

  static std::vector<std::string> Names(const std::vector<BoardCase>& boards) {
    std::vector<std::string> names;
    for (const BoardCase& board : boards) names.push_back(board.name);
    return names;
  }

  // Waits for the frame to end on every board, and takes the outcomes.
  static void End(BoardSet& set) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!set.Finished() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(2));
    }
    ASSERT_TRUE(set.Finished());
    set.End();
  }

  std::map<std::string, std::shared_ptr<test::MemoryWiring>> wirings_;
  std::map<std::string, std::shared_ptr<Drop>> drops_;
  std::unique_ptr<ImageBuffer> image_ = std::make_unique<ImageBuffer>();
  const std::vector<std::uint8_t> frame_ = FrameBytes(*image_, 40);
  // Short, so that a held-up board ends at once; no quiet, no pace: the
  // lines are no boards.
  LineTimes times_{milliseconds(200), milliseconds(200), milliseconds(0), false};
};

TEST_F(BoardSetTest, EveryBoardThatIsReadyTakesTheFrameWhateverTheOthersDo) {
  struct Case {
    const char* name;
    std::vector<BoardCase> boards;
  };
  const FrameResult kComplete = FrameResult::kComplete;
  const std::vector<Case> cases = {
      {"one board", {{.name = "A", .result = kComplete}}},
      {"three boards",
       {{.name = "A", .result = kComplete},
        {.name = "B", .result = kComplete},
        {.name = "C", .result = kComplete}}},
      {"a board that does not open",
       {{.name = "A", .opens = false, .fault = LinkStep::kOpen},
        {.name = "B", .result = kComplete}}},
      {"a board whose settings cannot be read",
       {{.name = "A", .result = kComplete},
        {.name = "B", .read_fails = true, .fault = LinkStep::kReadSettings}}},
      {"a board whose settings cannot be written",
       {{.name = "A", .write_fails = true, .fault = LinkStep::kWriteSettings},
        {.name = "B", .result = kComplete}}},
      {"a lone board whose settings cannot be written takes the frame as it is",
       {{.name = "A",
         .write_fails = true,
         .fault = LinkStep::kWriteSettings,
         .result = kComplete}}},
      {"a dropped connection opened again",
       {{.name = "A", .dropped = true, .result = kComplete}, {.name = "B", .result = kComplete}}},
      {"a dropped connection that does not open again",
       {{.name = "A", .result = kComplete},
        {.name = "B", .dropped = true, .reopen_fails = true, .fault = LinkStep::kReopen}}},
      {"a board whose line fails in mid-frame",
       {{.name = "A", .fail_at_byte = 100, .result = FrameResult::kWriteFailed},
        {.name = "B", .result = kComplete},
        {.name = "C", .result = kComplete}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardSet set = MakeSet(c.boards);
    bool any_opens = false;
    bool any_ready = false;
    for (const BoardCase& board : c.boards) {
      any_opens = any_opens || board.opens;
      any_ready = any_ready || (board.opens && !board.read_fails && !board.write_fails);
    }
    EXPECT_EQ(set.Open(Names(c.boards)), any_opens);
    EXPECT_EQ(set.Configure(), any_ready);
    set.ReopenDropped();
    set.Start(frame_, times_);
    EXPECT_TRUE(set.Sending());
    End(set);
    EXPECT_FALSE(set.Sending());
    ASSERT_EQ(set.Boards().size(), c.boards.size());
    std::size_t complete = 0;
    std::optional<std::size_t> slowest;
    for (std::size_t i = 0; i < c.boards.size(); ++i) {
      const BoardCase& expected = c.boards[i];
      const Board& board = set.Boards()[i];
      SCOPED_TRACE(expected.name);
      EXPECT_EQ(board.name, expected.name);
      EXPECT_EQ(board.fault ? std::optional(board.fault->step) : std::nullopt, expected.fault);
      if (board.fault) {
        EXPECT_EQ(board.fault->error.subject, expected.name);
      }
      EXPECT_EQ(board.in_frame, expected.result.has_value());
      ASSERT_EQ(board.outcome.has_value(), expected.result.has_value());
      const auto& written = wirings_.at(expected.name)->written;
      if (!board.outcome) {
        EXPECT_TRUE(written.empty());
        continue;
      }
      EXPECT_EQ(board.outcome->result, *expected.result);
      EXPECT_EQ(board.outcome->progress.total, frame_.size());
      if (board.outcome->result == kComplete) {
        ++complete;
        EXPECT_EQ(written, frame_);
      } else {
        EXPECT_EQ(written.size(), static_cast<std::size_t>(expected.fail_at_byte));
        EXPECT_TRUE(board.outcome->error.has_value());
      }
      const std::size_t on_line = board.outcome->progress.on_line;
      slowest = slowest ? std::min(*slowest, on_line) : on_line;
    }
    EXPECT_EQ(set.Complete(), complete);
    EXPECT_EQ(set.Slowest().on_line, slowest.value_or(0));
    EXPECT_EQ(set.Slowest().total, slowest ? frame_.size() : 0);
  }
}

// The frame's progress is the slowest board's: a board whose driver holds on
// to what it took counts for the set until it lets go, while the others have
// it whole.
TEST_F(BoardSetTest, ProgressIsTheSlowestBoardsAndStopEndsThemAll) {
  const std::vector<BoardCase> boards = {{.name = "A"}, {.name = "B"}, {.name = "C"}};
  BoardSet set = MakeSet(boards);
  wirings_.at("B")->queue_moves = false;
  ASSERT_TRUE(set.Open(Names(boards)));
  ASSERT_TRUE(set.Configure());
  times_.stall_limit = std::chrono::seconds(30);
  times_.drain_extra = std::chrono::seconds(30);
  set.Start(frame_, times_);
  const auto wait_for = [&](const auto& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(2));
    }
    EXPECT_TRUE(done());
  };
  wait_for([&] { return set.Complete() == 2 && set.Slowest().taken == frame_.size(); });
  EXPECT_EQ(set.Slowest().on_line, 0u);
  EXPECT_EQ(set.Slowest().total, frame_.size());
  wirings_.at("B")->MoveQueue(100);
  wait_for([&] { return set.Slowest().on_line == 100; });
  EXPECT_FALSE(set.Finished());
  EXPECT_EQ(set.Complete(), 2u);

  set.Stop();
  End(set);
  std::vector<FrameResult> results;
  for (const Board& board : set.Boards()) results.push_back(board.outcome->result);
  EXPECT_EQ(results, (std::vector<FrameResult>{FrameResult::kComplete, FrameResult::kStopped,
                                               FrameResult::kComplete}));
  EXPECT_EQ(set.Boards()[1].outcome->progress.on_line, 100u);
  EXPECT_EQ(set.Slowest().on_line, 100u);

  // Every board held up at once: Stop ends the frame on each of them.
  for (const auto& [name, wiring] : wirings_) {
    wiring->queue_room = 0;
    wiring->written.clear();
  }
  set.Start(frame_, times_);
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_FALSE(set.Finished());
  set.Stop();
  End(set);
  for (const Board& board : set.Boards()) {
    SCOPED_TRACE(board.name);
    EXPECT_EQ(board.outcome->result, FrameResult::kStopped);
    EXPECT_EQ(board.outcome->progress.taken, 0u);
  }
  EXPECT_EQ(set.Complete(), 0u);
}

// Open starts anew: the boards of the name before are closed and forgotten.
TEST_F(BoardSetTest, OpeningAnotherNameClosesTheBoardsBefore) {
  const std::vector<BoardCase> boards = {{.name = "A"}, {.name = "B"}, {.name = "C"}};
  BoardSet set = MakeSet(boards);
  ASSERT_TRUE(set.Open({"A", "B"}));
  ASSERT_TRUE(set.Configure());
  EXPECT_TRUE(set.Open({"C"}));
  EXPECT_TRUE(wirings_.at("A")->open.empty());
  EXPECT_TRUE(wirings_.at("B")->open.empty());
  ASSERT_EQ(set.Boards().size(), 1u);
  EXPECT_EQ(set.Boards()[0].name, "C");
  EXPECT_TRUE(set.AnyOpen());
  EXPECT_FALSE(set.AnyConfigured());
  EXPECT_TRUE(set.Configure());
  EXPECT_TRUE(set.AnyConfigured());
  set.Close();
  EXPECT_FALSE(set.AnyOpen());
  EXPECT_FALSE(set.AnyConfigured());
  EXPECT_TRUE(wirings_.at("C")->open.empty());
  EXPECT_EQ(set.Boards().size(), 1u);
}

// A line whose port's record, as the open reads it, says what the last
// sender's frame came to.
class RecordedLine final : public test::MemoryLine {
 public:
  RecordedLine(std::shared_ptr<test::MemoryWiring> wiring, std::optional<FrameRecord> record)
      : MemoryLine(std::move(wiring)), record_(record) {}
  std::optional<FrameRecord> LastFrame() override { return record_; }

 private:
  std::optional<FrameRecord> record_;
};

struct QuietCase {
  const char* name;
  // What the port's record says at the open: its mark, and how long before
  // the open it was made; no mark, no record.
  std::optional<FrameMark> mark;
  std::chrono::minutes ago{0};
  bool frame_before = false;  // a whole frame on the line just before
  bool quiet = true;          // the gap is kept before the first byte
};

// The quiet before a frame's first byte is kept from the open unless the
// port's record shows that the line has been quiet longer, and always from
// the end of a frame the link put on the line just before.
TEST(LineBoardLinkTest, KeepsTheGapOnlyWhereABoardMayNotHaveSeenIt) {
  constexpr milliseconds kGap{1500};
  const std::chrono::minutes kLongAgo{5};
  const QuietCase cases[] = {
      {"NoRecord", std::nullopt},
      {"LastFrameGoingOut", FrameMark::kGoingOut, kLongAgo},
      {"LastFrameEndedJustNow", FrameMark::kEnded},
      {"LastFrameCutJustNow", FrameMark::kCut},
      {"LastFrameEndedLongAgo", FrameMark::kEnded, kLongAgo, false, false},
      {"LastFrameCutLongAgo", FrameMark::kCut, kLongAgo, false, false},
      {"AFrameOfItsOwnJustBefore", FrameMark::kEnded, kLongAgo, true, true},
  };
  auto image = std::make_unique<ImageBuffer>();
  const std::vector<std::uint8_t> frame = FrameBytes(*image, 0);
  for (const QuietCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto wiring = std::make_shared<test::MemoryWiring>();
    wiring->devices = {"COM5"};
    // The count of bytes taken on the wiring before the frame timed.
    std::size_t before = 0;
    std::optional<std::chrono::steady_clock::time_point> first_byte;
    wiring->on_byte = [&](std::size_t taken) {
      if (taken == before + 1) first_byte = std::chrono::steady_clock::now();
    };
    std::optional<FrameRecord> record;
    if (c.mark) record = FrameRecord{*c.mark, BootClockNow() - c.ago};
    LineBoardLink link(std::make_unique<RecordedLine>(wiring, record));
    ASSERT_FALSE(link.Open("COM5"));
    const LineTimes times{milliseconds(2000), milliseconds(2000), kGap, false};
    const auto run = [&] {
      link.Start(frame, times);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!link.Finished() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(2));
      }
      EXPECT_EQ(link.Outcome().result, FrameResult::kComplete);
    };
    if (c.frame_before) {
      std::this_thread::sleep_for(kGap);
      run();
    }
    {
      const std::lock_guard lock(wiring->mutex);
      before = wiring->written.size();
    }
    const auto start = std::chrono::steady_clock::now();
    first_byte.reset();
    run();
    ASSERT_TRUE(first_byte);
    if (c.quiet) {
      EXPECT_GE(*first_byte - start, kGap - milliseconds(100));
    } else {
      EXPECT_LT(*first_byte - start, kGap / 2);
    }
  }
}

}  // namespace
}  // namespace korvane
