/*
 * Parses the command lines of korvane, korvane-send and korvane-board, each from its own table of
 * option specs, and builds their usage and help text. Read walks the arguments once. It recognises
 * --help and --version for every program and takes a value either after "=" or from the next
 * argument. It allows one operand or the option that stands in for it, and checks port names,
 * recording --com1 and --com2 in the caller's PortNames as it goes. Each program's parser then
 * turns the recorded options into its settings. A returned status means the program ends with it:
 * 2 for misuse, 0 after help or version.
 */
#include "core/command_line.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <utility>
#include <vector>

#include "store/port_settings.h"
#include "text/messages.h"

namespace korvane {

namespace {

constexpr OptionSpec kCom1{"--com1", "DEVICE", "", 1};
constexpr OptionSpec kCom2{"--com2", "DEVICE", "", 2};

#ifdef _WIN32
constexpr OptionSpec kWindowOptions[] = {kCom1, kCom2};
#else
constexpr OptionSpec kMenu{"--menu", "", msg::kWindowMenuOption};
constexpr OptionSpec kWindowOptions[] = {kCom1, kCom2, kMenu};
#endif

constexpr OptionSpec kSendOptions[] = {
    kCom1,
    kCom2,
    {"--quiet", "", msg::kSendQuietOption},
    {"--text", "TEXT", msg::kSendTextOption, 0, true},
};

constexpr OptionSpec kBoardOptions[] = {
    {"--link", "PATH", msg::kBoardLinkOption}, {"--baud", "N", msg::kBoardBaudOption},
    {"--gap", "MS", msg::kBoardGapOption},     {"--frames", "N", msg::kBoardFramesOption},
    {"--png", "FILE", msg::kBoardPngOption},   {"--dump", "FILE", msg::kBoardDumpOption},
    {"--quiet", "", msg::kBoardQuietOption},
};

// Every program's, after its own.
constexpr OptionSpec kHelp{"--help", "", msg::kHelpOption};
constexpr OptionSpec kVersion{"--version", "", msg::kVersionOption};

// Appended piece by piece: GCC 12 misreads `"literal" + std::string` here as
// an overlapping copy (-Wrestrict).
std::string UsageLine(const ProgramSpec& program) {
  // An option that replaces the operand is shown last, beside the operand. For korvane-send this
  // gives "korvane-send [--com1 DEVICE] [--com2 DEVICE] [--quiet] [--text TEXT | FILE]" after the
  // heading.
  std::string line(msg::kUsageHeading);
  line.append(program.name);
  const OptionSpec* instead = nullptr;
  for (const OptionSpec& option : program.options) {
    if (option.instead_of_operand) {
      instead = &option;
      continue;
    }
    line.append(" [").append(option.name);
    if (!option.value.empty()) line.append(" ").append(option.value);
    line.append("]");
  }
  if (instead) {
    line.append(" [").append(instead->name).append(" ").append(instead->value).append(" | ");
    line.append(program.operand).append("]");
  } else if (!program.operand.empty()) {
    line.append(" [").append(program.operand).append("]");
  }
  return line;
}

std::string Help(const ProgramSpec& program, const PortNames& start) {
  std::vector<const OptionSpec*> options;
  for (const OptionSpec& option : program.options) options.push_back(&option);
  options.push_back(&kHelp);
  options.push_back(&kVersion);
  const auto left = [](const OptionSpec& option) {
    return option.value.empty() ? std::string(option.name)
                                : std::string(option.name) + " " + std::string(option.value);
  };
  // The widest name-and-value sets the column where every help text starts. For korvane-send,
  // "--com1 DEVICE" is 13 characters wide, so texts start at column 17.
  std::size_t width = 0;
  for (const OptionSpec* option : options) width = std::max(width, left(*option).size());
  const std::string indent(2 + width + 2, ' ');

  std::string help = UsageLine(program) + "\n" + std::string(program.about) + "\n";
  const PortNames system;
  for (const OptionSpec* option : options) {
    std::string text(option->help);
    // Port help is built from the names the program starts from and from a default PortNames, not
    // from the table's text.
    if (option->port == 1) text = msg::PortOptionHelp(1, start.com1, system.com1);
    if (option->port == 2) text = msg::PortOptionHelp(2, start.com2, system.com2);
    std::string line = left(*option);
    line.resize(width + 2, ' ');
    help += "  " + line;
    // In a help text of several lines, each further line is indented under the first.
    for (const char c : text) {
      help += c;
      if (c == '\n') help += indent;
    }
    help += "\n";
  }
  return help;
}

// What the reader found, or the status the program ends with.
struct Arguments {
  std::optional<int> status;
  std::vector<std::pair<const OptionSpec*, std::string>> options;  // in order
  std::optional<std::string> operand;
};

Arguments Refuse(const ProgramSpec& program, const std::string& problem, std::ostream& err) {
  return {UsageError(program, problem, err), {}, std::nullopt};
}

const OptionSpec* Find(const ProgramSpec& program, std::string_view name) {
  // -h is the only short form, and it is taken as --help.
  if (name == "-h") name = kHelp.name;
  // --help and --version are looked up first, so a program's own table cannot shadow them.
  for (const OptionSpec* option : {&kHelp, &kVersion}) {
    if (option->name == name) return option;
  }
  for (const OptionSpec& option : program.options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Takes --com1 and --com2 into `ports`, whose names are also what --help
// shows the program starting from.
Arguments Read(const ProgramSpec& program, std::span<const std::string> args, PortNames& ports,
               std::ostream& out, std::ostream& err) {
  // Help shows the ports as they stood before this command line changed them.
  const PortNames start = ports;
  Arguments read;
  const OptionSpec* instead = nullptr;  // given for the operand
  bool options_ended = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Only the first "--" ends the options; a later "--" is taken as an operand.
    if (!options_ended && arg == "--") {
      options_ended = true;
      continue;
    }
    // A lone "-" counts as an operand.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      // Refused cases: a second operand, an operand for a program that takes none, or an operand
      // after the option that replaces it.
      if (program.operand.empty() || read.operand) {
        return Refuse(program, msg::ExtraArgument(arg), err);
      }
      if (instead) {
        return Refuse(program, msg::OptionOrOperandOnce(instead->name, program.operand), err);
      }
      read.operand = arg;
      continue;
    }
    // For a valued option without "=", the next argument is the value even if it starts with "-".
    // For example, "--gap=-5" and "--gap -5" both give "-5".
    const std::size_t equals = arg.find('=');
    const std::string_view name = std::string_view(arg).substr(0, equals);
    const OptionSpec* option = Find(program, name);
    if (!option) return Refuse(program, msg::UnknownOption(name), err);
    std::string value;
    if (option->value.empty()) {
      // A flag written with "=" is refused, even as "--quiet=".
      if (equals != std::string::npos) return Refuse(program, msg::OptionTakesNoValue(name), err);
    } else if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return Refuse(program, msg::OptionNeedsValue(name), err);
    }
    // Help and version stop reading at once, so arguments after them are never checked.
    if (option == &kHelp) {
      out << Help(program, start);
      return {0, {}, std::nullopt};
    }
    if (option == &kVersion) {
      out << program.name << " " KORVANE_VERSION "\n";
      return {0, {}, std::nullopt};
    }
    if (option->instead_of_operand) {
      // The replacing option may appear only once, and never together with an operand, in either
      // order.
      if (instead || read.operand) {
        return Refuse(program, msg::OptionOrOperandOnce(option->name, program.operand), err);
      }
      instead = option;
    }
    if (option->port != 0) {
      // An empty value names no device, as it always did; an empty line of a
      // group is a slip that would be sent a frame under no name.
      const PortNameProblem problem = CheckPortName(value);
      if (problem == PortNameProblem::kEmpty && GroupLineNames(value).size() > 1) {
        return Refuse(program, msg::EmptyGroupLineOption(option->name, value), err);
      }
      if (problem == PortNameProblem::kMalformedNetworkName) {
        return Refuse(program, msg::MalformedNetworkOption(option->name, value), err);
      }
    }
    // A repeated port option leaves the last value in `ports`, while every occurrence is still
    // appended to `options`.
    if (option->port == 1) ports.com1 = value;
    if (option->port == 2) ports.com2 = value;
    read.options.emplace_back(option, std::move(value));
  }
  return read;
}

// korvane-board's numbers, and the ranges it takes them in.
struct NumberOption {
  std::string_view name;
  long min;
  long max;
  long BoardOptions::*field;
};
// --baud is the only number that may be 0.
constexpr NumberOption kBoardNumbers[] = {
    {"--baud", 0, BOARD_MAX_BAUD, &BoardOptions::baud},
    {"--frames", 1, BOARD_MAX_FRAMES, &BoardOptions::frames},
    {"--gap", 1, BOARD_MAX_GAP_MS, &BoardOptions::gap_ms},
};

// `number` is left as it was unless all of `text` is a number in range.
bool ReadNumber(const std::string& text, long min, long max, long& number) {
  const char* const end = text.data() + text.size();
  long read = 0;
  // from_chars takes no leading "+" or space and reports overflow as an error, so such input is
  // refused. For example, "96k" stops at "k", and last != end refuses it.
  const auto [last, error] = std::from_chars(text.data(), end, read);
  if (error != std::errc() || last != end || read < min || read > max) return false;
  number = read;
  return true;
}

}  // namespace

