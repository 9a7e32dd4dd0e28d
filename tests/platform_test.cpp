// The POSIX half of the platform seam against real parts: a pseudo-terminal
// as the serial line, real files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/frame_record.h"
#include "platform/program.h"
#include "platform/serial_line.h"
#include "platform/serial_ports.h"
#include "test_support.h"
#include "text/messages.h"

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

// Offers `bytes` in order until the driver has taken them all or `within`
// has passed; how many it took.
std::size_t WriteWithin(SerialLine& line, const std::vector<std::uint8_t>& bytes,
                        std::chrono::milliseconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  std::size_t taken = 0;
  while (taken < bytes.size() && std::chrono::steady_clock::now() < deadline) {
    const SerialLine::Offer offer = line.OfferByte(bytes[taken]);
    if (offer.error) break;
    if (offer.taken) {
      ++taken;
    } else if (line.WaitForRoom(std::chrono::milliseconds(10))) {
      break;
    }
  }
  return taken;
}

// What acts on the output from the receiving side, and output
// post-processing: configuring turns these off, and turns CLOCAL on.
constexpr tcflag_t kInputActsOnOutput = IXON | IXOFF | BRKINT;
constexpr tcflag_t kLocalActsOnOutput = ISIG | ECHO | ECHONL;

TEST(SerialLineTest, ConfigureSets9600EightNOneAndKeepsTheRest) {
  test::Pty pty;
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.slave(), &before), 0);
  // As a driver may leave them, so that every change shows.
  before.c_iflag |= kInputActsOnOutput;
  before.c_lflag |= kLocalActsOnOutput;
  before.c_cflag = (before.c_cflag | CRTSCTS) & ~CLOCAL;
  ASSERT_EQ(::tcsetattr(pty.slave(), TCSANOW, &before), 0);
  ASSERT_EQ(::tcgetattr(pty.slave(), &before), 0);
  const auto line = OpenConfigured(pty);
  termios after{};
  ASSERT_EQ(::tcgetattr(pty.slave(), &after), 0);
  EXPECT_EQ(cfgetospeed(&after), B9600);
  EXPECT_EQ(after.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(after.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(after.c_cflag & CLOCAL, static_cast<tcflag_t>(CLOCAL));
  EXPECT_EQ(after.c_oflag & OPOST, 0u);
  EXPECT_EQ(after.c_iflag & kInputActsOnOutput, 0u);
  EXPECT_EQ(after.c_lflag & kLocalActsOnOutput, 0u);
  // Everything else as the driver had it.
  EXPECT_EQ(after.c_iflag | kInputActsOnOutput, before.c_iflag | kInputActsOnOutput);
  EXPECT_EQ(after.c_lflag | kLocalActsOnOutput, before.c_lflag | kLocalActsOnOutput);
  EXPECT_EQ(after.c_oflag | OPOST, before.c_oflag | OPOST);
  constexpr tcflag_t kSet = CSIZE | PARENB | CSTOPB | CBAUD | CRTSCTS | CLOCAL;
  EXPECT_EQ(after.c_cflag & ~kSet, before.c_cflag & ~kSet);
  EXPECT_TRUE(std::equal(std::begin(after.c_cc), std::end(after.c_cc), std::begin(before.c_cc)));
  // Closed, the line is as it came, for the next program on it.
  line->Close();
  termios closed{};
  ASSERT_EQ(::tcgetattr(pty.slave(), &closed), 0);
  EXPECT_EQ(cfgetospeed(&closed), cfgetospeed(&before));
  EXPECT_EQ(closed.c_iflag, before.c_iflag);
  EXPECT_EQ(closed.c_oflag, before.c_oflag);
  EXPECT_EQ(closed.c_lflag, before.c_lflag);
  EXPECT_EQ(closed.c_cflag, before.c_cflag);
}

// The board never talks back; a byte from its side of the line is noise. It
// arrives while the frame is under way, with part of the frame still held by
// the pty, and the frame still arrives whole and alone.
TEST(SerialLineTest, AByteFromTheBoardSideActsOnNothing) {
  struct Case {
    const char* name;
    std::uint8_t noise;
  };
  const Case cases[] = {
      {"XOFF, which would stop the output", 0x13},
      {"an interrupt character, which would flush it", 0x03},
      {"a letter, which would be echoed into it", 'x'},
  };
  const std::vector<std::uint8_t> bytes = EveryByteValue(12000);
  // More than the pty's reading side takes, so that part of it waits in the pty.
  const std::vector<std::uint8_t> first(bytes.begin(), bytes.begin() + 8000);
  const std::vector<std::uint8_t> rest(bytes.begin() + 8000, bytes.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Pty pty;
    termios settings{};
    ASSERT_EQ(::tcgetattr(pty.slave(), &settings), 0);
    settings.c_iflag |= IXON;
    settings.c_lflag |= ISIG | ECHO | ECHOCTL;
    ASSERT_EQ(::tcsetattr(pty.slave(), TCSANOW, &settings), 0);
    const auto line = OpenConfigured(pty);
    ASSERT_EQ(WriteWithin(*line, first, std::chrono::seconds(5)), first.size());
    ASSERT_EQ(::write(pty.master(), &c.noise, 1), 1);
    // The line discipline takes received bytes on a worker of its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<std::uint8_t> received;
    std::thread reader([&] { received = pty.Read(SIZE_MAX, 500); });
    EXPECT_EQ(WriteWithin(*line, rest, std::chrono::seconds(5)), rest.size());
    reader.join();
    EXPECT_TRUE(received == bytes) << received.size() << " bytes";
  }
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
    std::string said;  // our words, and the system's where it refused
  };
  const Case cases[] = {
      {dir / "missing", ErrorKind::kNotFound,
       test::Said(dir / "missing", msg::kCauseNoSuchFile, ENOENT)},
      {dir / "plain-file", ErrorKind::kNotSerialPort,
       (dir / "plain-file").string() + "：" + msg::kCauseNotSerialPort},
      // A folder does not open for writing.
      {dir.path(), ErrorKind::kOther, test::Said(dir.path(), msg::kCauseIsFolder, EISDIR)},
      // A new pseudo-terminal's master: its slave, which nobody can open,
      // would take a small frame and lead nowhere.
      {"/dev/ptmx", ErrorKind::kNotSerialPort, std::string("/dev/ptmx：") + msg::kCausePtyMaster},
  };
  const auto line = MakeSerialLine();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    const auto error = line->Open(c.device);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, c.kind);
    EXPECT_EQ(error->subject, c.device);
    EXPECT_EQ(error->Describe(), c.said);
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

