// korvane-send end to end: the real program, a real font, a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/board_frame.h"
#include "link/port_problem.h"
#include "render/board_image.h"
#include "test_support.h"
#include "text/messages.h"

namespace korvane {
namespace {

class SendToolTest : public ::testing::Test {
 protected:
  SendToolTest() { std::filesystem::copy_file(KORVANE_FONT_FILE, dir_ / "hg16d.dat"); }

  // Runs korvane-send; what reached the board is in received_: every byte
  // until the line was quiet after the program ended, however slow it was.
  test::ProgramRun Send(std::vector<std::string> args, const test::ProgramOptions& options = {}) {
    args.insert(args.begin(), std::string(KORVANE_BIN_DIR) + "/korvane-send");
    return test::RunProgramReading(board_, received_, args, dir_.path(), options);
  }

  std::vector<std::uint8_t> Expected(const std::string& text) {
    const auto font_bytes = test::ReadFile(KORVANE_FONT_FILE);
    auto font = std::make_unique<FontBuffer>();
    std::copy(font_bytes.begin(), font_bytes.end(), font->begin());
    auto image = std::make_unique<ImageBuffer>();
    const std::string buffer = text + '\0';
    ComposeImage(*font, buffer.data(), static_cast<int>(text.size()), *image);
    return test::ExpectedFrame(*image, static_cast<int>(text.size()));
  }

  std::string Missing(const std::string& name) const { return dir_ / name; }

