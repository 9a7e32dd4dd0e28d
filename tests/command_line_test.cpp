// The three programs' command lines, read in-process as each program's main
// reads them: what each one runs with, what --help and --version say, and the
// usage errors, with their status and the stream each goes to.
#include "core/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "text/messages.h"

namespace korvane {
namespace {

enum class Program { kWindow, kSend, kBoard };

// Maps each program to its spec; kBoard breaks out of the switch to the final return, so every
// path returns a spec whose name, about text and options the tests read.
const ProgramSpec& TableOf(Program program) {
  switch (program) {
    case Program::kWindow:
      return kWindowProgram;
    case Program::kSend:
      return kSendProgram;
    case Program::kBoard:
      break;
  }
  return kBoardProgram;
}

// What korvane.ini gave, unlike the system's names.
const PortNames kStart{"ini-com1", "ini-com2"};

// What one in-process parse leaves: the parser's status, what it wrote to standard output and
// standard error, and the option structs it filled.
struct Parsed {
  // Empty when the program would go on to run, 0 after --help or --version, and 2 after a usage
  // error, as the tests below expect.
  std::optional<int> status;
  std::string out;
  std::string err;
  PortNames ports;  // the window's
  SendOptions send;
  BoardOptions board;
};

// argv[0] is a full path, yet every expected text names the program by its spec's bare name, so
// the path never reaches the output.
Parsed Parse(Program program, const std::vector<std::string>& options) {
  std::vector<std::string> args{"/usr/bin/" + std::string(TableOf(program).name)};
  args.insert(args.end(), options.begin(), options.end());
  Parsed parsed;
  // Both port sets start from kStart, so a case that names no port can check that the parser
  // leaves them as the ini gave them; board options keep their defaults.
  parsed.ports = kStart;
  parsed.send.ports = kStart;
  std::ostringstream out, err;
  // Only the named program's parser runs; the other structs keep their seeded values.
  switch (program) {
    case Program::kWindow:
      parsed.status = ParseWindowCommandLine(args, parsed.ports, out, err);
      break;
    case Program::kSend:
      parsed.status = ParseSendCommandLine(args, parsed.send, out, err);
      break;
    case Program::kBoard:
      parsed.status = ParseBoardCommandLine(args, parsed.board, out, err);
      break;
  }
  parsed.out = out.str();
  parsed.err = err.str();
  return parsed;
}

// Each argument gets a leading space, so {"a.txt", "b.txt"} gives " a.txt b.txt", which reads
// after the program name in a failure message.
std::string Joined(const std::vector<std::string>& args) {
  std::string joined;
  for (const std::string& arg : args) joined += " " + arg;
  return joined;
}

constexpr Program kPrograms[] = {Program::kWindow, Program::kSend, Program::kBoard};

TEST(CommandLineTest, HelpListsEveryOptionAndThePortsItStartsFrom) {
  // Default-built names, the system's own, which unlike kStart's must not show in korvane-board's
  // help.
  const PortNames system;
  for (const Program program : kPrograms) {
    const ProgramSpec& table = TableOf(program);
    for (const char* help : {"--help", "-h"}) {
      const Parsed parsed = Parse(program, {help});
      EXPECT_EQ(parsed.status, 0);
      EXPECT_EQ(parsed.err, "");
      const std::string& out = parsed.out;
      // rfind(text, 0) == 0 is a prefix test: the help must begin with the usage line.
      EXPECT_EQ(out.rfind("用法：" + std::string(table.name) + " [", 0), 0u) << out;
      EXPECT_NE(out.find(table.about), std::string::npos) << out;
      std::vector<std::string> names{"--help", "--version"};
      for (const OptionSpec& option : table.options) names.emplace_back(option.name);
      for (const std::string& name : names) {
        // Each option must start an indented line and be followed by a space, so "--com1" inside
        // "[--com1" on the usage line or inside a longer name does not count.
        EXPECT_NE(out.find("\n  " + name + " "), std::string::npos) << name << "\n" << out;
      }
      const bool ports = program != Program::kBoard;
      // The window's and korvane-send's help name both the ini's ports and the system's;
      // korvane-board's names neither.
      for (const std::string& name : {kStart.com1, kStart.com2, system.com1, system.com2}) {
        EXPECT_EQ(out.find(name) != std::string::npos, ports) << name << "\n" << out;
      }
    }
  }
  // These checks name --quiet outright, unlike the table loop above, so a --quiet dropped from a
  // spec's table is still caught.
  EXPECT_NE(Parse(Program::kSend, {"--help"}).out.find("  --quiet "), std::string::npos);
  EXPECT_NE(Parse(Program::kBoard, {"--help"}).out.find("  --quiet "), std::string::npos);
}

// One expected usage line serves twice: as the start of --help output, and after a newline inside
// the --bogus error. The window's line has [--menu] only off Windows.
TEST(CommandLineTest, UsageLinesNameEveryOption) {
  const std::pair<Program, std::string> cases[] = {
#ifdef _WIN32
      {Program::kWindow, "用法：korvane [--com1 DEVICE] [--com2 DEVICE]\n"},
#else
      {Program::kWindow, "用法：korvane [--com1 DEVICE] [--com2 DEVICE] [--menu]\n"},
#endif
      {Program::kSend,
       "用法：korvane-send [--com1 DEVICE] [--com2 DEVICE] [--quiet] [--text TEXT | FILE]\n"},
      {Program::kBoard,
       "用法：korvane-board [--link PATH] [--baud N] [--gap MS] [--frames N] [--png FILE] [--dump "
       "FILE] "
       "[--quiet]\n"},
  };
  for (const auto& [program, usage] : cases) {
    EXPECT_EQ(Parse(program, {"--help"}).out.rfind(usage, 0), 0u) << usage;
    EXPECT_NE(Parse(program, {"--bogus"}).err.find("\n" + usage), std::string::npos) << usage;
  }
}

// The desktop menu's flag is found as the reader takes the arguments.
TEST(CommandLineTest, StartedFromMenuAsTheReaderReadsIt) {
  // "--com1 --menu" is false because --menu is taken as the device's name, and after "--" it is no
  // option at all.
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{}, false},
      {{"--menu"}, true},
      {{"--com1", "/dev/ttyUSB0", "--menu", "--help"}, true},
      {{"--com1=/dev/ttyUSB0", "--menu"}, true},
      {{"--com1", "--menu"}, false},  // the device's name
      {{"--", "--menu"}, false},
      {{"--menu=yes"}, false},
  };
  for (const auto& [args, menu] : cases) {
    std::vector<std::string> argv{"korvane"};
    argv.insert(argv.end(), args.begin(), args.end());
    SCOPED_TRACE(testing::PrintToString(args));
#ifdef _WIN32
    // The cast keeps the binding used, since the Windows check does not read it.
    static_cast<void>(menu);
    EXPECT_FALSE(StartedFromMenu(argv));  // Windows has no such folder to go to
#else
    EXPECT_EQ(StartedFromMenu(argv), menu);
#endif
  }
}