// A sender killed mid-frame leaves the pty full. The next open throws that
// away: the reader gets what its own side already held, then the new bytes,
// and not the rest of the old frame.
TEST(SerialLineTest, OpenThrowsAwayWhatAnEarlierWriterLeft) {
  test::Pty pty;
  std::size_t left = 0;
  {
    const auto killed = OpenConfigured(pty);
    while (killed->OfferByte(0x55).taken) ++left;
  }
  ASSERT_GT(left, 8000u);
  const auto line = OpenConfigured(pty);
  const std::vector<std::uint8_t> marker(100, 0xA5);
  std::vector<std::uint8_t> received;
  std::thread reader([&] { received = pty.Read(SIZE_MAX, 500); });
  EXPECT_EQ(WriteWithin(*line, marker, std::chrono::seconds(5)), marker.size());
  reader.join();
  EXPECT_LE(received.size(), 4096u + marker.size());
  ASSERT_GE(received.size(), marker.size());
  EXPECT_TRUE(std::equal(marker.begin(), marker.end(), received.end() - 100));
}

// The common causes in our words, the system's after them; the kinds the
// console acts on stay what they were.
TEST(SystemErrorTest, SaysTheCauseInOurWordsThenTheSystems) {
  struct Case {
    int error;
    ErrorKind kind;
    const char* cause;
  };
  const Case cases[] = {
      {ENOENT, ErrorKind::kNotFound, msg::kCauseNoSuchFile},
      {ENXIO, ErrorKind::kNotFound, msg::kCauseNoSuchDevice},
      {EACCES, ErrorKind::kAccessDenied, msg::kCausePermission},
      {EPERM, ErrorKind::kAccessDenied, msg::kCausePermission},
      {EBUSY, ErrorKind::kBusy, msg::kCauseBusy},
      {ENOTTY, ErrorKind::kNotSerialPort, msg::kCauseNotTty},
      {ENOSPC, ErrorKind::kOther, msg::kCauseNoSpace},
      {EIO, ErrorKind::kOther, msg::kCauseIoError},
      {ETIMEDOUT, ErrorKind::kOther, msg::kCauseTimedOut},
      {ECONNREFUSED, ErrorKind::kOther, msg::kCauseRefused},
      {EISDIR, ErrorKind::kOther, msg::kCauseIsFolder},
      {ENOTDIR, ErrorKind::kOther, msg::kCauseNotFolder},
      {EROFS, ErrorKind::kOther, msg::kCauseReadOnlyDisk},
      {ELOOP, ErrorKind::kOther, msg::kCauseLinkLoop},
      {EBADF, ErrorKind::kOther, msg::kCauseNotOpen},
      {EOWNERDEAD, ErrorKind::kOther, msg::kCauseUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const SystemError error = ErrnoError(c.error, "/dev/ttyUSB0");
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.code, c.error);
    EXPECT_EQ(error.Describe(), test::Said("/dev/ttyUSB0", c.cause, c.error));
  }
  // Without a subject, the cause alone; a refusal of our own has no
  // system's words to add.
  EXPECT_EQ(ErrnoError(EIO, "").Describe(),
            std::string(msg::kCauseIoError) + "（" + std::strerror(EIO) + "）");
  EXPECT_EQ(Refusal(Cause::kSaveUnfinished, "leddata.txt.lock").Describe(),
            std::string("leddata.txt.lock：") + msg::kCauseSaveUnfinished);
  // A cause the call knows better than the code keeps the system's words.
  const SystemError held = Because(Cause::kReadOnlyFile, ErrnoError(EACCES, "leddata.txt"));
  EXPECT_EQ(held.kind, ErrorKind::kAccessDenied);
  EXPECT_EQ(held.Describe(), test::Said("leddata.txt", msg::kCauseReadOnlyFile, EACCES));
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
  EXPECT_EQ(names, (std::vector<std::string>{".message.lock", "message"}));
  ASSERT_EQ(::stat(ReplacementLockPath(path).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_size, 0);

  std::filesystem::create_directory(dir / "folder");
  const auto error = ReplaceFile(dir / "folder", "x");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, ErrorKind::kNotRegularFile);
  EXPECT_EQ(error->Describe(), (dir / "folder").string() + "：" + msg::kCauseNotRegularFile);
}

