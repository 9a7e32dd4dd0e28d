/*
 * Holds one POSIX tty descriptor for the one-way board link. Open takes the port exclusively,
 * ReadSettings and then WriteSettings configure it, and WriteByte sends bytes one blocking write
 * at a time. Open, move assignment and the destructor each close any descriptor already held. An
 * fd_ of -1 means no port, and ReadSettings, WriteSettings and WriteByte then return false.
 * DescribeOpenError turns Open's errno into text for the operator.
 */
#include "link/serial_port.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace korvane {

SerialPort::~SerialPort() { Close(); }

// The moved-from object is left with -1, so its destructor closes nothing.
SerialPort::SerialPort(SerialPort&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
  // Without this check, a self-move would close the very descriptor it is about to keep.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int SerialPort::Open(const std::string& device) {
  Close();
  // O_NONBLOCK only for the open itself, so that a port waiting for carrier
  // detect does not hang the console; writes are made blocking again below.
  const int fd = ::open(device.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  // A file that is not a terminal is refused with ENOTTY, which DescribeOpenError reports as "not
  // a serial port".
  if (!::isatty(fd)) {
    ::close(fd);
    return ENOTTY;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // With LOCK_NB, EWOULDBLOCK means another holder has the lock; reporting it as EBUSY gives the
    // operator the busy hint.
    const int error = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
    return error;
  }
  if (::ioctl(fd, TIOCEXCL) != 0) {
    // errno is saved first, because the close that follows may change it.
    const int error = errno;
    ::close(fd);
    return error;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  fd_ = fd;
  return 0;
}

void SerialPort::Close() {
  if (fd_ < 0) return;
  // Don't retry close on EINTR: the descriptor is gone either way on Linux.
  ::close(fd_);
  fd_ = -1;
}

bool SerialPort::ReadSettings(PortSettings& settings) const {
  return fd_ >= 0 && ::tcgetattr(fd_, &settings) == 0;
}

bool SerialPort::WriteSettings(PortSettings& settings) const {
  if (fd_ < 0) return false;
  // When a speed cannot be set, tcsetattr is never reached, so the driver keeps its old settings.
  if (::cfsetospeed(&settings, B9600) != 0 || ::cfsetispeed(&settings, B9600) != 0) return false;
  // The size bits are cleared before CS8 is set, and parity and the second stop bit are cleared,
  // giving 8N1.
  settings.c_cflag = (settings.c_cflag & ~(CSIZE | PARENB | CSTOPB)) | CS8;
  settings.c_oflag &= ~OPOST;
  return ::tcsetattr(fd_, TCSANOW, &settings) == 0;
}

bool SerialPort::WriteByte(std::uint8_t byte) {
  if (fd_ < 0) return false;
  for (;;) {
    // This write blocks, since Open cleared O_NONBLOCK; a result of 0, or any error other than
    // EINTR, returns false.
    const ssize_t written = ::write(fd_, &byte, 1);
    if (written == 1) return true;
    if (written < 0 && errno == EINTR) continue;
    return false;
  }
}

std::string DescribeOpenError(const std::string& device, int error) {
  std::string text = device + ": " + std::strerror(error);
  switch (error) {
    case EACCES:
    case EPERM:
      text += " (the user must be in the 'dialout' group to use serial ports)";
      break;
    case EBUSY:
      text += " (another program is using this port)";
      break;
    case ENOTTY:
      // Here the system's words are replaced outright, not extended.
      text = device + ": not a serial port";
      break;
    default:
      break;
  }
  return text;
}

}  // namespace korvane
