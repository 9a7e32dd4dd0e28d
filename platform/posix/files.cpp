// Files on POSIX: ReadFileStart, and the steps of ReplaceFile
// (platform/replace_file.cpp): descriptors, flock on the lock file, and a
// rename that keeps the permissions given to the new file before it.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "errno_error.h"
#include "replace_file_steps.h"

namespace korvane::replace_steps {

namespace {

int Fd(NativeFile file) { return static_cast<int>(file); }

// O_NOFOLLOW and O_NONBLOCK: whatever else stands at the lock file's name (a
// link, a FIFO) makes the save fail rather than lock elsewhere or wait.
constexpr int kLockFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Without this the rename may not survive a power cut; the new file is in
// place either way, so a failure here is no failure of the replacement.
void SyncFolder(const std::string& path) {
  const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string_view FolderSeparators() { return "/"; }

std::string FileItLeadsTo(const std::string& path) {
  std::error_code unresolved;
  std::string resolved = std::filesystem::weakly_canonical(path, unresolved).string();
  return unresolved ? path : resolved;
}

std::string FullPath(const std::string& path) {
  std::error_code unknown;
  std::string full = std::filesystem::absolute(path, unknown).lexically_normal().string();
  return unknown ? path : full;
}

std::optional<SystemError> LookAt(const std::string& path, Standing& found) {
  struct stat st {};
  found = {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return posix::ErrnoError(errno, path);
  }
  if (!S_ISREG(st.st_mode)) return NotRegular(path);
  found.exists = true;
  found.read_only = (st.st_mode & S_IWUSR) == 0;
  found.permissions = st.st_mode & 07777;
  return std::nullopt;
}

NativeFile OpenLock(const std::string& lock_path, bool create, const Standing& like,
                    std::optional<SystemError>& error) {
  int fd = -1;
  if (create) {
    fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_EXCL | kLockFlags, 0666);
    if (fd >= 0 && like.exists) ::fchmod(fd, like.permissions & 0666);
    if (fd < 0 && errno == EEXIST) fd = ::open(lock_path.c_str(), O_RDWR | kLockFlags);
  } else {
    fd = ::open(lock_path.c_str(), O_RDONLY | kLockFlags);
  }
  if (fd < 0) {
    error = posix::ErrnoError(errno, lock_path);
    return kNoFile;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = NotRegular(lock_path);
    return kNoFile;
  }
  return fd;
}

// flock, not fcntl: an fcntl lock is the process's, and would be dropped by
// any other descriptor of the file the process closes.
bool TryLock(NativeFile lock, const std::string& lock_path, std::optional<SystemError>& error) {
  while (::flock(Fd(lock), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) error = posix::ErrnoError(errno, lock_path);
    return false;
  }
  return true;
}

void Unlock(NativeFile) {}  // closing the descriptor lets the lock go

std::uint64_t ProcessNumber() { return static_cast<std::uint64_t>(::getpid()); }

NativeFile CreateNew(const std::string& path, bool& exists, std::optional<SystemError>& error) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd >= 0) return fd;
  exists = errno == EEXIST;
  error = posix::ErrnoError(errno, path);
  return kNoFile;
}

std::optional<SystemError> WriteAll(NativeFile file, std::string_view bytes,
                                    const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(Fd(file), bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return posix::ErrnoError(put == 0 ? ENOSPC : errno, path);
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return std::nullopt;
}

std::optional<SystemError> KeepPermissions(NativeFile file, const Standing& old,
                                           const std::string& path) {
  if (::fchmod(Fd(file), old.permissions) != 0) return posix::ErrnoError(errno, path);
  return std::nullopt;
}

std::optional<SystemError> Flush(NativeFile file, const std::string& path) {
  if (::fsync(Fd(file)) != 0) return posix::ErrnoError(errno, path);
  return std::nullopt;
}

std::optional<SystemError> Close(NativeFile file, const std::string& path) {
  // Don't retry close in case of EINTR: the descriptor is gone either way.
  if (::close(Fd(file)) != 0) return posix::ErrnoError(errno, path);
  return std::nullopt;
}

std::optional<SystemError> PutInPlace(const std::string& temporary, const std::string& path, bool) {
  if (::rename(temporary.c_str(), path.c_str()) != 0) return posix::ErrnoError(errno, path);
  SyncFolder(path);
  return std::nullopt;
}

void Remove(const std::string& path) { ::unlink(path.c_str()); }

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) return names;
  while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
  ::closedir(listing);
  return names;
}

SystemError AccessDenied(const std::string& path) { return posix::ErrnoError(EACCES, path); }

}  // namespace korvane::replace_steps

namespace korvane {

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
    result.error = replace_steps::NotRegular(path);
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

}  // namespace korvane