const ProgramSpec kWindowProgram{"korvane", msg::kWindowAbout, "", kWindowOptions};
const ProgramSpec kSendProgram{"korvane-send", msg::kSendAbout, "FILE", kSendOptions};
const ProgramSpec kBoardProgram{"korvane-board", msg::kBoardAbout, "", kBoardOptions};

// Returns 2 so that callers can end with it as the misuse status.
int UsageError(const ProgramSpec& program, std::string_view problem, std::ostream& err) {
  err << program.name << "：" << problem << "\n"
      << UsageLine(program) << "\n"
      << msg::MoreHelp(program.name) << "\n";
  return 2;
}

std::optional<int> ParseWindowCommandLine(std::span<const std::string> args, PortNames& ports,
                                          std::ostream& out, std::ostream& err) {
  // Only the status is passed on; --menu is read separately by StartedFromMenu.
  return Read(kWindowProgram, args, ports, out, err).status;
}

bool StartedFromMenu(std::span<const std::string> args) {
#ifdef _WIN32
  static_cast<void>(args);
  return false;
#else
  // As Read takes them, up to --help too, which then shows the menu's folder.
  for (std::size_t i = 1; i < args.size() && args[i] != "--"; ++i) {
    if (args[i] == kMenu.name) return true;
    const OptionSpec* option = Find(kWindowProgram, args[i]);
    if (option && !option->value.empty()) ++i;  // its value, whatever it reads like
  }
  return false;
#endif
}