TEST(CommandLineTest, VersionIsTheProgramAndItsVersion) {
  for (const Program program : kPrograms) {
    const Parsed parsed = Parse(program, {"--version"});
    EXPECT_EQ(parsed.status, 0);
    // KORVANE_VERSION joins the " " literal by string-literal concatenation, so the line is
    // "<name> <version>\n" and nothing more.
    EXPECT_EQ(parsed.out, std::string(TableOf(program).name) + " " KORVANE_VERSION "\n");
    EXPECT_EQ(parsed.err, "");
  }
  // The first of --help and --version answers; what follows is not read.
  EXPECT_EQ(Parse(Program::kSend, {"--version", "--bogus"}).status, 0);
  // --bogus comes first and ends the reading with status 2 before --version is reached.
  EXPECT_EQ(Parse(Program::kSend, {"--bogus", "--version"}).status, 2);
}

struct UsageErrorCase {
  Program program;
  std::vector<std::string> args;
  std::string problem;  // the error's first line, after "<program>："
};

TEST(CommandLineTest, UsageErrorsAreChineseOnStandardErrorWithStatusTwo) {
  // Shared by the three cases that give both --text and FILE, or --text twice.
  const std::string kOnce = "--text 和 FILE 只能给出其一，且只能给一次";
  // The number cases show the ranges: --baud takes 0 to 4000000 and --frames 1 to 1000000000.
  // Signs, blanks, letters, an empty value and a 20-digit value too big to convert all get the
  // same range message.
  const UsageErrorCase cases[] = {
      {Program::kWindow, {"--com2"}, "选项 --com2 需要一个值"},
      {Program::kWindow, {"--com3", "x"}, "未知选项 --com3"},
      {Program::kWindow, {"--com1=/dev/ttyUSB0", "leddata.txt"}, "多余的参数“leddata.txt”"},
      {Program::kWindow, {"--version=2"}, "选项 --version 不带值"},
      {Program::kSend, {"--text"}, "选项 --text 需要一个值"},
      {Program::kSend, {"--com1", "/dev/null", "--com2"}, "选项 --com2 需要一个值"},
      {Program::kSend, {"--bogus"}, "未知选项 --bogus"},
      {Program::kSend, {"--bogus=1"}, "未知选项 --bogus"},
      {Program::kSend, {"a.txt", "b.txt"}, "多余的参数“b.txt”"},
      {Program::kSend, {"--text", "x", "a.txt"}, kOnce},
      {Program::kSend, {"a.txt", "--text=x"}, kOnce},
      {Program::kSend, {"--text", "x", "--text", "y"}, kOnce},
      {Program::kSend, {"--quiet=yes"}, "选项 --quiet 不带值"},
      {Program::kSend,
       {"--com2", "rfc2217:board:99999"},
       std::string("选项 --com2 的值“rfc2217:board:99999”不是正确的网络串口名：") +
           msg::kNetworkNameForm},
      {Program::kWindow,
       {"--com1=tcp::4001"},
       std::string("选项 --com1 的值“tcp::4001”不是正确的网络串口名：") + msg::kNetworkNameForm},
      {Program::kSend, {"--com2", "a,,b"}, msg::EmptyGroupLineOption("--com2", "a,,b")},
      {Program::kWindow, {"--com1=COM5,"}, msg::EmptyGroupLineOption("--com1", "COM5,")},
      {Program::kSend, {"--com1", " , "}, msg::EmptyGroupLineOption("--com1", " , ")},
      {Program::kBoard, {"--com2", "x"}, "未知选项 --com2"},
      {Program::kBoard, {"--frames"}, "选项 --frames 需要一个值"},
      {Program::kBoard, {"board-tty"}, "多余的参数“board-tty”"},
      {Program::kBoard, {"--link", ""}, "选项 --link 的值不能为空"},
      {Program::kBoard, {"--baud", "-1"}, "选项 --baud 的值“-1”不是0到4000000之间的整数"},
      {Program::kBoard, {"--baud=4000001"}, "选项 --baud 的值“4000001”不是0到4000000之间的整数"},
      {Program::kBoard, {"--baud", "96OO"}, "选项 --baud 的值“96OO”不是0到4000000之间的整数"},
      {Program::kBoard, {"--baud", ""}, "选项 --baud 的值“”不是0到4000000之间的整数"},
      {Program::kBoard,
       {"--baud", "99999999999999999999"},
       "选项 --baud 的值“99999999999999999999”不是0到4000000之间的整数"},
      {Program::kBoard, {"--frames", "0"}, "选项 --frames 的值“0”不是1到1000000000之间的整数"},
      {Program::kBoard,
       {"--frames", "1000000001"},
       "选项 --frames 的值“1000000001”不是1到1000000000之间的整数"},
      {Program::kBoard, {"--frames", " 5"}, "选项 --frames 的值“ 5”不是1到1000000000之间的整数"},
      {Program::kBoard, {"--frames", "+5"}, "选项 --frames 的值“+5”不是1到1000000000之间的整数"},
  };
  for (const UsageErrorCase& c : cases) {
    const std::string name(TableOf(c.program).name);
    const Parsed parsed = Parse(c.program, c.args);
    EXPECT_EQ(parsed.status, 2) << name << Joined(c.args);
    EXPECT_EQ(parsed.out, "") << name << Joined(c.args);
    // The error begins "<name>：<problem>", then the usage line on the next line.
    const std::string first = name + "：" + c.problem + "\n用法：" + name + " [";
    EXPECT_EQ(parsed.err.rfind(first, 0), 0u) << parsed.err;
    // The last line points to --help.
    const std::string last = "\n详见 " + name + " --help\n";
    // The min keeps substr in range, so an err shorter than `last` (empty, say) fails the
    // comparison instead of throwing.
    EXPECT_EQ(parsed.err.substr(parsed.err.size() - std::min(parsed.err.size(), last.size())), last)
        << parsed.err;
  }
}

