#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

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

std::string ReplacementPath(const std::string& path) { return path + ".tmp"; }

std::optional<SystemError> ReplaceFile(const std::string& link_or_path, std::string_view bytes) {
  // A link (to a file shared by several consoles) stays one: the file it
  // names is replaced, beside itself, not the link.
  std::error_code unresolved;
  const std::string resolved = std::filesystem::weakly_canonical(link_or_path, unresolved).string();
  const std::string& path = unresolved ? link_or_path : resolved;
  struct stat old {};
  const bool have_old = ::stat(path.c_str(), &old) == 0;
  if (!have_old && errno != ENOENT) return posix::ErrnoError(errno, path);
  if (have_old && !S_ISREG(old.st_mode)) return NotRegular(path);

  const std::string temporary = ReplacementPath(path);
  // O_NOFOLLOW and O_NONBLOCK: whatever else stands at the temporary name (a
  // link, a FIFO, a folder) makes the replacement fail rather than write
  // elsewhere or wait.
  const int fd =
      ::open(temporary.c_str(),
             O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return posix::ErrnoError(errno, temporary);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return NotRegular(temporary);
  }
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