// A /dev and a /sys of the test's own: the machine's ports are never looked
// at. A FIFO stands for one port, so that a listing that opened it would hang.
TEST(SerialPortsTest, ListsTheLinksByIdTheUsbPortsAndOnlyTheUartsThatAreThere) {
  namespace fs = std::filesystem;
  test::TempDir root;
  const fs::path dev = root.path() / "dev";
  const fs::path tty = root.path() / "sys" / "class" / "tty";
  fs::create_directories(dev / "serial" / "by-id");
  for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyUSB0", "ttyACM1", "ttyS0", "ttyS1", "ttyS10",
                           "ttyS2", "ttyS3", "tty0", "ttyUSB", "ttyUSBx", "console"}) {
    test::WriteFile(dev / name, "");
  }
  ASSERT_EQ(::mkfifo((dev / "ttyACM0").c_str(), 0644), 0);
  fs::create_directory(dev / "ttyUSB3");  // a folder: no device
  // The kernel makes ttyS devices whether or not a UART is behind them;
  // only sysfs tells: type 0 is none.
  for (const auto& [name, type] : {std::pair{"ttyS0", "4\n"}, std::pair{"ttyS1", "0\n"},
                                   std::pair{"ttyS10", "4\n"}, std::pair{"ttyS3", "nonsense"}}) {
    fs::create_directories(tty / name);
    test::WriteFile(tty / name / "type", type);
  }
  // A USB port's driver tells the adapter; a UART's is the serial core's own.
  for (const auto& [name, driver] : {std::pair{"ttyUSB0", "usb-serial/drivers/ftdi_sio"},
                                     std::pair{"ttyUSB2", "usb-serial/drivers/ch341-uart"},
                                     std::pair{"ttyS0", "serial-base/drivers/port"}}) {
    fs::create_directories(tty / name / "device");
    fs::create_symlink(std::string("../../../../bus/") + driver, tty / name / "device" / "driver");
  }
  // udev's links name the adapter; the one whose device has gone is not listed.
  const std::string ftdi = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  const std::string ch340 = "usb-1a86_USB_Serial-if00-port0";
  const std::string arduino = "usb-Arduino__www.arduino.cc__0043_7543-if00";
  for (const auto& [link, device] :
       {std::pair{ftdi, "ttyUSB0"}, std::pair{ch340, "ttyUSB10"}, std::pair{arduino, "ttyACM0"},
        std::pair{std::string("usb-unplugged-if00"), "ttyUSB7"}}) {
    fs::create_symlink(std::string("../../") + device, dev / "serial" / "by-id" / link);
  }

  // Every device by its whole path, as it is typed and kept in korvane.ini.
  const std::string at = test::TempPath(dev);
  const std::string by_id = at + "/serial/by-id/";
  const std::vector<SerialPort> expected = {
      {by_id + ch340, by_id + ch340 + " \u2192 " + at + "/ttyUSB10"},
      {by_id + arduino, by_id + arduino + " \u2192 " + at + "/ttyACM0"},
      {by_id + ftdi, by_id + ftdi + " \u2192 " + at + "/ttyUSB0"},
      {at + "/ttyUSB0", at + "/ttyUSB0 (FTDI FT232R USB UART A50285BI)"},
      {at + "/ttyUSB2", at + "/ttyUSB2 (ch341-uart)"},
      {at + "/ttyUSB10", at + "/ttyUSB10 (1a86 USB Serial)"},
      {at + "/ttyACM0", at + "/ttyACM0 (Arduino www.arduino.cc 0043 7543)"},
      {at + "/ttyACM1", at + "/ttyACM1"},
      {at + "/ttyS0", at + "/ttyS0"},
      {at + "/ttyS10", at + "/ttyS10"},
  };
  const std::vector<SerialPort> listed = ListSerialPortsUnder(test::TempPath(root.path()));
  ASSERT_EQ(listed.size(), expected.size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(listed[i].device, expected[i].device) << i;
    EXPECT_EQ(listed[i].description, expected[i].description) << i;
  }
  EXPECT_TRUE(ListSerialPortsUnder(root / "nothing-here").empty());
}

