#include "board/byte_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace korvane {

ByteDump::~ByteDump() {
  if (fd_ >= 0) ::close(fd_);
}

int ByteDump::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  path_ = path;
  return 0;
}

int ByteDump::Write(const std::uint8_t* data, std::size_t size) {
  while (fd_ >= 0 && size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of nothing would repeat for ever: count it as a failure too.
      const int error = n < 0 ? errno : EIO;
      ::close(fd_);
      fd_ = -1;
      return error;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace korvane
