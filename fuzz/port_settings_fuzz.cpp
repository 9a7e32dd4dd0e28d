// Any bytes as korvane.ini: each name read is the default or a port name
// without a problem, trimmed; names written are the names read back, writing
// them again leaves the file byte for byte, and a file too large is never
// rewritten.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "scratch_folder.h"
#include "store/port_settings.h"

namespace {

namespace fs = std::filesystem;
using korvane::PortNameProblem;
using korvane::PortNames;

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void CheckName(const std::string& name, const std::string& fallback) {
  if (name == fallback) return;
  Check(korvane::CheckPortName(name) == PortNameProblem::kNone);
  Check(korvane::TrimmedPortName(name) == name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const korvane::fuzz::ScratchFolder folder;
  const fs::path file = folder.path / korvane::PORT_SETTINGS_FILE;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

  const PortNames defaults{"default-1", "default-2"};
  const PortNames read = korvane::ReadPortSettings(file.string(), defaults);
  CheckName(read.com1, defaults.com1);
  CheckName(read.com2, defaults.com2);

  const PortNames swapped{read.com2, read.com1};
  const auto error = korvane::WritePortSettings(file.string(), swapped);
  if (size > korvane::PORT_SETTINGS_LIMIT) {
    Check(error.has_value() && FileBytes(file) == bytes);
    return 0;
  }
  Check(!error);
  Check(korvane::ReadPortSettings(file.string(), defaults) == swapped);
  const std::string written = FileBytes(file);
  Check(!korvane::WritePortSettings(file.string(), swapped));
  Check(FileBytes(file) == written);
  Check(!korvane::WritePortSettings(file.string(), read));
  Check(korvane::ReadPortSettings(file.string(), defaults) == read);
  return 0;
}
