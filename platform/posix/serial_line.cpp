#include "platform/serial_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "errno_error.h"
#include "line_kinds.h"

namespace korvane {

namespace {

// A tty opened write-only, without becoming the controlling terminal, and
// exclusive against every other process: TIOCEXCL, and an advisory flock,
// since root passes TIOCEXCL.
class PosixSerialLine final : public SerialLine {
 public:
  ~PosixSerialLine() override { Close(); }

  std::optional<SystemError> Open(const std::string& device) override {
    Close();
    // O_NONBLOCK, so that a port waiting for carrier detect does not hang the
    // open, and so that no write waits for the driver's room without a bound.
    const int fd = ::open(device.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return posix::ErrnoError(errno, device);
    const auto refuse = [&](SystemError error) {
      ::close(fd);
      return error;
    };
    if (!::isatty(fd)) {
      return refuse(posix::Refusal(Cause::kNotSerialPort, device));
    }
    // /dev/ptmx opens a new pseudo-terminal's master, whose slave nobody can
    // open: what is written there reaches no one, and a frame small enough
    // to fit its buffer would be reported as sent.
    unsigned int pty_number = 0;
    if (::ioctl(fd, TIOCGPTN, &pty_number) == 0) {
      return refuse(posix::Refusal(Cause::kPtyMaster, device));
    }
    // Before the lock and the flush below, which would already act on it.
    if (IsOwnTerminal(fd)) return refuse(posix::Refusal(Cause::kOwnTerminal, device));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      return refuse(posix::ErrnoError(errno == EWOULDBLOCK ? EBUSY : errno, device));
    }
    if (::ioctl(fd, TIOCEXCL) != 0) return refuse(posix::ErrnoError(errno, device));
    // What a sender killed mid-frame left in the queue; only once the lock
    // is ours, so that a refused open never cuts another program's frame.
    ::tcflush(fd, TCOFLUSH);
    fd_ = fd;
    device_ = device;
    tells_queue_ = !IsPtySlave(fd);
    found_ = ::tcgetattr(fd, &found_settings_) == 0;
    changed_ = false;
    return std::nullopt;
  }

  void Close() override {
    if (fd_ < 0) return;
    // The line is left as it was found, as the next program on it expects.
    // Once the queue is empty, after the last byte has left the UART, so that
    // the frame's tail does not go out at the old speed; with bytes still
    // queued (a failed frame) at once, not for as long as they take.
    if (found_ && changed_) {
      ::tcsetattr(fd_, QueuedBytes() == 0 ? TCSADRAIN : TCSANOW, &found_settings_);
    }
    // Don't retry close on EINTR: the descriptor is gone either way on Linux.
    ::close(fd_);
    fd_ = -1;
  }

  bool IsOpen() const override { return fd_ >= 0; }

  std::optional<SystemError> ReadSettings() override {
    if (fd_ < 0) return NotOpen();
    if (::tcgetattr(fd_, &m_dcb) != 0) return posix::ErrnoError(errno, device_);
    return std::nullopt;
  }

  std::optional<SystemError> WriteSettings() override {
    if (fd_ < 0) return NotOpen();
    termios settings = m_dcb;
    if (::cfsetospeed(&settings, B9600) != 0 || ::cfsetispeed(&settings, B9600) != 0) {
      return posix::ErrnoError(errno, device_);
    }
    // The board never talks back, so a byte on the receiving side is noise,
    // which must not act on the frame: IXON stops the output at a 0x13 for
    // good, IXOFF puts 0x13 into it once the unread input fills, CRTSCTS holds
    // it while CTS is low and, without CLOCAL, a carrier drop hangs the line
    // up; ISIG and BRKINT flush it at a 0x03 or a break, and ECHO and ECHONL
    // put what was received into it.
    settings.c_cflag = (settings.c_cflag & ~(CSIZE | PARENB | CSTOPB | CRTSCTS)) | CS8 | CLOCAL;
    settings.c_iflag &= ~(IXON | IXOFF | BRKINT);
    settings.c_lflag &= ~(ISIG | ECHO | ECHONL);
    settings.c_oflag &= ~OPOST;
    changed_ = true;
    if (::tcsetattr(fd_, TCSANOW, &settings) != 0) return posix::ErrnoError(errno, device_);
    m_dcb = settings;
    return std::nullopt;
  }

  Offer OfferByte(std::uint8_t byte) override {
    if (fd_ < 0) return {false, NotOpen()};
    for (;;) {
      const ssize_t written = ::write(fd_, &byte, 1);
      if (written == 1) return {true, std::nullopt};
      if (written < 0 && errno == EINTR) continue;
      if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return {false, std::nullopt};
      return {false, posix::ErrnoError(written < 0 ? errno : EIO, device_)};
    }
  }

  std::optional<SystemError> WaitForRoom(std::chrono::milliseconds timeout) override {
    if (fd_ < 0) return NotOpen();
    // A pseudo-terminal reports room only when nearly all it holds was read,
    // so the caller offers its byte again after the timeout either way.
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) < 0 && errno != EINTR) {
      return posix::ErrnoError(errno, device_);
    }
    return std::nullopt;
  }

  std::size_t QueuedBytes() override {
    int queued = 0;
    if (fd_ < 0 || ::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
    return static_cast<std::size_t>(queued);
  }

  bool TellsQueue() const override { return tells_queue_; }

  std::optional<SystemError> DiscardQueued() override {
    if (fd_ < 0) return NotOpen();
    if (::tcflush(fd_, TCOFLUSH) != 0) return posix::ErrnoError(errno, device_);
    return std::nullopt;
  }

 private:
  static SystemError NotOpen() { return posix::ErrnoError(EBADF, {}); }

  // The terminal the operator types at: the process's controlling terminal
  // (TIOCGSID answers only for that one, whatever name it was opened by,
  // /dev/tty included) or one of its standard streams, where the frame's
  // bytes would land on the screen and its raw settings would be left.
  static bool IsOwnTerminal(int fd) {
    pid_t session = 0;
    if (::ioctl(fd, TIOCGSID, &session) == 0) return true;
    struct stat line {};
    if (::fstat(fd, &line) != 0) return false;
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
      struct stat st {};
      if (::fstat(stream, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == line.st_rdev) {
        return true;
      }
    }
    return false;
  }

  // Unix 98 pseudo-terminal slaves have the majors 136 to 143.
  static bool IsPtySlave(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const unsigned int number = major(st.st_rdev);
    return number >= 136 && number <= 143;
  }

  int fd_ = -1;
  std::string device_;
  bool tells_queue_ = true;
  termios m_dcb{};            // the line's settings as the driver reported them
  termios found_settings_{};  // as the line came, put back at its close
  bool found_ = false;
  bool changed_ = false;
};

}  // namespace

std::unique_ptr<SerialLine> MakeDeviceLine() { return std::make_unique<PosixSerialLine>(); }

std::string SystemPortName(int number) { return "/dev/ttyS" + std::to_string(number - 1); }

}  // namespace korvane
