#include "store/port_settings.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/files.h"
#include "platform/network_name.h"
#include "text/messages.h"

namespace korvane {

namespace {

constexpr std::string_view kSection = "Ports";
constexpr std::string_view kCom1 = "Com1";
constexpr std::string_view kCom2 = "Com2";
// Notepad begins a file it saves as UTF-8 with one.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameWord(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

// One line of the file as it stands, without its line feed; a 13 before the
// line feed stays part of it, so that a kept line is written back unchanged.
struct Line {
  std::string_view raw;
  std::string_view text;  // without the 13, the byte order mark and the blanks around it
};

std::vector<Line> Lines(std::string_view file) {
  std::vector<Line> lines;
  while (!file.empty()) {
    const std::size_t end = std::min(file.find('\n'), file.size());
    Line line{file.substr(0, end), file.substr(0, end)};
    if (lines.empty() && line.text.starts_with(kByteOrderMark)) {
      line.text.remove_prefix(kByteOrderMark.size());
    }
    if (line.text.ends_with('\r')) line.text.remove_suffix(1);
    line.text = Trimmed(line.text);
    lines.push_back(line);
    file.remove_prefix(std::min(end + 1, file.size()));
  }
  return lines;
}

// What a line is to the settings.
struct Entry {
  enum Kind { kOther, kSection, kKey } kind = kOther;
  std::string_view name;   // the section's or the key's
  std::string_view value;  // the key's
};

Entry Parse(std::string_view text) {
  if (text.empty() || text.front() == ';' || text.front() == '#') return {};
  if (text.front() == '[') {
    // A damaged header opens a section of no name, so that what follows it is
    // never taken for ports.
    if (text.back() != ']') return {Entry::kSection, {}, {}};
    return {Entry::kSection, Trimmed(text.substr(1, text.size() - 2)), {}};
  }
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return {};
  std::string_view value = Trimmed(text.substr(equals + 1));
  // Quotes around a value, as Windows' own INI reader takes them off.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  return {Entry::kKey, Trimmed(text.substr(0, equals)), value};
}

// The key of [Ports] that `line` gives, if any: 1 for Com1, 2 for Com2.
int PortKey(const Entry& entry) {
  if (entry.kind != Entry::kKey) return 0;
  if (SameWord(entry.name, kCom1)) return 1;
  if (SameWord(entry.name, kCom2)) return 2;
  return 0;
}

// Calls `each(line index, entry, in_ports)` for every line of `lines`.
template <typename Each>
void Walk(const std::vector<Line>& lines, Each each) {
  bool in_ports = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Entry entry = Parse(lines[i].text);
    if (entry.kind == Entry::kSection) in_ports = SameWord(entry.name, kSection);
    each(i, entry, in_ports);
  }
}

}  // namespace

std::string TrimmedPortName(std::string_view name) { return std::string(Trimmed(name)); }

std::vector<std::string> GroupLineNames(std::string_view name) {
  std::vector<std::string> lines;
  for (;;) {
    const std::size_t comma = name.find(',');
    lines.emplace_back(Trimmed(name.substr(0, comma)));
    if (comma == std::string_view::npos) return lines;
    name.remove_prefix(comma + 1);
  }
}

PortNameProblem CheckPortName(std::string_view name) {
  const std::vector<std::string> lines = GroupLineNames(name);
  if (std::any_of(lines.begin(), lines.end(),
                  [](const std::string& line) { return line.empty(); })) {
    return PortNameProblem::kEmpty;
  }
  // Tabs around a group's line names are blanks, not part of a name.
  const bool control = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return std::any_of(line.begin(), line.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
  });
  if (control) return PortNameProblem::kControlCharacter;
  const bool malformed = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return IsNetworkName(line) && !ParseNetworkName(line);
  });
  return malformed ? PortNameProblem::kMalformedNetworkName : PortNameProblem::kNone;
}

