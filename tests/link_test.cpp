#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/board_frame.h"
#include "link/port_names.h"
#include "link/serial_port.h"
#include "render/board_image.h"
#include "tests/support/test_support.h"

namespace korvane {
namespace {

// An image whose byte i is i * 13 + 1, so that any misplaced frame byte shows;
// 0x0A bytes appear all over it, which a tty's newline mapping would mangle.
std::unique_ptr<ImageBuffer> MarkedImage() {
  auto image = std::make_unique<ImageBuffer>();
  for (std::size_t i = 0; i < image->size(); ++i) (*image)[i] = static_cast<std::uint8_t>(i * 13 + 1);
  return image;
}

class MemorySink : public ByteSink {
 public:
  bool WriteByte(std::uint8_t byte) override {
    if (bytes.size() == fail_at) return false;
    bytes.push_back(byte);
    return true;
  }
  std::vector<std::uint8_t> bytes;
  std::size_t fail_at = SIZE_MAX;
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
    MemorySink sink;
    const SendOutcome outcome = SendFrame(sink, *image, c.n);
    EXPECT_EQ(outcome.result, SendResult::kComplete);
    EXPECT_EQ(outcome.written, c.size);
    ASSERT_EQ(sink.bytes.size(), c.size);
    EXPECT_TRUE(std::equal(c.header.begin(), c.header.end(), sink.bytes.begin()));
    EXPECT_TRUE(std::equal(sink.bytes.begin() + 4, sink.bytes.end(), image->begin()));
  }
}

TEST(BoardFrameTest, StopsAtTheFirstFailedWrite) {
  const auto image = MarkedImage();
  MemorySink sink;
  sink.fail_at = 100;
  const SendOutcome outcome = SendFrame(sink, *image, 40);
  EXPECT_EQ(outcome.result, SendResult::kWriteFailed);
  EXPECT_EQ(outcome.written, 100u);
  EXPECT_EQ(outcome.total, 4u + 3 * 256);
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
  MemorySink sink;
  const SendOutcome outcome = SendFrame(sink, *image, 50, &observer);
  EXPECT_EQ(outcome.result, SendResult::kStopped);
  EXPECT_EQ(outcome.written, 300u);
  EXPECT_EQ(sink.bytes.size(), outcome.written);
  ASSERT_EQ(observer.seen.size(), 300u);  // after every byte
  EXPECT_EQ(observer.seen.front(), 1u);
  EXPECT_EQ(observer.seen.back(), 300u);
}

TEST(SerialPortTest, FrameArrivesThroughAPseudoTerminalByteForByte) {
  const auto image = MarkedImage();
  for (const int n : {0, 20, 1000}) {
    SCOPED_TRACE(n);
    test::Pty pty;
    SerialPort port;
    ASSERT_EQ(port.Open(pty.slave_path()), 0);
    PortSettings settings{};
    ASSERT_TRUE(port.ReadSettings(settings));
    ASSERT_TRUE(port.WriteSettings(settings));
    const std::size_t size = FrameSize(n);
    std::vector<std::uint8_t> received;
    std::thread reader([&] { received = pty.Read(size); });
    const SendOutcome outcome = SendFrame(port, *image, n);
    reader.join();
    EXPECT_EQ(outcome.result, SendResult::kComplete);
    EXPECT_EQ(received, test::ExpectedFrame(*image, n));
  }
}

TEST(SerialPortTest, ConfigureSets9600EightNOneAndKeepsTheRest) {
  test::Pty pty;
  SerialPort port;
  ASSERT_EQ(port.Open(pty.slave_path()), 0);
  PortSettings before{};
  ASSERT_TRUE(port.ReadSettings(before));
  PortSettings settings = before;
  ASSERT_TRUE(port.WriteSettings(settings));
  PortSettings after{};
  ASSERT_TRUE(port.ReadSettings(after));
  EXPECT_EQ(cfgetospeed(&after), B9600);
  EXPECT_EQ(after.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(after.c_cflag & (PARENB | CSTOPB), 0u);
  EXPECT_EQ(after.c_oflag & OPOST, 0u);
  // Everything else as the driver had it.
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_oflag | OPOST, before.c_oflag | OPOST);
  EXPECT_EQ(after.c_cflag & ~(CSIZE | PARENB | CSTOPB | CBAUD),
            before.c_cflag & ~(CSIZE | PARENB | CSTOPB | CBAUD));
  EXPECT_TRUE(std::equal(std::begin(after.c_cc), std::end(after.c_cc), std::begin(before.c_cc)));
}

TEST(SerialPortTest, OpenIsExclusiveAndFailsClearly) {
  test::Pty pty;
  SerialPort first;
  ASSERT_EQ(first.Open(pty.slave_path()), 0);
  SerialPort second;
  EXPECT_EQ(second.Open(pty.slave_path()), EBUSY);
  EXPECT_FALSE(second.IsOpen());
  first.Close();
  EXPECT_EQ(second.Open(pty.slave_path()), 0);

  test::TempDir dir;
  test::WriteFile(dir / "plain-file", "not a tty");
  SerialPort port;
  EXPECT_EQ(port.Open(dir / "missing"), ENOENT);
  EXPECT_EQ(port.Open(dir / "plain-file"), ENOTTY);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(port.WriteByte(0x01));
  PortSettings settings{};
  EXPECT_FALSE(port.ReadSettings(settings));
}

TEST(SerialPortTest, WriteFailsOnceTheDeviceIsGone) {
  test::Pty pty;
  SerialPort port;
  ASSERT_EQ(port.Open(pty.slave_path()), 0);
  EXPECT_TRUE(port.WriteByte(0x01));
  pty.CloseMaster();
  EXPECT_FALSE(port.WriteByte(0x02));
}

TEST(DescribeOpenErrorTest, NamesTheDeviceAndWhatToDo) {
  EXPECT_NE(DescribeOpenError("/dev/ttyUSB0", EACCES).find("dialout"), std::string::npos);
  EXPECT_NE(DescribeOpenError("/dev/ttyUSB0", EACCES).find("/dev/ttyUSB0"), std::string::npos);
  EXPECT_NE(DescribeOpenError("/dev/ttyUSB0", EBUSY).find("another program"), std::string::npos);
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
