// The board frame, written to an in-memory line, and the port's options and
// problems as the operator reads them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/board_frame.h"
#include "link/port_names.h"
#include "link/port_problem.h"
#include "render/board_image.h"
#include "test_support.h"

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
    const FrameOutcome outcome = SendFrame(memory.line, *image, c.n);
    EXPECT_EQ(outcome.result, FrameResult::kComplete);
    EXPECT_EQ(outcome.written, c.size);
    const auto& bytes = memory.wiring->written;
    ASSERT_EQ(bytes.size(), c.size);
    EXPECT_TRUE(std::equal(c.header.begin(), c.header.end(), bytes.begin()));
    EXPECT_TRUE(std::equal(bytes.begin() + 4, bytes.end(), image->begin()));
  }
}

TEST(BoardFrameTest, StopsAtTheFirstFailedWrite) {
  const auto image = MarkedImage();
  OpenMemoryLine memory;
  memory.wiring->fail_at_byte = 100;
  const FrameOutcome outcome = SendFrame(memory.line, *image, 40);
  EXPECT_EQ(outcome.result, FrameResult::kWriteFailed);
  EXPECT_EQ(outcome.written, 100u);
  EXPECT_EQ(outcome.total, 4u + 3 * 256);
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_EQ(outcome.error->subject, "board");
}

TEST(BoardFrameTest, ObserverSeesProgressAndCanStopMidFrame) {
  struct StopAfter : SendObserver {
    void OnProgress(std::size_t written, std::size_t total) override {
      seen.push_back(written);
      EXPECT_EQ(total, 4u + 4 * 256);
    }
    bool StopRequested() override { return !seen.empty() && seen.back() == 300; }
    std::vector<std::size_t> seen;
  } observer;
  const auto image = MarkedImage();
  OpenMemoryLine memory;
  const FrameOutcome outcome = SendFrame(memory.line, *image, 50, &observer);
  EXPECT_EQ(outcome.result, FrameResult::kStopped);
  EXPECT_EQ(outcome.written, 300u);
  EXPECT_EQ(memory.wiring->written.size(), outcome.written);
  ASSERT_EQ(observer.seen.size(), 300u);  // after every byte
  EXPECT_EQ(observer.seen.front(), 1u);
  EXPECT_EQ(observer.seen.back(), 300u);
}

TEST(PortProblemTest, NamesTheDeviceTheCauseAndWhatToDo) {
  struct Case {
    ErrorKind kind;
    const char* hint;
  };
  const Case cases[] = {
      {ErrorKind::kAccessDenied, "dialout"},
      {ErrorKind::kBusy, "another program"},
      {ErrorKind::kNotFound, ""},
  };
  for (const Case& c : cases) {
    const std::string text =
        DescribePortProblem({c.kind, 13, "the system's words", "/dev/ttyUSB0"});
    EXPECT_EQ(text.rfind("/dev/ttyUSB0: the system's words", 0), 0u) << text;
    EXPECT_NE(text.find(c.hint), std::string::npos) << text;
  }
}

TEST(PortNamesTest, TakesBothFormsAndRefusesAMissingDevice) {
  std::string args[] = {"prog", "--com1", "/dev/pts/7", "--com2=/tmp/board", "FILE", "--com2"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  PortNames ports;
  int i = 1;
  EXPECT_EQ(TakePortOption(6, argv.data(), i, ports), PortOption::kTaken);
  EXPECT_EQ(i, 3);
  EXPECT_EQ(TakePortOption(6, argv.data(), i, ports), PortOption::kTaken);
  EXPECT_EQ(i, 4);
  EXPECT_EQ(TakePortOption(6, argv.data(), i, ports), PortOption::kNotPortOption);
  i = 5;
  EXPECT_EQ(TakePortOption(6, argv.data(), i, ports), PortOption::kMissingValue);
  EXPECT_EQ(ports.com1, "/dev/pts/7");
  EXPECT_EQ(ports.com2, "/tmp/board");
}

}  // namespace
}  // namespace korvane
