#include "board/byte_dump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "board/file_kind.h"

namespace korvane {

ByteDump::~ByteDump() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<SystemError> ByteDump::Open(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return NotARegularFile(path, st.st_mode);
  }
  // Without blocking and emptied only once it is known to be a regular file:
  // whatever took the path's place since the look above is refused too.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) return ErrnoError(errno, path);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return NotARegularFile(path, st.st_mode);
  }
  if (::ftruncate(fd, 0) != 0) {
    SystemError failed = ErrnoError(errno, path);
    ::close(fd);
    return failed;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  path_ = path;
  return std::nullopt;
}

std::optional<SystemError> ByteDump::Write(const std::uint8_t* data, std::size_t size) {
  while (fd_ >= 0 && size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of nothing would repeat for ever: count it as a failure too.
      const int error = n < 0 ? errno : EIO;
      ::close(fd_);
      fd_ = -1;
      return ErrnoError(error, path_);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

}  // namespace korvane
