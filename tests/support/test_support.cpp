#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "link/board_frame.h"

extern char** environ;

namespace korvane::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvane-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

Pty::Pty() {
  char name[256] = {};
  if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) std::abort();
  slave_path_ = name;
}

Pty::~Pty() {
  CloseMaster();
  if (slave_ >= 0) ::close(slave_);
}

void Pty::CloseMaster() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

std::vector<std::uint8_t> Pty::Read(std::size_t count, int idle_ms) {
  std::vector<std::uint8_t> got;
  std::uint8_t chunk[4096];
  while (got.size() < count) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, idle_ms) <= 0) break;
    const ssize_t n = ::read(master_, chunk, std::min(sizeof chunk, count - got.size()));
    if (n <= 0) break;
    got.insert(got.end(), chunk, chunk + n);
  }
  return got;
}

std::uint8_t SyntheticFontByte(std::size_t offset) {
  return static_cast<std::uint8_t>((offset * 7 + offset / 251) & 0xFF);
}

std::unique_ptr<FontBuffer> SyntheticFont() {
  auto font = std::make_unique<FontBuffer>();
  for (std::size_t i = 0; i < font->size(); ++i) (*font)[i] = SyntheticFontByte(i);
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

std::vector<std::uint8_t> ExpectedFrame(const ImageBuffer& image, int n) {
  const auto header = FrameHeader(n);
  std::vector<std::uint8_t> frame(header.begin(), header.end());
  frame.insert(frame.end(), image.begin(), image.begin() + static_cast<long>(FrameSize(n) - 4));
  return frame;
}

SystemError MemoryLineError(ErrorKind kind, const std::string& device) {
  return {kind, 5, "memory line refused", device};
}

void MemoryWiring::MoveQueue(std::size_t count) {
  const std::lock_guard lock(mutex);
  queued -= std::min(queued, count);
}

void MemoryWiring::Release() {
  const std::lock_guard lock(mutex);
  queue_room = SIZE_MAX;
  queue_moves = true;
  queued = 0;
}

std::optional<SystemError> MemoryLine::Open(const std::string& device) {
  Close();
  const std::lock_guard lock(wiring_->mutex);
  if (wiring_->devices.count(device) == 0) return MemoryLineError(ErrorKind::kNotFound, device);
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

SerialLine::Offer MemoryLine::OfferByte(std::uint8_t byte) {
  std::size_t taken = 0;
  {
    const std::lock_guard lock(wiring_->mutex);
    MemoryWiring& w = *wiring_;
    if (w.open.empty() || static_cast<long>(w.written.size()) == w.fail_at_byte) {
      return {false, MemoryLineError(ErrorKind::kOther, w.open)};
    }
    if (w.queued >= w.queue_room) return {false, std::nullopt};
    w.written.push_back(byte);
    if (!w.queue_moves) ++w.queued;
    taken = w.written.size();
  }
  if (wiring_->on_byte) wiring_->on_byte(taken);
  return {true, std::nullopt};
}

std::optional<SystemError> MemoryLine::WaitForRoom(std::chrono::milliseconds timeout) {
  std::this_thread::sleep_for(std::min(timeout, std::chrono::milliseconds(1)));
  return std::nullopt;
}

std::size_t MemoryLine::QueuedBytes() {
  const std::lock_guard lock(wiring_->mutex);
  return wiring_->queued;
}

std::optional<SystemError> MemoryLine::DiscardQueued() {
  const std::lock_guard lock(wiring_->mutex);
  wiring_->discarded += wiring_->queued;
  wiring_->queued = 0;
  return std::nullopt;
}

namespace {

// Reads both pipes as the child writes them, so that a child writing much to
// one of them never blocks while the other is being read to its end.
void DrainBoth(int out, int err, std::string& out_text, std::string& err_text) {
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* texts[2] = {&out_text, &err_text};
  int open = 2;
  char chunk[4096];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        texts[i]->append(chunk, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                      const ProgramOptions& options) {
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe(out_pipe) != 0) std::abort();
  char terminal[256] = {};
  if (options.stderr_on_terminal) {
    if (::openpty(&err_pipe[0], &err_pipe[1], terminal, nullptr, nullptr) != 0) std::abort();
  } else if (::pipe(err_pipe) != 0) {
    std::abort();
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    const int null_in = ::open("/dev/null", O_RDONLY);
    ::dup2(null_in, 0);
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  std::thread meddler;
  if (options.while_running) meddler = std::thread([&] { options.while_running(pid); });
  ProgramRun run;
  DrainBoth(out_pipe[0], err_pipe[0], run.out, run.err);
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (meddler.joinable()) meddler.join();
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace korvane::test