std::optional<int> ParseSendCommandLine(std::span<const std::string> args, SendOptions& options,
                                        std::ostream& out, std::ostream& err) {
  Arguments read = Read(kSendProgram, args, options.ports, out, err);
  if (read.status) return read.status;
  for (auto& [option, value] : read.options) {
    // A repeated --text keeps its last value.
    if (option->name == "--quiet") options.quiet = true;
    if (option->name == "--text") options.text = std::move(value);
  }
  options.file = std::move(read.operand);
  return std::nullopt;
}

std::optional<int> ParseBoardCommandLine(std::span<const std::string> args, BoardOptions& options,
                                         std::ostream& out, std::ostream& err) {
  // korvane-board has no port options, so the names Read would fill are discarded.
  PortNames no_ports;
  Arguments read = Read(kBoardProgram, args, no_ports, out, err);
  if (read.status) return read.status;
  for (auto& [option, value] : read.options) {
    const std::string_view name = option->name;
    if (name == "--link") {
      // Only --link is refused when empty; an empty --png or --dump passes through as empty.
      if (value.empty()) return UsageError(kBoardProgram, msg::EmptyOptionValue(name), err);
      options.link = std::move(value);
    } else if (name == "--png") {
      options.png = std::move(value);
    } else if (name == "--dump") {
      options.dump = std::move(value);
    } else if (name == "--quiet") {
      options.quiet = true;
    } else {
      // Only --baud, --gap and --frames reach this point, and each is listed in kBoardNumbers, so
      // find_if always finds a match.
      const NumberOption& number =
          *std::find_if(std::begin(kBoardNumbers), std::end(kBoardNumbers),
                        [&](const NumberOption& candidate) { return candidate.name == name; });
      // Writes through the member pointer. For example, "--gap 250" sets options.gap_ms when 250
      // lies between 1 and BOARD_MAX_GAP_MS.
      if (!ReadNumber(value, number.min, number.max, options.*number.field)) {
        return UsageError(kBoardProgram, msg::NumberOutOfRange(name, value, number.min, number.max),
                          err);
      }
    }
  }
  return std::nullopt;
}

}  // namespace korvane
