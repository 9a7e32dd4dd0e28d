// The port settings, korvane.ini in the current folder beside leddata.txt:
// which device each of the console's port names opens, kept between runs.
//
//   [Ports]
//   Com1=COM5
//   Com2=/dev/ttyUSB0
//
// Reading never complains: each name the file does not give properly (the
// file missing, unreadable or larger than PORT_SETTINGS_LIMIT, a folder in its
// place; the key missing; its value empty, holding a control character or a
// malformed network name)
// keeps the system's default, so that without the file the console is as it always was.
// Sections and keys are found whatever their case, blanks around keys and
// values do not count, lines starting with ';' or '#' are comments, and of a
// key given twice the first counts, as Windows' own INI reader has it.
//
// Writing replaces the file whole or leaves it as it was (ReplaceFile), like
// leddata.txt. Only the Com1 and Com2 lines of [Ports] are rewritten; every
// other line, other sections and keys a later console may add included, stays
// byte for byte, and the file's own line ends are kept (13 10, as in
// leddata.txt, for a new file).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system_error.h"
#include "store/port_names.h"

namespace korvane {

inline constexpr const char* PORT_SETTINGS_FILE = "korvane.ini";
// A larger file is no port settings file of ours: it is neither read nor
// rewritten.
inline constexpr std::size_t PORT_SETTINGS_LIMIT = 64 * 1024;

// `ports` with each name that the settings file at `path` gives properly in
// its place. What the programs start from, before their --com1 and --com2.
PortNames ReadPortSettings(const std::string& path, PortNames ports = {});

enum class PortNameProblem {
  kNone,
  kEmpty,
  kControlCharacter,
  kMalformedNetworkName,  // tcp: or rfc2217: without a host and port (platform/network_name.h)
};

// `name` without the blanks (spaces and tabs) around it, as the settings keep it.
std::string TrimmedPortName(std::string_view name);
// What keeps the trimmed `name` from being a port name of the settings; a
// group with an empty line name ("COM5,,COM6", "COM5,") counts as empty.
PortNameProblem CheckPortName(std::string_view name);

// Writes `ports` (both names trimmed, with no PortNameProblem) into the
// settings file at `path`, creating it when it is missing. Returns the cause
// of a failure; then the file is as it was. A file that cannot be read, is
// larger than PORT_SETTINGS_LIMIT (a refusal of kind kOther, in our words) or
// is marked read-only is not rewritten: what it holds would be lost.
std::optional<SystemError> WritePortSettings(const std::string& path, const PortNames& ports);

}  // namespace korvane