TEST(SerialPortsTest, NumbersInNamesCountAsNumbers) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  const Case cases[] = {
      {"COM2", "COM10", true},    {"COM10", "COM2", false},
      {"COM10", "COM10", false},  {"ttyUSB9", "ttyUSB10", true},
      {"COM", "COM1", true},      {"COM1", "COM", false},
      {"COM01", "COM1", false},   {"COM1", "COM01", true},
      {"COM002", "COM10", true},  {"ttyACM0", "ttyS0", true},
      {"ttyS1a", "ttyS1b", true}, {"a10b2", "a10b10", true},
      {"", "COM1", true},         {"COM99999999999999999999", "COM100000000000000000000", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PortNameLess(c.a, c.b), c.less) << c.a << " < " << c.b;
  }
}

TEST(SerialPortsTest, AChoiceIsTheDeviceItDescribesOrTheNameTyped) {
  const std::vector<SerialPort> listed = {
      {"/dev/ttyUSB0", "ttyUSB0 (ftdi_sio)"}, {"/dev/ttyS0", "ttyS0"}, {"/dev/ttyS1", "ttyS0"}};
  const std::pair<std::string, std::string> cases[] = {
      {"ttyUSB0 (ftdi_sio)", "/dev/ttyUSB0"},
      {"ttyS0", "/dev/ttyS0"},  // the first it describes
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"ttyusb0 (ftdi_sio)", "ttyusb0 (ftdi_sio)"},
      {"COM5", "COM5"},
      {"", ""},
  };
  for (const auto& [text, device] : cases) EXPECT_EQ(DeviceOfChoice(listed, text), device) << text;
}

// Sets an environment variable for as long as it lives, and puts back what
// was there.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    // NOLINTBEGIN(concurrency-mt-unsafe): the test's own thread alone
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
    // NOLINTEND(concurrency-mt-unsafe)
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Records in a folder of the test's own: $XDG_RUNTIME_DIR, 0700.
struct RecordFolder {
  RecordFolder() { std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all); }
  std::filesystem::path Records() const { return dir.path() / "korvane"; }
  test::TempDir dir;
  ScopedEnvironment runtime{"XDG_RUNTIME_DIR", dir.path().string()};
};