// What a program finds wrong beyond the reader (korvane-board: two options on
// one file) reads as the reader's own errors do.
TEST(CommandLineTest, AProgramsOwnUsageErrorReadsAlike) {
  std::ostringstream err;
  // Same status and the same three lines as a reader error: the problem, the usage line, and the
  // pointer to --help.
  EXPECT_EQ(UsageError(kBoardProgram, "两个文件", err), 2);
  EXPECT_EQ(err.str(),
            "korvane-board：两个文件\n"
            "用法：korvane-board [--link PATH] [--baud N] [--gap MS] [--frames N] [--png FILE] "
            "[--dump FILE] "
            "[--quiet]\n"
            "详见 korvane-board --help\n");
}

TEST(CommandLineTest, PortOptionsGoOverWhatTheConsoleStartsFrom) {
  // A later option wins (COM5, then COM6 gives COM6). "--com1=" sets an empty name, and
  // "--help=no" after --com2 is its value, not a request for help.
  const std::pair<std::vector<std::string>, PortNames> cases[] = {
      {{}, kStart},
      {{"--com1", "/dev/pts/7"}, {"/dev/pts/7", "ini-com2"}},
      {{"--com2=/tmp/board", "--com1", "-"}, {"-", "/tmp/board"}},
      {{"--com2", "COM5", "--com2", "COM6"}, {"ini-com1", "COM6"}},
      {{"--com1=", "--com2", "--help=no"}, {"", "--help=no"}},
      {{"--com1", "端口一"}, {"端口一", "ini-com2"}},
  };
  // The window and korvane-send share these port rules, so one table checks both.
  for (const auto& [args, ports] : cases) {
    const Parsed window = Parse(Program::kWindow, args);
    EXPECT_EQ(window.status, std::nullopt) << window.err;
    EXPECT_EQ(window.ports, ports) << Joined(args);
    const Parsed send = Parse(Program::kSend, args);
    EXPECT_EQ(send.status, std::nullopt) << send.err;
    EXPECT_EQ(send.send.ports, ports) << Joined(args);
    EXPECT_EQ(window.out + window.err + send.out + send.err, "");
  }
}

