/*
 * Parses the window program's arguments. It returns an exit status when the program should end, 0
 * after help or version and 2 on a bad argument, and nullopt to go on, with `ports` changed by any
 * port options.
 */
#include "core/window_command_line.h"

namespace korvane {

namespace {

constexpr const char* kUsage =
    "usage: korvane [--com1 DEVICE] [--com2 DEVICE]\n"
    "The LED display board console. Opens COM2, else COM1, loads the font\n"
    "hg16d.dat and the saved message leddata.txt from the current folder.\n";

}  // namespace

std::optional<int> ParseWindowCommandLine(const std::vector<std::string>& args, PortNames& ports,
                                          std::ostream& out, std::ostream& err) {
  // TakePortOption wants argv-style pointers; they point into `args`, which outlives the loop.
  std::vector<char*> argv;
  argv.reserve(args.size());
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  const int argc = static_cast<int>(argv.size());
  // Help shows the defaults as they were before any option on this line changed them.
  const PortNames start = ports;
  for (int i = 1; i < argc;) {
    const std::string& arg = args[static_cast<std::size_t>(i)];
    if (arg == "--help" || arg == "-h") {
      out << kUsage << PortOptionsUsage(start) << "  --version      print the version\n";
      return 0;
    }
    if (arg == "--version") {
      out << "korvane " KORVANE_VERSION "\n";
      return 0;
    }
    switch (TakePortOption(argc, argv.data(), i, ports)) {
      case PortOption::kTaken:
        // TakePortOption has already moved `i` past the option and its value.
        continue;
      case PortOption::kMissingValue:
        err << "korvane: " << arg << " needs a DEVICE\n" << kUsage;
        return 2;
      case PortOption::kNotPortOption:
        err << "korvane: unexpected argument '" << arg << "'\n" << kUsage;
        return 2;
    }
  }
  return std::nullopt;
}

}  // namespace korvane
