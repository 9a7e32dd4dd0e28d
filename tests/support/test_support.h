// Fixtures shared by the tests: nothing here knows the console.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/serial_line.h"
#include "render/board_image.h"

namespace korvane::test {

// A temporary folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A pseudo-terminal pair: the console writes to the slave by its path, and the
// test reads what arrived at the master.
class Pty {
 public:
  Pty();
  ~Pty();
  const std::string& slave_path() const { return slave_path_; }
  // Reads until `count` bytes came or the line was idle for `idle_ms`.
  std::vector<std::uint8_t> Read(std::size_t count, int idle_ms = 2000);
  void CloseMaster();
  int master() const { return master_; }
  int slave() const { return slave_; }

 private:
  int master_ = -1;
  int slave_ = -1;  // kept open so that the pty lives between the console's opens
  std::string slave_path_;
};

// A font whose byte at offset i is (i * 7 + i / 251) & 0xFF, so that any
// misplaced glyph byte shows; heap-allocated, as the buffers are large.
std::unique_ptr<FontBuffer> SyntheticFont();
std::uint8_t SyntheticFontByte(std::size_t offset);

// Writes `bytes` to `path`.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

// The expected frame for a text of n bytes over `image`.
std::vector<std::uint8_t> ExpectedFrame(const ImageBuffer& image, int n);

// Runs a program (argv[0] a path) with its output captured; returns the exit status.
struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& cwd);

// An in-memory serial line that can fail where a test says.
// What a MemoryLine is wired to. The test keeps it while the console owns
// the line.
struct MemoryWiring {
  std::set<std::string> devices;  // the device names that open
  std::set<std::string> read_settings_fails;
  std::set<std::string> write_settings_fails;
  long fail_at_byte = -1;  // the write of byte `written.size() == fail_at_byte` fails; -1 never

  std::string open;                   // the device open now; empty when none
  std::vector<std::string> opened;    // every device opened, in order
  bool configured = false;            // the open device's settings were written
  std::vector<std::uint8_t> written;  // every byte written, on any device
};

class MemoryLine : public SerialLine {
 public:
  explicit MemoryLine(std::shared_ptr<MemoryWiring> wiring) : wiring_(std::move(wiring)) {}
  std::optional<SystemError> Open(const std::string& device) override;
  void Close() override;
  bool IsOpen() const override { return !wiring_->open.empty(); }
  std::optional<SystemError> ReadSettings() override;
  std::optional<SystemError> WriteSettings() override;
  std::optional<SystemError> WriteByte(std::uint8_t byte) override;

 private:
  std::shared_ptr<MemoryWiring> wiring_;
};

// The system error a MemoryLine gives for a failure on `device`.
SystemError MemoryLineError(ErrorKind kind, const std::string& device);

}  // namespace korvane::test
