#include "posix_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace korvane::test {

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

std::vector<std::uint8_t> Pty::ReadToEnd(int limit_ms) {
  // With the test's own slave closed, the master reads EOF (EIO, or a hang-up)
  // once every other holder closed it and every byte they wrote was read.
  if (slave_ >= 0) ::close(slave_);
  slave_ = -1;
  std::vector<std::uint8_t> got;
  std::uint8_t chunk[4096];
  for (;;) {
    pollfd p{master_, POLLIN, 0};
    const int ready = ::poll(&p, 1, limit_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t n = ::read(master_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.insert(got.end(), chunk, chunk + n);
  }
  // Open again, so that the pty lives on for the test's next program.
  slave_ = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY);
  if (slave_ < 0) std::abort();
  return got;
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
    if (options.out == ProgramOptions::Output::kClosed) ::close(1);
    if (options.out == ProgramOptions::Output::kFull) ::dup2(::open("/dev/full", O_WRONLY), 1);
    if (options.in_child && !options.in_child()) ::_exit(126);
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

ProgramRun RunProgramReading(Pty& pty, std::vector<std::uint8_t>& received,
                             const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                             const ProgramOptions& options) {
  std::atomic<bool> ended{false};
  received.clear();
  // Read as the program writes, as a board does, so that a frame paced to
  // the line never fills the pty.
  std::thread reader([&] {
    while (!ended) {
      const std::vector<std::uint8_t> got = pty.Read(SIZE_MAX, 50);
      received.insert(received.end(), got.begin(), got.end());
    }
  });
  ProgramRun run = RunProgram(argv, cwd, options);
  ended = true;
  reader.join();
  const std::vector<std::uint8_t> rest = pty.ReadToEnd();
  received.insert(received.end(), rest.begin(), rest.end());
  return run;
}

}  // namespace korvane::test