  test::TempDir dir_;
  test::Pty board_;
  std::vector<std::uint8_t> received_;
};

TEST_F(SendToolTest, SendsTheFileAsSendDoesAndSaysOk) {
  struct Case {
    const char* name;
    std::string file;
    std::uintmax_t size;  // the file's size: zero bytes after `file`
    std::string sent;     // what the edit box would hold of it
    std::string warning;  // on standard error; empty for none
  };
  const std::string mixed = "\xBB\xB6\xD3\xAD Korvane\r\n\xCF\xC2\xD2\xBB\xD5\xBE";
  const Case cases[] = {
      {"mixed text", mixed, mixed.size(), mixed, ""},
      {"empty", "", 0, "", ""},
      {"ends at its first zero byte, as the window warns", "A\r\nB", 6, "A\r\nB",
       msg::ZeroByteEndsText(5, 2)},
      // A gigabyte of zero bytes (sparse) is an empty text, and no silent one.
      {"all zero bytes", "", std::uintmax_t{1} << 30, "", msg::ZeroByteEndsText(1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(dir_ / "message.txt", c.file);
    std::filesystem::resize_file(dir_ / "message.txt", c.size);
    const auto run =
        Send({"--com1", Missing("no-com1"), "--com2", board_.slave_path(), "message.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "ok!\n");
    EXPECT_EQ(run.err, c.warning.empty() ? "" : "korvane-send：" + c.warning + "\n");
    EXPECT_EQ(received_, Expected(c.sent));
  }
}

// The frame went out, but "ok!" cannot be written: a script must not take
// that for success. Nothing but the frame reaches the line, even when the
// program was started without a standard output for the port to take.
TEST_F(SendToolTest, AnOkThatCannotBeWrittenIsAFailure) {
  using Output = test::ProgramOptions::Output;
  for (const Output out : {Output::kClosed, Output::kFull}) {
    SCOPED_TRACE(static_cast<int>(out));
    test::ProgramOptions options;
    options.out = out;
    const auto run = Send(
        {"--com1", Missing("no-com1"), "--com2", board_.slave_path(), "--text", "Hi"}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string("korvane-send：") + msg::kOkNotWritten + "\n");
    EXPECT_EQ(received_, Expected("Hi"));
  }
}

TEST_F(SendToolTest, DefaultsToLeddataTxtAndFallsBackToCom1) {
  test::WriteFile(dir_ / "leddata.txt", "Hi");
  const auto run = Send({"--com1", board_.slave_path(), "--com2", Missing("no-com2")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(received_, Expected("Hi"));
}

TEST_F(SendToolTest, EveryConsoleMessageIsAFailureAndNothingIsSent) {
  test::WriteFile(dir_ / "leddata.txt", "Hi");
  test::WriteFile(dir_ / "long.txt", std::string(MAX_IMAGE_TEXT_BYTES + 1, 'x'));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string in_message;
  };
  const std::vector<Case> cases = {
      {"no port",
       {"--com1", Missing("no-com1"), "--com2", Missing("no-com2")},
       std::string("korvane-send：") + msg::kNeitherPortOpens + "\n" +
           msg::kChoosePortOnCommandLine + "\n" + Missing("no-com1") + "：" +
           msg::kCauseNoSuchFile + "（" + std::strerror(ENOENT) + "）\n" + Missing("no-com2") +
           "：" + msg::kCauseNoSuchFile + "（" + std::strerror(ENOENT) + "）\n"},
      {"unreadable file", {"--com2", board_.slave_path(), "missing.txt"}, ""},
      {"text too long", {"--com2", board_.slave_path(), "long.txt"}, "12495"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = Send(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.in_message), std::string::npos) << run.err;
    EXPECT_FALSE(run.err.empty());
    EXPECT_TRUE(received_.empty());
  }
}

TEST_F(SendToolTest, MissingFontIsAnErrorNotABlankBoard) {
  std::filesystem::remove(dir_ / "hg16d.dat");
  test::WriteFile(dir_ / "leddata.txt", "Hi");
  const auto run = Send({"--com1", Missing("no-com1"), "--com2", board_.slave_path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(msg::kFontNotFound), std::string::npos) << run.err;
  EXPECT_TRUE(received_.empty());
}

// In a Chinese locale the system's words in brackets are Chinese too, as the
// window's are: korvane-send sets no locale of its own, the seam reads it.
TEST_F(SendToolTest, TheSystemsWordsAreInTheOperatorsLanguage) {
  const std::filesystem::path locales = dir_.path() / "locales";
  std::filesystem::create_directory(locales);
  const auto made = test::RunProgram(
      {"/usr/bin/localedef", "-i", "zh_CN", "-f", "UTF-8", (locales / "zh_CN.UTF-8").string()},
      dir_.path());
  if (made.status != 0) GTEST_SKIP() << "cannot make the zh_CN.UTF-8 locale: " << made.err;
  const std::string missing = Missing("no-such-port");
  const auto run = test::RunProgram({"/usr/bin/env", "-u", "LC_ALL", "-u", "LC_MESSAGES", "-u",
                                     "LANGUAGE", "LOCPATH=" + locales.string(), "LANG=zh_CN.UTF-8",
                                     std::string(KORVANE_BIN_DIR) + "/korvane-send", "--com1",
                                     missing, "--com2", missing, "--text", "Hi"},
                                    dir_.path());
  EXPECT_EQ(run.status, 1);
  const std::string said = missing + "：" + msg::kCauseNoSuchFile + "（";
  const std::size_t at = run.err.find(said);
  ASSERT_NE(at, std::string::npos) << run.err;
  const std::size_t from = at + said.size();
  const std::string words = run.err.substr(from, run.err.find("）", from) - from);
  EXPECT_NE(words, std::strerror(ENOENT));
  EXPECT_TRUE(std::any_of(words.begin(), words.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x80;
  })) << words;
}

// A short font loads, but a character past its end would reach the board
// blank: nothing is sent, and the message names it and the font's size.
TEST_F(SendToolTest, ACharacterPastTheEndOfAShortFontIsAnError) {
  test::WriteFile(dir_ / "leddata.txt", "Hi");
  const std::string font = test::ReadFile(dir_ / "hg16d.dat");
  for (const std::size_t bytes : {0, 1000, 28000}) {
    SCOPED_TRACE(bytes);
    test::WriteFile(dir_ / "hg16d.dat", font.substr(0, bytes));
    const auto run = Send({"--com1", Missing("no-com1"), "--com2", board_.slave_path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(msg::NotInFont("H", 'H', 1, bytes)), std::string::npos) << run.err;
    EXPECT_TRUE(received_.empty());
  }
}

// /dev/ptmx opens the master of a new pseudo-terminal, whose other side no
// board, and nobody else, can open: a frame written there reaches no one.
TEST_F(SendToolTest, ThePseudoTerminalMultiplexerIsNoBoard) {
  const auto run = test::RunProgram({std::string(KORVANE_BIN_DIR) + "/korvane-send", "--com1",
                                     Missing("no-com1"), "--com2", "/dev/ptmx", "--text", "Hi"},
                                    dir_.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(std::string("/dev/ptmx：") + msg::kCausePtyMaster), std::string::npos)
      << run.err;
}

// korvane-send run as a person at a terminal runs it: its standard streams
// on a pseudo-terminal, which is, when `controlling`, its controlling
// terminal, in a session of its own. Everything that reached the terminal, with the terminal's
// settings as they were after the program ended.
struct TerminalRun {
  int status = -1;
  std::string screen;
  termios before{};
  termios after{};
};

TerminalRun RunOnTerminal(const std::vector<std::string>& args, bool controlling,
                          const std::filesystem::path& cwd, std::string& terminal) {
  TerminalRun run;
  int master = -1;
  int slave = -1;
  char name[256] = {};
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return run;
  terminal = name;
  ::tcgetattr(slave, &run.before);
  std::vector<std::string> argv = args;
  for (std::string& arg : argv) {
    if (arg == "TERMINAL") arg = terminal;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(master);
    ::close(slave);
    // A session leader's first terminal opened becomes its controlling one.
    if ((controlling && ::setsid() < 0) || ::chdir(cwd.c_str()) != 0) ::_exit(126);
    const int fd = ::open(name, controlling ? O_RDWR : O_RDWR | O_NOCTTY);
    if (fd < 0) ::_exit(126);
    for (const int stream : {0, 1, 2}) ::dup2(fd, stream);
    if (fd > 2) ::close(fd);
    std::vector<char*> list;
    for (const auto& a : argv) list.push_back(const_cast<char*>(a.c_str()));
    list.push_back(nullptr);
    ::execv(list[0], list.data());
    ::_exit(127);
  }
  const auto drain = [&](int wait_ms) {
    pollfd p{master, POLLIN, 0};
    while (::poll(&p, 1, wait_ms) > 0) {
      char chunk[4096];
      const ssize_t n = ::read(master, chunk, sizeof chunk);
      if (n <= 0) break;
      run.screen.append(chunk, static_cast<std::size_t>(n));
    }
  };
  int status = 0;
  for (int i = 0; i < 2000 && ::waitpid(pid, &status, WNOHANG) != pid; ++i) drain(10);
  drain(100);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ::tcgetattr(slave, &run.after);
  ::close(master);
  ::close(slave);
  return run;
}

// The operator's own terminal is no board: by /dev/tty or by its own name, it
// is refused before a byte of the frame reaches the screen, and its settings
// stay as they were (echo, Ctrl+C).
TEST_F(SendToolTest, TheOperatorsOwnTerminalIsNoBoard) {
  struct Case {
    const char* port;  // TERMINAL: the terminal's own name
    bool controlling;
  };
  for (const Case c : {Case{"/dev/tty", true}, Case{"TERMINAL", true}, Case{"TERMINAL", false}}) {
    const char* port = c.port;
    SCOPED_TRACE(std::string(port) + (c.controlling ? ", controlling" : ", streams alone"));
    std::string terminal;
    const auto run = RunOnTerminal({std::string(KORVANE_BIN_DIR) + "/korvane-send", "--com1",
                                    Missing("no-com1"), "--com2", port, "--text", "Hi"},
                                   c.controlling, dir_.path(), terminal);
    ASSERT_FALSE(terminal.empty());
    const std::string named = std::string(port) == "TERMINAL" ? terminal : port;
    EXPECT_EQ(run.status, 1) << run.screen;
    EXPECT_NE(run.screen.find(named + "：" + msg::kCauseOwnTerminal), std::string::npos)
        << run.screen;
    // The frame begins with a control byte; the messages hold none but the line ends.
    EXPECT_TRUE(std::all_of(run.screen.begin(), run.screen.end(), [](char c) {
      return c == '\r' || c == '\n' || static_cast<unsigned char>(c) >= 0x20;
    })) << run.screen;
    EXPECT_EQ(run.after.c_lflag, run.before.c_lflag);
    EXPECT_EQ(run.after.c_iflag, run.before.c_iflag);
    EXPECT_EQ(run.after.c_oflag, run.before.c_oflag);
    EXPECT_EQ(run.after.c_cflag, run.before.c_cflag);
    EXPECT_NE(run.after.c_lflag & ECHO, 0U);
    EXPECT_NE(run.after.c_lflag & ISIG, 0U);
  }
}

// Nobody reads the board's line: the frame fills the pty and waits until the
// signal stops it, as the window's Stop does.
TEST_F(SendToolTest, AStopSignalCutsTheFrameAndEndsWithItsStatus) {
  struct Case {
    int signal;
    int status;
  };
  const Case cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 143}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    test::ProgramOptions options;
    options.while_running = [&](int pid) {
      // Once the frame's first bytes arrived (nothing reads them, so the pty
      // fills), the frame is under way.
      pollfd arrived{board_.master(), POLLIN, 0};
      for (int i = 0; i < 200 && ::poll(&arrived, 1, 50) == 0; ++i) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ::kill(pid, c.signal);
    };
    const auto run = test::RunProgram(
        {std::string(KORVANE_BIN_DIR) + "/korvane-send", "--com1", Missing("no-com1"), "--com2",
         board_.slave_path(), "--text", std::string(4800, 'A')},
        dir_.path(), options);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(msg::kSendStopped), std::string::npos) << run.err;
    // What the pty's reading side already held; the rest was thrown away.
    EXPECT_LE(board_.ReadToEnd().size(), 4096u);
  }
}

// A port name that leads to a group: the same frame on every board, and
// status 0 only when each had all of it; a line that does not open is a
// failure, named on standard error at the start and in the outcome.
TEST_F(SendToolTest, AGroupSucceedsOnlyWhenEveryBoardHasTheWholeFrame) {
  test::Pty second;
  const std::string missing = Missing("no-board");
  for (const bool with_missing : {false, true}) {
    SCOPED_TRACE(with_missing);
    const std::string group = board_.slave_path() + ", " + second.slave_path() +
                              (with_missing ? " ," + missing : std::string());
    std::vector<std::uint8_t> at_second;
    std::thread reader([&] { at_second = second.Read(Expected("Hi").size(), 10000); });
    const auto run = Send({"--com1", Missing("no-com1"), "--com2", group, "--text", "Hi"});
    reader.join();
    EXPECT_EQ(received_, Expected("Hi"));
    EXPECT_EQ(at_second, Expected("Hi"));
    if (!with_missing) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, "ok!\n");
      EXPECT_EQ(run.err, "");
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(
        run.err.starts_with("korvane-send：" + msg::OnBoardLine(missing, msg::kCom2DoesNotOpen)))
        << run.err;
    EXPECT_NE(run.err.find(msg::kNotEveryBoardSent), std::string::npos) << run.err;
    for (const std::string& line : {msg::OnBoardLine(board_.slave_path(), msg::kBoardSent),
                                    msg::OnBoardLine(second.slave_path(), msg::kBoardSent),
                                    msg::OnBoardLine(missing, msg::kNoPortNotSent)}) {
      EXPECT_NE(run.err.find("\n" + line + "\n"), std::string::npos) << line << "\n" << run.err;
    }
  }
}

// A stop signal cuts the frame on every line of the group, and each board
// is named with what at most reached it.
TEST_F(SendToolTest, AStopSignalCutsEveryLineOfAGroup) {
  test::Pty second;
  test::ProgramOptions options;
  options.while_running = [&](int pid) {
    pollfd arrived{board_.master(), POLLIN, 0};
    for (int i = 0; i < 200 && ::poll(&arrived, 1, 50) == 0; ++i) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(pid, SIGTERM);
  };
  const auto run = test::RunProgram(
      {std::string(KORVANE_BIN_DIR) + "/korvane-send", "--com1", Missing("no-com1"), "--com2",
       board_.slave_path() + "," + second.slave_path(), "--text", std::string(4800, 'A')},
      dir_.path(), options);
  EXPECT_EQ(run.status, 143) << run.err;
  EXPECT_EQ(run.out, "");
  for (const std::string& line : {board_.slave_path(), second.slave_path()}) {
    EXPECT_NE(run.err.find(msg::OnBoardLine(line, "发送已停止")), std::string::npos) << run.err;
  }
}

// A second program on a port in use is refused before it touches the line,
// and the first's frame goes on whole. Nobody reads the line until the second
// has ended; the first, pacing itself on the pty at the line rate (5 s for its
// 5124 bytes), is still writing.
TEST_F(SendToolTest, ASecondProgramOnAPortInUseIsToldItIsBusy) {
  const std::string text(320, 'A');
  const auto send = [&](const std::string& what) {
    return std::vector<std::string>{std::string(KORVANE_BIN_DIR) + "/korvane-send",
                                    "--com1",
                                    Missing("no-com1"),
                                    "--com2",
                                    board_.slave_path(),
                                    "--text",
                                    what};
  };
  test::ProgramRun second;
  std::vector<std::uint8_t> received;
  test::ProgramOptions options;
  options.while_running = [&](int) {
    pollfd arrived{board_.master(), POLLIN, 0};
    for (int i = 0; i < 200 && ::poll(&arrived, 1, 50) == 0; ++i) {
    }
    second = test::RunProgram(send("Hi"), dir_.path());
    received = board_.Read(FrameSize(320), 10000);
  };
  const auto first = test::RunProgram(send(text), dir_.path(), options);
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.out, "");
  const SystemError busy{ErrorKind::kBusy, EBUSY, msg::kCauseBusy, std::strerror(EBUSY),
                         board_.slave_path()};
  EXPECT_NE(second.err.find(DescribePortProblem(busy)), std::string::npos) << second.err;
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "ok!\n");
  EXPECT_EQ(received, Expected(text));
}

TEST_F(SendToolTest, ShowsItsProgressOnATerminalOnly) {
  struct Case {
    const char* name;
    bool terminal;
    std::vector<std::string> extra;
    bool progress;
  };
  const Case cases[] = {
      {"terminal", true, {}, true},
      {"terminal, --quiet", true, {"--quiet"}, false},
      {"pipe", false, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {std::string(KORVANE_BIN_DIR) + "/korvane-send",
                                     "--com1",
                                     Missing("no-com1"),
                                     "--com2",
                                     board_.slave_path(),
                                     "--text",
                                     std::string(160, 'A')};
    argv.insert(argv.end(), c.extra.begin(), c.extra.end());
    std::vector<std::uint8_t> received;
    // A board that starts reading late; the frame, paced at the line rate on
    // the pty (2 s for its 2564 bytes), is still going out when progress is shown.
    std::thread reader([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      received = board_.Read(FrameSize(160), 10000);
    });
    test::ProgramOptions options;
    options.stderr_on_terminal = c.terminal;
    const auto run = test::RunProgram(argv, dir_.path(), options);
    reader.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "ok!\n");
    EXPECT_EQ(run.err.find("正在发送") != std::string::npos, c.progress) << run.err;
    EXPECT_EQ(received, Expected(std::string(160, 'A')));
  }
}

// The program as a script meets its command line; the cases of each usage
// error are command_line_test's.
TEST_F(SendToolTest, UsageErrorsExitTwo) {
  // After ports that lead to the test's board, never to the machine's own.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--com2"}, "korvane-send：选项 --com2 需要一个值\n"},
      {{"--bogus"}, "korvane-send：未知选项 --bogus\n"},
      {{"--com2", "a,,b"}, "korvane-send：" + msg::EmptyGroupLineOption("--com2", "a,,b") + "\n"},
      {{"a.txt", "b.txt"}, "korvane-send：多余的参数“b.txt”\n"},
      {{"--text", "Hi", "a.txt"}, "korvane-send：--text 和 FILE 只能给出其一，且只能给一次\n"},
  };
  test::WriteFile(dir_ / "a.txt", "Hi");
  for (const auto& [options, problem] : cases) {
    std::vector<std::string> args{"--com1", Missing("no-com1"), "--com2", board_.slave_path()};
    args.insert(args.end(), options.begin(), options.end());
    const auto run = Send(args);
    EXPECT_EQ(run.status, 2) << options[0];
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind(problem + "用法：korvane-send [", 0), 0u) << run.err;
    EXPECT_TRUE(received_.empty());
  }
  const auto help = Send({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* option : {"--com1 DEVICE", "--com2 DEVICE", "--quiet", "--text TEXT"}) {
    EXPECT_NE(help.out.find(std::string("\n  ") + option), std::string::npos) << help.out;
  }
}

// korvane.ini in the current folder names the ports, as it does for the
// window; --com1 and --com2 go over it for one run and leave it as it is.
// --help shows the names taken from it, so that no Send is tried (which
// would reach for the machine's own ports) unless the file was read.
TEST_F(SendToolTest, TakesItsPortsFromKorvaneIniUnderTheOptions) {
  test::WriteFile(dir_ / "leddata.txt", "Hi");
  const std::string settings =
      "[Ports]\r\nCom1=" + Missing("ini-com1") + "\r\nCom2=" + board_.slave_path() + "\r\n";
  test::WriteFile(dir_ / "korvane.ini", settings);
  const auto help = Send({"--help"});
  EXPECT_EQ(help.status, 0);
  ASSERT_NE(help.out.find("（默认" + Missing("ini-com1") + "："), std::string::npos) << help.out;
  ASSERT_NE(help.out.find("（默认" + board_.slave_path() + "："), std::string::npos) << help.out;

  auto run = Send({});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(received_, Expected("Hi"));

  test::Pty other;
  run = Send({"--com1", Missing("no-com1"), "--com2", other.slave_path()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(received_.empty());
  EXPECT_EQ(other.ReadToEnd(), Expected("Hi"));
  EXPECT_EQ(test::ReadFile(dir_ / "korvane.ini"), settings);
}

}  // namespace
}  // namespace korvane
