// Fixtures shared by the tests: nothing here knows the console.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "link/board_link.h"
#include "platform/serial_line.h"
#include "render/board_image.h"

namespace korvane::test {

// A path in a temporary folder, which also reads as the std::string the
// console takes: UTF-8, as the platform seam holds paths, also on Windows,
// where a path's own string is in the ANSI code page.
class TempPath : public std::filesystem::path {
 public:
  explicit TempPath(std::filesystem::path path) : std::filesystem::path(std::move(path)) {}
  operator std::string() const;
  TempPath operator/(const std::filesystem::path& name) const {
    return TempPath(static_cast<const std::filesystem::path&>(*this) / name);
  }
};

// A temporary folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  TempPath operator/(const std::string& name) const { return TempPath(path_ / name); }

 private:
  std::filesystem::path path_;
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

// An in-memory serial line that can fail where a test says, with a driver
// queue that holds what it took until the test lets it onto the line.
struct MemoryWiring {
  std::set<std::string> devices;  // the device names that open
  std::set<std::string> read_settings_fails;
  std::set<std::string> write_settings_fails;
  long fail_at_byte = -1;  // the offer of byte `written.size() == fail_at_byte` fails; -1 never
  // The driver's room: bytes beyond it are refused until the queue moves.
  std::size_t queue_room = SIZE_MAX;
  bool queue_moves = true;  // false: what the driver took stays queued until MoveQueue
  // Called on the writer's thread after each byte taken, with the count so far.
  std::function<void(std::size_t taken)> on_byte;

  std::string open;                   // the device open now; empty when none
  std::vector<std::string> opened;    // every device opened, in order
  bool configured = false;            // the open device's settings were written
  std::vector<std::uint8_t> written;  // every byte taken, on any device
  // Of those, still held by the driver. A test may set it before an open, for
  // what an earlier process left there: the open throws it away.
  std::size_t queued = 0;
  std::size_t discarded = 0;  // bytes thrown away from the queue, at an open too
  // False: the line reports no queue, as a pseudo-terminal's does not.
  bool tells_queue = true;

  // Puts up to `count` queued bytes on the line.
  void MoveQueue(std::size_t count);
  // From now on the driver takes every byte and puts it on the line at once.
  void Release();
  std::mutex mutex;  // the writer's thread and the test share all of the above
};

class MemoryLine : public SerialLine {
 public:
  explicit MemoryLine(std::shared_ptr<MemoryWiring> wiring) : wiring_(std::move(wiring)) {}
  std::optional<SystemError> Open(const std::string& device) override;
  void Close() override;
  bool IsOpen() const override;
  std::optional<SystemError> ReadSettings() override;
  std::optional<SystemError> WriteSettings() override;
  Offer OfferByte(std::uint8_t byte) override;
  std::optional<SystemError> WaitForRoom(std::chrono::milliseconds timeout) override;
  std::size_t QueuedBytes() override;
  bool TellsQueue() const override;
  std::optional<SystemError> DiscardQueued() override;

 private:
  std::shared_ptr<MemoryWiring> wiring_;
};

// Links over MemoryLines on `wiring`, whatever the board's name.
LinkMaker MemoryLinks(std::shared_ptr<MemoryWiring> wiring);

// The system error a MemoryLine gives for a failure on `device`.
SystemError MemoryLineError(ErrorKind kind, const std::string& device);

// What the operator reads of `subject` failing: our words for its `cause`,
// then the system's for `error` (an errno value) in brackets.
std::string Said(const std::string& subject, const char* cause, int error);

}  // namespace korvane::test

// Pseudo-terminals and programs run as children: Linux only.
#ifndef _WIN32
#include "posix_test_support.h"
#endif
