#include "tests/support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "link/board_frame.h"

extern char** environ;

namespace korvane::test {

EditTextRead RecordingSurface::ReadEditText(char* buffer, int limit) {
  EditTextRead read;
  if (!unmappable.empty()) {
    read.unmappable = unmappable;
    return read;
  }
  read.length = edit_text.size();
  read.copied = static_cast<int>(std::min(edit_text.size(), static_cast<std::size_t>(limit - 1)));
  std::memcpy(buffer, edit_text.data(), static_cast<std::size_t>(read.copied));
  buffer[read.copied] = 0;
  return read;
}

bool RecordingSurface::AskYesNo(const std::string& question) {
  shown.push_back({Shown::kQuestion, question});
  if (answers.empty()) return true;
  const bool answer = answers.front();
  answers.erase(answers.begin());
  return answer;
}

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

namespace {

std::string Drain(int fd) {
  std::string all;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return all;
    all.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) std::abort();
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
  ProgramRun run;
  // Outputs are small: stdout is read to its end first, then stderr.
  run.out = Drain(out_pipe[0]);
  run.err = Drain(err_pipe[0]);
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace korvane::test
