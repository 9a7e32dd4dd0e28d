// The frame record's steps on Linux: a 0700 folder of the user's own, the
// kernel's boot id, and files opened without following a link.
#include "platform/frame_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "errno_error.h"
#include "frame_record_steps.h"

namespace korvane {

std::chrono::milliseconds BootClockNow() {
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::nanoseconds(now.tv_nsec));
}

namespace frame_record_steps {

namespace {

// A folder (not a link to one) of ours that nobody else may write in or read.
bool OwnFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 077) == 0;
}

std::optional<std::string> MadeOwnFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!OwnFolder(path)) return std::nullopt;
  return path;
}

std::string EnvironmentFolder(const char* name) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read, never set
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

}  // namespace

std::optional<std::string> Folder() {
  if (const std::string runtime = EnvironmentFolder("XDG_RUNTIME_DIR");
      !runtime.empty() && OwnFolder(runtime)) {
    return MadeOwnFolder(runtime + "/korvane");
  }
  std::string temp = EnvironmentFolder("TMPDIR");
  if (temp.empty()) temp = "/tmp";
  return MadeOwnFolder(temp + "/korvane-" + std::to_string(::geteuid()));
}

std::string Join(const std::string& folder, const std::string& name) { return folder + "/" + name; }

std::string BootId() {
  const auto text = ReadSmallFile("/proc/sys/kernel/random/boot_id", 64);
  if (!text || text->size() < 2 || text->back() != '\n') return {};
  return text->substr(0, text->size() - 1);
}

std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat st {};
  // /proc's files tell no size: read up to the limit and one byte more.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::string bytes(limit + 1, '\0');
    std::size_t got = 0;
    for (;;) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0 && got <= limit) text = bytes.substr(0, got);
        break;
      }
      got += static_cast<std::size_t>(n);
      if (got == bytes.size()) break;
    }
  }
  ::close(fd);
  return text;
}

std::optional<SystemError> ReplaceSmallFile(const std::string& folder, const std::string& name,
                                            const std::string& bytes) {
  static std::atomic<unsigned> count{0};
  const std::string temp =
      Join(folder, "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(count++));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return posix::ErrnoError(errno, temp);
  std::size_t done = 0;
  int error = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // No fsync: the record is for the next sender of this boot, and one of
  // another boot is not read.
  if (::close(fd) != 0 && error == 0) error = errno;
  // rename replaces a link planted at the name, never what it leads to.
  if (error == 0 && ::rename(temp.c_str(), Join(folder, name).c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return posix::ErrnoError(error, Join(folder, name));
  }
  return std::nullopt;
}

}  // namespace frame_record_steps

}  // namespace korvane