TEST(FrameRecordTest, AMarkReadsBackByTheNameThePortWasOpenedBy) {
  const RecordFolder folder;
  using std::chrono::milliseconds;
  EXPECT_FALSE(ReadFrameRecord("/dev/ttyUSB0"));  // none yet
  const FrameRecord ended{FrameMark::kEnded, milliseconds(123456)};
  const FrameRecord cut{FrameMark::kCut, milliseconds(7)};
  ASSERT_FALSE(WriteFrameRecord("/dev/ttyUSB0", ended));
  ASSERT_FALSE(WriteFrameRecord("rfc2217:127.0.0.1:7000", cut));
  const auto first = ReadFrameRecord("/dev/ttyUSB0");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->mark, FrameMark::kEnded);
  EXPECT_EQ(first->at, milliseconds(123456));
  const auto second = ReadFrameRecord("rfc2217:127.0.0.1:7000");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->mark, FrameMark::kCut);
  EXPECT_EQ(second->at, milliseconds(7));
  EXPECT_FALSE(ReadFrameRecord("/dev/ttyUSB1"));
  // Replaced whole, and nothing else left beside it.
  ASSERT_FALSE(WriteFrameRecord("/dev/ttyUSB0", {FrameMark::kGoingOut, milliseconds(9)}));
  EXPECT_EQ(ReadFrameRecord("/dev/ttyUSB0")->mark, FrameMark::kGoingOut);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Records())) {
    names.push_back(entry.path().filename().string());
    EXPECT_EQ(std::filesystem::status(entry).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"frame-%2Fdev%2FttyUSB0",
                                             "frame-rfc2217%3A127%2E0%2E0%2E1%3A7000"}));
  EXPECT_EQ(std::filesystem::status(folder.Records()).permissions(),
            std::filesystem::perms::owner_all);
  EXPECT_EQ(FrameRecordPath("/dev/ttyUSB0"),
            (folder.Records() / "frame-%2Fdev%2FttyUSB0").string());
}

TEST(FrameRecordTest, WhatCannotBeTrustedReadsAsNoRecord) {
  const RecordFolder folder;
  ASSERT_FALSE(WriteFrameRecord("good", {FrameMark::kEnded, std::chrono::milliseconds(5)}));
  const std::string good = test::ReadFile(*FrameRecordPath("good"));
  const std::string boot = good.substr(good.find("boot ") + 5, 36);
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"another program's", "hello\n"},
      {"another boot", "korvane-frame 1\nboot 00000000-0000-0000-0000-000000000000\nended 5\n"},
      {"no mark", "korvane-frame 1\nboot " + boot + "\n"},
      {"an unknown mark", "korvane-frame 1\nboot " + boot + "\nsent 5\n"},
      {"no time", "korvane-frame 1\nboot " + boot + "\nended \n"},
      {"a negative time", "korvane-frame 1\nboot " + boot + "\nended -5\n"},
      {"a time too large", "korvane-frame 1\nboot " + boot + "\nended 99999999999999999999\n"},
      {"cut short", "korvane-frame 1\nboot " + boot + "\nended 5"},
      {"more after it", "korvane-frame 1\nboot " + boot + "\nended 5\nended 6\n"},
      {"too long", good + std::string(300, ' ')},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    test::WriteFile(*FrameRecordPath("port"), text);
    EXPECT_FALSE(ReadFrameRecord("port"));
  }
  test::WriteFile(*FrameRecordPath("port"), good);
  EXPECT_TRUE(ReadFrameRecord("port"));
}

// A link, a folder or a FIFO at a record's name is never read through nor
// written through (nor waited on); writing puts a record in its place, or,
// where that cannot be, fails and leaves nothing behind.
TEST(FrameRecordTest, ALinkOrAnythingButAFileInItsPlaceIsNotFollowed) {
  const RecordFolder folder;
  const FrameRecord ended{FrameMark::kEnded, std::chrono::milliseconds(5)};
  ASSERT_FALSE(WriteFrameRecord("good", ended));
  const std::string good = test::ReadFile(*FrameRecordPath("good"));
  test::WriteFile(folder.dir / "elsewhere", good);
  std::filesystem::create_symlink(folder.dir / "elsewhere", *FrameRecordPath("linked"));
  EXPECT_FALSE(ReadFrameRecord("linked"));
  ASSERT_FALSE(WriteFrameRecord("linked", {FrameMark::kCut, std::chrono::milliseconds(6)}));
  EXPECT_EQ(test::ReadFile(folder.dir / "elsewhere"), good);
  EXPECT_FALSE(std::filesystem::is_symlink(*FrameRecordPath("linked")));
  EXPECT_EQ(ReadFrameRecord("linked")->mark, FrameMark::kCut);

  std::filesystem::create_directory(*FrameRecordPath("folder"));
  EXPECT_FALSE(ReadFrameRecord("folder"));
  EXPECT_TRUE(WriteFrameRecord("folder", ended));
  ASSERT_EQ(::mkfifo(FrameRecordPath("fifo")->c_str(), 0600), 0);
  EXPECT_FALSE(ReadFrameRecord("fifo"));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Records())) {
    ++entries;
  }
  EXPECT_EQ(entries, 4u) << "no temporary file left";
}