// Text and file are both empty when neither is given.
TEST(CommandLineTest, SendTakesATextOrAFile) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> text;
    std::optional<std::string> file;
    bool quiet;
  };
  // A --text value starting with "-" is taken as is. "--text=a=b" splits at the first "=", a lone
  // "-" is a file name, and after "--" even "--text" is a file.
  const Case cases[] = {
      {{}, std::nullopt, std::nullopt, false},
      {{"--quiet"}, std::nullopt, std::nullopt, true},
      {{"message.txt", "--quiet"}, std::nullopt, "message.txt", true},
      {{"--text", "-欢迎\\n光临"}, "-欢迎\\n光临", std::nullopt, false},
      {{"--text="}, "", std::nullopt, false},
      {{"--text=a=b"}, "a=b", std::nullopt, false},
      {{"-"}, std::nullopt, "-", false},
      {{"--", "--text"}, std::nullopt, "--text", false},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(Program::kSend, c.args);
    EXPECT_EQ(parsed.status, std::nullopt) << parsed.err;
    EXPECT_EQ(parsed.send.text, c.text) << Joined(c.args);
    EXPECT_EQ(parsed.send.file, c.file) << Joined(c.args);
    EXPECT_EQ(parsed.send.quiet, c.quiet) << Joined(c.args);
    // No send option touches the ports.
    EXPECT_EQ(parsed.send.ports, kStart);
  }
}

// Field order in the expected values is link, png, dump, baud, frames, quiet, and then gap when
// given.
TEST(CommandLineTest, BoardTakesItsFilesAndNumbersInRange) {
  const BoardOptions defaults;
  struct Case {
    std::vector<std::string> args;
    BoardOptions expected;
  };
  // The third case shows both upper bounds accepted and an empty --png kept as empty. The fourth
  // shows the last --link wins, with the default baud of 9600 and frames 0 left as they were.
  const Case cases[] = {
      {{}, defaults},
      {{"--link", "tty", "--png=p.png", "--dump", "d", "--quiet", "--baud", "0", "--frames", "1"},
       {"tty", "p.png", "d", 0, 1, true}},
      {{"--baud=4000000", "--frames", "1000000000", "--png", ""},
       {"./board-tty", "", "", BOARD_MAX_BAUD, BOARD_MAX_FRAMES, false}},
      {{"--link", "a", "--link", "b"}, {"b", "", "", 9600, 0, false}},
      {{"--gap", "20"}, {"./board-tty", "", "", 9600, 0, false, 20}},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(Program::kBoard, c.args);
    EXPECT_EQ(parsed.status, std::nullopt) << parsed.err;
    EXPECT_TRUE(parsed.board == c.expected) << Joined(c.args);
    EXPECT_EQ(parsed.out + parsed.err, "");
  }
}

}  // namespace
}  // namespace korvane
