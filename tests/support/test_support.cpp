/*
 * Implements the fixtures shared by the tests: temporary folders under names retried until one is
 * free, a synthetic font, whole-file reads and writes, expected frames, and an in-memory serial
 * line. Every MemoryLine made by MemoryLinks points at one shared MemoryWiring, and each of its
 * methods takes the wiring's mutex, so the writer's thread and the test see one set of devices,
 * bytes taken and driver queue. The test edits the wiring to make opens, settings or a single byte
 * offer fail, or to hold bytes in the queue until it moves them.
 */
#include "test_support.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "link/board_frame.h"
#include "link/line_board_link.h"

namespace korvane::test {

// Copies the path's UTF-8 bytes one for one into a std::string, whatever the platform's native
// narrow encoding is.
TempPath::operator std::string() const {
  const std::u8string utf8 = u8string();
  return {utf8.begin(), utf8.end()};
}

// Draws random names under the system's temporary folder until one is created here.
// create_directory returns false without an error when the name is already taken, which just draws
// again; any reported error aborts the test program instead.
TempDir::TempDir() {
  std::random_device random;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (;;) {
    const std::filesystem::path candidate = base / ("korvane-test-" + std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate;
      break;
    }
    if (error) std::abort();  // not merely taken by another test's folder
  }
  std::error_code ignored;
  // Replaces the folder's permissions with owner_all alone, so read, write and search are for the
  // owner only; a failure here is ignored.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
}

// The error_code overload is used so that nothing is thrown from the destructor; a folder that
// cannot be removed is left behind.
TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// Worked example: offsets 0 and 256 give 0 and (1792 + 1) & 0xFF = 1. Bytes a 256-byte step apart
// therefore differ, which offset * 7 alone would not do.
std::uint8_t SyntheticFontByte(std::size_t offset) {
  return static_cast<std::uint8_t>((offset * 7 + offset / 251) & 0xFF);
}

// Fills every byte of the buffer and marks the whole of it loaded, so a test can compose with it
// as with a font read from disk.
std::unique_ptr<FontBuffer> SyntheticFont() {
  auto font = std::make_unique<FontBuffer>();
  for (std::size_t i = 0; i < font->size(); ++i) (*font)[i] = SyntheticFontByte(i);
  font->loaded = font->size();
  return font;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The frame is the header for n followed by the first FrameSize(n) - 4 bytes of the image.
std::vector<std::uint8_t> ExpectedFrame(const ImageBuffer& image, int n) {
  const auto header = FrameHeader(n);
  std::vector<std::uint8_t> frame(header.begin(), header.end());
  frame.insert(frame.end(), image.begin(), image.begin() + static_cast<long>(FrameSize(n) - 4));
  return frame;
}

// Every MemoryLine failure has the same cause, code and words; only the kind differs, so a test
// can tell a missing device (kNotFound) from any other failure.
SystemError MemoryLineError(ErrorKind kind, const std::string& device) {
  SystemError error = CodedError(Cause::kIoError, 5, "memory line refused", device);
  error.kind = kind;
  return error;
}

// Joins the subject, our cause and the C library's text for `error` with the console's full-width
// colon and brackets.
std::string Said(const std::string& subject, const char* cause, int error) {
  return subject + "：" + cause + "（" + std::strerror(error) + "）";
}

// Takes away at most what is queued, so a count larger than the queue empties it instead of
// wrapping the unsigned count.
void MemoryWiring::MoveQueue(std::size_t count) {
  const std::lock_guard lock(mutex);
  queued -= std::min(queued, count);
}

// Drops whatever was queued without adding it to `discarded`, unlike an open or DiscardQueued.
void MemoryWiring::Release() {
  const std::lock_guard lock(mutex);
  queue_room = SIZE_MAX;
  queue_moves = true;
  queued = 0;
}

// Close takes and releases the mutex itself, so it has to run before the lock here is taken:
// std::mutex is not recursive.
std::optional<SystemError> MemoryLine::Open(const std::string& device) {
  Close();
  const std::lock_guard lock(wiring_->mutex);
  // An unknown device leaves the line closed, since Close already ran.
  if (wiring_->devices.count(device) == 0) return MemoryLineError(ErrorKind::kNotFound, device);
  // What an earlier process left in the queue is counted as thrown away before the new device is
  // recorded.
  wiring_->discarded += wiring_->queued;
  wiring_->queued = 0;
  wiring_->open = device;
  wiring_->opened.push_back(device);
  return std::nullopt;
}

void MemoryLine::Close() {
  const std::lock_guard lock(wiring_->mutex);
  wiring_->open.clear();
  wiring_->configured = false;
}

bool MemoryLine::IsOpen() const {
  const std::lock_guard lock(wiring_->mutex);
  return !wiring_->open.empty();
}

std::optional<SystemError> MemoryLine::ReadSettings() {
  const std::lock_guard lock(wiring_->mutex);
  // The error carries the open device's name, or an empty name when none is open.
  if (wiring_->open.empty() || wiring_->read_settings_fails.count(wiring_->open) != 0) {
    return MemoryLineError(ErrorKind::kOther, wiring_->open);
  }
  return std::nullopt;
}

std::optional<SystemError> MemoryLine::WriteSettings() {
  const std::lock_guard lock(wiring_->mutex);
  if (wiring_->open.empty() || wiring_->write_settings_fails.count(wiring_->open) != 0) {
    return MemoryLineError(ErrorKind::kOther, wiring_->open);
  }
  wiring_->configured = true;
  return std::nullopt;
}

// Under the lock the offer either fails, is refused or takes the byte; on_byte runs only after the
// lock is released, so the callback may itself lock the wiring.
SerialLine::Offer MemoryLine::OfferByte(std::uint8_t byte) {
  std::size_t taken = 0;
  {
    const std::lock_guard lock(wiring_->mutex);
    MemoryWiring& w = *wiring_;
    // With fail_at_byte 3, bytes 0 to 2 go through and the fourth offer fails, as does every later
    // one, since `written` stops growing; -1 never equals a size.
    if (w.open.empty() || static_cast<long>(w.written.size()) == w.fail_at_byte) {
      return {false, MemoryLineError(ErrorKind::kOther, w.open)};
    }
    // A full queue refuses without an error: the caller is to wait for room and offer the byte
    // again.
    if (w.queued >= w.queue_room) return {false, std::nullopt};
    w.written.push_back(byte);
    // With a moving queue the byte goes straight onto the line, so `queued` never grows and the
    // room never runs out.
    if (!w.queue_moves) ++w.queued;
    taken = w.written.size();
  }
  if (wiring_->on_byte) wiring_->on_byte(taken);
  return {true, std::nullopt};
}

std::optional<SystemError> MemoryLine::WaitForRoom(std::chrono::milliseconds timeout) {
  // Never reports an error or a timeout; it only yields for at most 1 ms, since room appears only
  // when the test calls MoveQueue or Release.
  std::this_thread::sleep_for(std::min(timeout, std::chrono::milliseconds(1)));
  return std::nullopt;
}

std::size_t MemoryLine::QueuedBytes() {
  const std::lock_guard lock(wiring_->mutex);
  // A line that tells no queue always reports 0, whatever it holds.
  return wiring_->tells_queue ? wiring_->queued : 0;
}

bool MemoryLine::TellsQueue() const {
  const std::lock_guard lock(wiring_->mutex);
  return wiring_->tells_queue;
}

// Each link gets a fresh MemoryLine on the one shared wiring, and the device name passed in is
// ignored. The lambda's copy of the shared_ptr keeps the wiring alive for as long as links can
// still be made.
LinkMaker MemoryLinks(std::shared_ptr<MemoryWiring> wiring) {
  return LineLinks([wiring = std::move(wiring)](const std::string&) {
    return std::make_unique<MemoryLine>(wiring);
  });
}

// Keeps the same accounting as an open, without closing the line.
std::optional<SystemError> MemoryLine::DiscardQueued() {
  const std::lock_guard lock(wiring_->mutex);
  wiring_->discarded += wiring_->queued;
  wiring_->queued = 0;
  return std::nullopt;
}

}  // namespace korvane::test