// The records' folder must be the user's own, which nobody else may write in:
// else the temporary folder's korvane-<uid>, and where that is not so either,
// no record at all.
TEST(FrameRecordTest, AFolderOthersMayWriteInOrALinkToOneIsNotUsed) {
  test::TempDir runtime, temp;
  std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all |
                                                   std::filesystem::perms::group_all |
                                                   std::filesystem::perms::others_all);
  const ScopedEnvironment runtime_env("XDG_RUNTIME_DIR", runtime.path().string());
  const ScopedEnvironment temp_env("TMPDIR", temp.path().string());
  const std::filesystem::path own = temp.path() / ("korvane-" + std::to_string(::geteuid()));
  EXPECT_EQ(FrameRecordPath("port"), (own / "frame-port").string());
  ASSERT_FALSE(WriteFrameRecord("port", {FrameMark::kEnded, std::chrono::milliseconds(5)}));
  EXPECT_TRUE(ReadFrameRecord("port"));
  EXPECT_FALSE(std::filesystem::exists(runtime.path() / "korvane"));

  // Made readable for all, then a link in its place.
  std::filesystem::permissions(own, std::filesystem::perms::owner_all |
                                        std::filesystem::perms::group_read |
                                        std::filesystem::perms::group_exec);
  EXPECT_FALSE(FrameRecordPath("port"));
  EXPECT_FALSE(ReadFrameRecord("port"));
  EXPECT_TRUE(WriteFrameRecord("port", {FrameMark::kEnded, std::chrono::milliseconds(5)}));
  std::filesystem::rename(own, temp.path() / "moved");
  std::filesystem::permissions(temp.path() / "moved", std::filesystem::perms::owner_all);
  std::filesystem::create_directory_symlink(temp.path() / "moved", own);
  EXPECT_FALSE(FrameRecordPath("port"));
  EXPECT_FALSE(ReadFrameRecord("port"));
  if (::geteuid() == 0) {
    // Another user's folder, even one with no rights for others.
    std::filesystem::remove(own);
    std::filesystem::create_directory(own);
    std::filesystem::permissions(own, std::filesystem::perms::owner_all);
    ASSERT_EQ(::chown(own.c_str(), 12345, 12345), 0);
    EXPECT_FALSE(FrameRecordPath("port"));
  }
}

// On a real line: the marks are kept only while the line is open, by the
// name it was opened by.
TEST(FrameRecordTest, ALineMarksItsPortOnlyWhileOpen) {
  const RecordFolder folder;
  test::Pty pty;
  const auto line = MakeSerialLine();
  line->MarkFrame(FrameMark::kEnded);  // no line open: nothing kept
  ASSERT_FALSE(line->Open(pty.slave_path()));
  EXPECT_FALSE(line->LastFrame());
  const auto before = BootClockNow();
  line->MarkFrame(FrameMark::kEnded);
  const auto after = BootClockNow();
  const auto record = line->LastFrame();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->mark, FrameMark::kEnded);
  EXPECT_GE(record->at, before);
  EXPECT_LE(record->at, after);
  line->Close();
  EXPECT_FALSE(line->LastFrame());
  line->MarkFrame(FrameMark::kGoingOut);
  EXPECT_EQ(ReadFrameRecord(pty.slave_path())->mark, FrameMark::kEnded);
  // A failed open leaves no name to mark.
  EXPECT_TRUE(line->Open((folder.dir / "missing").string()));
  line->MarkFrame(FrameMark::kGoingOut);
  EXPECT_FALSE(ReadFrameRecord((folder.dir / "missing").string()));
}

TEST(ProgramTest, KnowsTheFolderOfTheRunningProgram) {
  EXPECT_EQ(ProgramFolder(), std::string(KORVANE_BIN_DIR));
}

}  // namespace
}  // namespace korvane