PortNames ReadPortSettings(const std::string& path, PortNames ports) {
  const FileStart file = ReadFileStart(path, PORT_SETTINGS_LIMIT + 1);
  if (file.status != FileReadStatus::kRead || file.bytes.size() > PORT_SETTINGS_LIMIT) {
    return ports;
  }
  bool seen[3] = {};
  Walk(Lines(file.bytes), [&](std::size_t, const Entry& entry, bool in_ports) {
    const int key = in_ports ? PortKey(entry) : 0;
    if (key == 0 || seen[key]) return;
    seen[key] = true;
    if (CheckPortName(entry.value) != PortNameProblem::kNone) return;
    (key == 1 ? ports.com1 : ports.com2) = std::string(entry.value);
  });
  return ports;
}

std::optional<SystemError> WritePortSettings(const std::string& path, const PortNames& ports) {
  for (const std::string* name : {&ports.com1, &ports.com2}) {
    // A line end in a value would write a line of its own.
    if (CheckPortName(*name) != PortNameProblem::kNone || TrimmedPortName(*name) != *name) {
      return Refusal(ErrorKind::kOther, msg::kPortNameUnusable, path);
    }
  }
  const FileStart old = ReadFileStart(path, PORT_SETTINGS_LIMIT + 1);
  if (old.status == FileReadStatus::kReadError) {
    return old.error.value_or(Refusal(Cause::kUnreadable, path));
  }
  // Missing, or no regular file (which ReplaceFile then refuses): nothing to keep.
  const std::string_view kept =
      old.status == FileReadStatus::kRead ? std::string_view(old.bytes) : std::string_view();
  if (kept.size() > PORT_SETTINGS_LIMIT) {
    return Refusal(ErrorKind::kOther, msg::PortSettingsTooLarge(PORT_SETTINGS_LIMIT), path);
  }

  const std::vector<Line> lines = Lines(kept);
  const std::size_t first_feed = kept.find('\n');
  const bool crlf =
      first_feed == std::string_view::npos || (first_feed > 0 && kept[first_feed - 1] == '\r');
  const auto own_line = [&](std::string_view key, const std::string& value) {
    return std::string(key) + "=" + value + (crlf ? "\r" : "");
  };
  const std::string* values[3] = {nullptr, &ports.com1, &ports.com2};
  const std::string_view keys[3] = {{}, kCom1, kCom2};

  // The first of each key is rewritten where it stands and any later one
  // dropped; a key the file lacks goes after the last key of its first
  // [Ports] section, or into a [Ports] section of its own at the end.
  std::vector<std::string> written;
  bool done[3] = {};
  std::optional<std::size_t> ports_end;  // in `written`, after the first [Ports]'s last key
  bool in_first_ports = false;
  Walk(lines, [&](std::size_t i, const Entry& entry, bool in_ports) {
    if (entry.kind == Entry::kSection) in_first_ports = in_ports && !ports_end;
    const int key = in_ports ? PortKey(entry) : 0;
    if (key != 0 && done[key]) return;
    if (key != 0) {
      done[key] = true;
      written.push_back(own_line(keys[key], *values[key]));
    } else {
      written.emplace_back(lines[i].raw);
      // The last line gets the line end it lacked, in the file's own form.
      if (crlf && i + 1 == lines.size() && !kept.ends_with('\n') && !kept.ends_with('\r')) {
        written.back() += '\r';
      }
    }
    if (in_first_ports && entry.kind != Entry::kOther) ports_end = written.size();
  });
  std::vector<std::string> missing;
  for (int key : {1, 2}) {
    if (!done[key]) missing.push_back(own_line(keys[key], *values[key]));
  }
  if (!missing.empty() && ports_end) {
    written.insert(written.begin() + static_cast<long>(*ports_end), missing.begin(), missing.end());
  } else if (!missing.empty()) {
    if (!written.empty() && !lines.back().text.empty()) written.emplace_back(crlf ? "\r" : "");
    written.push_back(std::string("[") + std::string(kSection) + "]" + (crlf ? "\r" : ""));
    written.insert(written.end(), missing.begin(), missing.end());
  }
  std::string bytes;
  for (const std::string& line : written) bytes += line + "\n";

  return ReplaceFile(path, bytes);
}

}  // namespace korvane
