// Any text as a port name: a group's line names, each trimmed, one more than
// its commas; a network name that parses is one, and its host and port
// written out again parse to the same; what CheckPortName says of the name
// is what its line names hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/network_name.h"
#include "store/port_names.h"
#include "store/port_settings.h"

namespace {

using korvane::PortNameProblem;

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

bool Control(const std::string& name) {
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

bool Malformed(const std::string& name) {
  return korvane::IsNetworkName(name) && !korvane::ParseNetworkName(name);
}

void CheckNetworkName(std::string_view text) {
  const auto name = korvane::ParseNetworkName(text);
  if (!name) return;
  Check(korvane::IsNetworkName(text));
  Check(!name->host.empty() && name->port != 0);
  const bool v6 = name->host.find(':') != std::string::npos;
  const std::string again =
      std::string(name->scheme == korvane::NetworkScheme::kRfc2217 ? "rfc2217:" : "tcp:") +
      (v6 ? "[" + name->host + "]" : name->host) + ":" + std::to_string(name->port);
  const auto reparsed = korvane::ParseNetworkName(again);
  Check(reparsed && *reparsed == *name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckNetworkName(text);

  const std::vector<std::string> lines = korvane::GroupLineNames(text);
  Check(lines.size() == static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1);
  for (const std::string& line : lines) {
    Check(line.empty() || (!Blank(line.front()) && !Blank(line.back())));
    Check(korvane::TrimmedPortName(line) == line);
    CheckNetworkName(line);
  }

  const PortNameProblem problem = korvane::CheckPortName(text);
  const auto any = [&](bool (*holds)(const std::string&)) {
    return std::any_of(lines.begin(), lines.end(), holds);
  };
  const bool empty = any([](const std::string& line) { return line.empty(); });
  if (empty) {
    Check(problem == PortNameProblem::kEmpty);
  } else if (any(Control)) {
    Check(problem == PortNameProblem::kControlCharacter);
  } else if (any(Malformed)) {
    Check(problem == PortNameProblem::kMalformedNetworkName);
  } else {
    Check(problem == PortNameProblem::kNone);
  }
  return 0;
}
