#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>

#include "errno_error.h"

namespace korvane {

namespace {

SystemError NotRegular(const std::string& path) {
  return posix::Refusal(ErrorKind::kNotRegularFile, "not a regular file", path);
}

std::string Folder(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Without this the rename may not survive a power cut; the new file is in
// place either way, so a failure here is no failure of the replacement.
void SyncFolder(const std::string& path) {
  const int fd = ::open(Folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// What stands at `path`: nothing (have_old false), a regular file (its
// status in `old`), or something that is refused.
std::optional<SystemError> Inspect(const std::string& path, struct stat& old, bool& have_old) {
  have_old = ::stat(path.c_str(), &old) == 0;
  if (!have_old && errno != ENOENT) return posix::ErrnoError(errno, path);
  if (have_old && !S_ISREG(old.st_mode)) return NotRegular(path);
  return std::nullopt;
}

// O_NOFOLLOW and O_NONBLOCK: whatever else stands at the lock file's name (a
// link, a FIFO) makes the save fail rather than lock elsewhere or wait.
constexpr int kLockFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The advisory lock on a file's lock file, held while it lives. flock, not
// fcntl: an fcntl lock is the process's, and would be dropped by any other
// descriptor of the file the process closes.
class SaveLock {
 public:
  SaveLock() = default;
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;
  ~SaveLock() {
    if (fd_ >= 0) ::close(fd_);  // and with it the lock
  }

  // `old`: the file's status, whose permissions a lock file made now gets, so
  // that whoever may save the file may also lock it.
  std::optional<SystemError> Take(const std::string& lock_path, const struct stat* old) {
    fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_EXCL | kLockFlags, 0666);
    if (fd_ >= 0 && old != nullptr) ::fchmod(fd_, old->st_mode & 0666);
    if (fd_ < 0 && errno == EEXIST) fd_ = ::open(lock_path.c_str(), O_RDWR | kLockFlags);
    // flock needs no write access, but locks over NFS do.
    if (fd_ < 0 && errno == EACCES) fd_ = ::open(lock_path.c_str(), O_RDONLY | kLockFlags);
    if (fd_ < 0) return posix::ErrnoError(errno, lock_path);
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return NotRegular(lock_path);
    // Polled, so that a save held up elsewhere can never hang the console.
    const auto deadline = std::chrono::steady_clock::now() + REPLACE_LOCK_WAIT;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return posix::ErrnoError(errno, lock_path);
      if (std::chrono::steady_clock::now() >= deadline) {
        return posix::Refusal(ErrorKind::kBusy, "another save of this file did not end", lock_path);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
  }

 private:
  int fd_ = -1;
};

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Beside(const std::string& path, const std::string& name) {
  return path.find('/') == std::string::npos ? name : Folder(path) + "/" + name;
}

// Only saves holding the lock make temporary files, so with the lock held
// every one there is a killed save's.
void RemoveStaleReplacements(const std::string& path) {
  DIR* folder = ::opendir(Folder(path).c_str());
  if (folder == nullptr) return;
  const std::string name = NameOf(path);
  while (const dirent* entry = ::readdir(folder)) {
    if (IsReplacementName(name, entry->d_name)) ::unlink(Beside(path, entry->d_name).c_str());
  }
  ::closedir(folder);
}

// Creates a temporary file of this save's own beside `path`, named in
// `temporary`; the descriptor, or -1 with errno set. O_EXCL: never a file or
// a link that was there.
int CreateReplacement(const std::string& path, std::string& temporary) {
  static std::atomic<std::uint64_t> count{0};
  const std::string name = NameOf(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto now =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    temporary =
        Beside(path, ReplacementName(name, now ^ (static_cast<std::uint64_t>(::getpid()) << 40) ^
                                               (count++ << 20)));
    const int fd = ::open(temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

FileStart ReadFileStart(const std::string& path, std::size_t limit) {
  FileStart result;
  // O_NONBLOCK so that a FIFO in the file's place cannot hang the console; it
  // is refused below as no regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    result.error = posix::ErrnoError(errno, path);
    return result;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    result.error = NotRegular(path);
    ::close(fd);
    return result;
  }
  result.bytes.resize(std::min(static_cast<std::size_t>(st.st_size), limit));
  std::size_t done = 0;
  while (done < result.bytes.size()) {
    const ssize_t got = ::read(fd, result.bytes.data() + done, result.bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      result.status = FileReadStatus::kReadError;
      result.error = posix::ErrnoError(errno, path);
      result.bytes.clear();
      ::close(fd);
      return result;
    }
    if (got == 0) break;  // the file shrank since fstat: take what it holds now
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  result.bytes.resize(done);
  result.status = FileReadStatus::kRead;
  return result;
}

std::optional<SystemError> ReplaceFile(const std::string& link_or_path, std::string_view bytes) {
  // A link (to a file shared by several consoles) stays one: the file it
  // names is replaced, beside itself, not the link.
  std::error_code unresolved;
  const std::string resolved = std::filesystem::weakly_canonical(link_or_path, unresolved).string();
  const std::string& path = unresolved ? link_or_path : resolved;
  struct stat old {};
  bool have_old = false;
  if (auto refused = Inspect(path, old, have_old)) return refused;

  SaveLock lock;
  if (auto busy = lock.Take(ReplacementLockPath(path), have_old ? &old : nullptr)) return busy;
  // The save before this one may have made the file, or replaced it.
  if (auto refused = Inspect(path, old, have_old)) return refused;
  RemoveStaleReplacements(path);

  std::string temporary;
  const int fd = CreateReplacement(path, temporary);
  if (fd < 0) return posix::ErrnoError(errno, temporary);
  const bool written = WriteAll(fd, bytes) &&
                       (!have_old || ::fchmod(fd, old.st_mode & 07777) == 0) && ::fsync(fd) == 0;
  const int error = errno;
  // Don't retry close in case of EINTR: the descriptor is gone either way.
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    const SystemError cause = posix::ErrnoError(written ? errno : error, temporary);
    ::unlink(temporary.c_str());
    return cause;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const SystemError cause = posix::ErrnoError(errno, path);
    ::unlink(temporary.c_str());
    return cause;
  }
  SyncFolder(path);
  return std::nullopt;
}

}  // namespace korvane
