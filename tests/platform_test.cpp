// The POSIX half of the platform seam against real parts: a pseudo-terminal
// as the serial line, real files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/program.h"
#include "platform/serial_line.h"
#include "test_support.h"

namespace korvane {
namespace {

// Bytes 0..255 over and over: 0x0A among them, which a tty's newline mapping
// would turn into 0x0D 0x0A.
std::vector<std::uint8_t> EveryByteValue(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
  return bytes;
}

// Offers `byte` until the driver takes it; the error when the line fails.
std::optional<SystemError> Write(SerialLine& line, std::uint8_t byte) {
  for (;;) {
    const SerialLine::Offer offer = line.OfferByte(byte);
    if (offer.taken || offer.error) return offer.error;
    if (auto error = line.WaitForRoom(std::chrono::milliseconds(10))) return error;
  }
}

std::unique_ptr<SerialLine> OpenConfigured(const test::Pty& pty) {
  auto line = MakeSerialLine();
  EXPECT_FALSE(line->Open(pty.slave_path()).has_value());
  EXPECT_FALSE(line->ReadSettings().has_value());
  EXPECT_FALSE(line->WriteSettings().has_value());
  return line;
}

TEST(SerialLineTest, BytesArriveThroughAPseudoTerminalAsWritten) {
  test::Pty pty;
  const auto line = OpenConfigured(pty);
  const std::vector<std::uint8_t> bytes = EveryByteValue(3000);
  std::vector<std::uint8_t> received;
  std::thread reader([&] { received = pty.Read(bytes.size()); });
  for (const std::uint8_t byte : bytes) ASSERT_FALSE(Write(*line, byte).has_value());
  reader.join();
  EXPECT_EQ(received, bytes);
}

TEST(SerialLineTest, ConfigureSets9600EightNOneAndKeepsTheRest) {
  test::Pty pty;
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.slave(), &before), 0);
  const auto line = OpenConfigured(pty);
  termios after{};
  ASSERT_EQ(::tcgetattr(pty.slave(), &after), 0);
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

TEST(SerialLineTest, OpenIsExclusiveAndEveryFailureSaysWhy) {
  test::Pty pty;
  const auto first = MakeSerialLine();
  ASSERT_FALSE(first->Open(pty.slave_path()).has_value());
  const auto second = MakeSerialLine();
  const auto busy = second->Open(pty.slave_path());
  ASSERT_TRUE(busy.has_value());
  EXPECT_EQ(busy->kind, ErrorKind::kBusy);
  EXPECT_EQ(busy->subject, pty.slave_path());
  EXPECT_FALSE(second->IsOpen());
  first->Close();
  EXPECT_FALSE(second->Open(pty.slave_path()).has_value());

  test::TempDir dir;
  test::WriteFile(dir / "plain-file", "not a tty");
  struct Case {
    std::string device;
    ErrorKind kind;
  };
  const Case cases[] = {
      {dir / "missing", ErrorKind::kNotFound},
      {dir / "plain-file", ErrorKind::kNotSerialPort},
      {dir.path(), ErrorKind::kOther},  // a folder does not open for writing
  };
  const auto line = MakeSerialLine();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    const auto error = line->Open(c.device);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, c.kind);
    EXPECT_EQ(error->subject, c.device);
    EXPECT_FALSE(error->text.empty());
    EXPECT_FALSE(line->IsOpen());
  }
  EXPECT_TRUE(line->OfferByte(0x01).error.has_value());
  EXPECT_TRUE(line->ReadSettings().has_value());
  EXPECT_TRUE(line->WriteSettings().has_value());
}

TEST(SerialLineTest, WriteFailsOnceTheDeviceIsGone) {
  test::Pty pty;
  const auto line = OpenConfigured(pty);
  EXPECT_FALSE(Write(*line, 0x01).has_value());
  pty.CloseMaster();
  const auto error = Write(*line, 0x02);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->subject, pty.slave_path());
}

// Nobody reads the pty: the driver fills up, and an offer is refused at once
// rather than waited on. Throwing the queue away leaves the reader only what
// its own side of the pty already holds, which no flush reaches.
TEST(SerialLineTest, AFullLineRefusesAnOfferAndDiscardEmptiesIt) {
  test::Pty pty;
  const auto line = OpenConfigured(pty);
  std::size_t taken = 0;
  while (line->OfferByte(0x55).taken) ++taken;
  EXPECT_GT(taken, 1000u);
  EXPECT_FALSE(line->WaitForRoom(std::chrono::milliseconds(1)).has_value());
  EXPECT_FALSE(line->OfferByte(0x55).taken);
  EXPECT_EQ(line->QueuedBytes(), 0u);  // a pseudo-terminal does not tell
  EXPECT_FALSE(line->DiscardQueued().has_value());
  const std::vector<std::uint8_t> after = pty.Read(SIZE_MAX, 100);
  EXPECT_LE(after.size(), 4096u);
  EXPECT_LT(after.size(), taken / 2);
  EXPECT_TRUE(line->OfferByte(0x0A).taken);
  EXPECT_EQ(pty.Read(1), std::vector<std::uint8_t>{0x0A});
}

TEST(FilesTest, ReadsTheStartOfARegularFileOnly) {
  test::TempDir dir;
  test::WriteFile(dir / "file", "0123456789");
  std::filesystem::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  struct Case {
    std::string path;
    std::size_t limit;
    FileReadStatus status;
    std::string bytes;
  };
  const Case cases[] = {
      {dir / "file", 100, FileReadStatus::kRead, "0123456789"},
      {dir / "file", 4, FileReadStatus::kRead, "0123"},
      {dir / "file", 0, FileReadStatus::kRead, ""},
      {dir / "missing", 100, FileReadStatus::kNotFound, ""},
      {dir / "folder", 100, FileReadStatus::kNotFound, ""},
      {dir / "fifo", 100, FileReadStatus::kNotFound, ""},  // never waited on
      {"/dev/zero", 100, FileReadStatus::kNotFound, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const FileStart file = ReadFileStart(c.path, c.limit);
    EXPECT_EQ(file.status, c.status);
    EXPECT_EQ(file.bytes, c.bytes);
    EXPECT_EQ(file.error.has_value(), c.status != FileReadStatus::kRead);
    if (file.error) {
      EXPECT_EQ(file.error->subject, c.path);
    }
  }
}

TEST(FilesTest, ReplaceFileKeepsPermissionsAndRefusesWhatIsNoFile) {
  test::TempDir dir;
  const std::string path = dir / "message";
  test::WriteFile(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_FALSE(ReplaceFile(path, "new").has_value());
  EXPECT_EQ(test::ReadFile(path), "new");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Beside it only the lock file its saves take turns on, which whoever may
  // save the file may open.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"message", "message.lock"}));
  ASSERT_EQ(::stat(ReplacementLockPath(path).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_size, 0);

  std::filesystem::create_directory(dir / "folder");
  const auto error = ReplaceFile(dir / "folder", "x");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, ErrorKind::kNotRegularFile);
  EXPECT_EQ(error->Describe(), (dir / "folder").string() + ": not a regular file");
}

TEST(ProgramTest, KnowsTheFolderOfTheRunningProgram) {
  EXPECT_EQ(ProgramFolder(), std::string(KORVANE_BIN_DIR));
}

}  // namespace
}  // namespace korvane
