#include "board/pty_line.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

#include "text/messages.h"

namespace korvane {

namespace {

// A board marks the pseudo-terminal it serves by an abstract socket named
// after the device: the system removes the name with the board's last
// descriptor, however the board ended, so a link whose board is gone is never
// taken for a served one, and the mark leaves no file behind. The device, not
// its /dev/pts name, since the same number names another pseudo-terminal once
// the board's is gone.
sockaddr_un ServingAddress(const struct stat& pty) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name =
      "korvane-board:" + std::to_string(pty.st_dev) + ":" + std::to_string(pty.st_rdev);
  // sun_path[0] stays 0: the abstract namespace.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  return address;
}

// Binds the serving name of `pty`: the socket, or -1 with errno set
// (EADDRINUSE: a board serves it).
int BindServingName(const struct stat& pty) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const sockaddr_un address = ServingAddress(pty);
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 +
                                             std::strlen(address.sun_path + 1));
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// Whether a board other than this one serves the pseudo-terminal `target`.
bool AnotherBoardServes(const std::string& target, const std::string& own) {
  struct stat pty {};
  struct stat ours {};
  if (::stat(target.c_str(), &pty) != 0 || !S_ISCHR(pty.st_mode)) return false;
  if (::stat(own.c_str(), &ours) == 0 && ours.st_rdev == pty.st_rdev) return false;
  const int probe = BindServingName(pty);
  if (probe < 0) return errno == EADDRINUSE;
  ::close(probe);
  return false;
}

}  // namespace

PtyLine::~PtyLine() {
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  if (serving_ >= 0) ::close(serving_);
}

std::optional<SystemError> PtyLine::Open() {
  char name[256] = {};
  if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return ErrnoError(errno, "");
  slave_name_ = name;
  // The board's own descriptor takes no lock: the console locks the port.
  termios raw{};
  if (::tcgetattr(slave_, &raw) == 0) {
    ::cfmakeraw(&raw);
    ::tcsetattr(slave_, TCSANOW, &raw);
  }
  // Packet mode tells the board when a sender throws away its output queue
  // (tcflush), so that the board can lose those bytes as a real line does.
  int packet_mode = 1;
  if (::ioctl(master_, TIOCPKT, &packet_mode) != 0) return ErrnoError(errno, slave_name_);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  struct stat pty {};
  if (::fstat(slave_, &pty) != 0) return ErrnoError(errno, slave_name_);
  serving_ = BindServingName(pty);
  if (serving_ < 0) return ErrnoError(errno, slave_name_);
  return std::nullopt;
}

long PtyLine::Read(std::uint8_t* into, std::size_t most) {
  // Each read begins with the packet's status byte: TIOCPKT_DATA before
  // bytes, or else a status change alone.
  packet_.resize(most + 1);
  const ssize_t n = ::read(master_, packet_.data(), packet_.size());
  if (n < 0) return errno == EAGAIN || errno == EINTR ? 0 : -1;
  if (n == 0) return 0;
  if (packet_[0] != TIOCPKT_DATA) {
    if ((packet_[0] & TIOCPKT_FLUSHWRITE) != 0) sender_flushed_ = true;
    return 0;
  }
  std::memcpy(into, packet_.data() + 1, static_cast<std::size_t>(n - 1));
  return static_cast<long>(n - 1);
}

bool PtyLine::TakeSenderFlush() { return std::exchange(sender_flushed_, false); }

void PtyLine::LoseWaitingBytes() {
  // The bound keeps a sender that writes on regardless from holding the
  // board here.
  constexpr std::size_t kMostLostBytes = 1 << 16;
  std::array<std::uint8_t, 4097> lost;
  for (std::size_t count = 0; count < kMostLostBytes;) {
    const ssize_t n = ::read(master_, lost.data(), lost.size());
    if (n <= 0) return;
    if (lost[0] == TIOCPKT_DATA) count += static_cast<std::size_t>(n - 1);
  }
}

void PtyLine::AllowNextSender() {
  // A sender's TIOCEXCL outlives its close while the board holds the slave,
  // and would refuse the next sender that is not root. Senders still lock
  // the port against each other with flock.
  ::ioctl(slave_, TIOCNXCL);
}

namespace {

std::string LinkTarget(const std::string& path) {
  char target[4096];
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

LinkOutcome MakeLink(const std::string& path, const std::string& slave_name) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT && ::symlink(slave_name.c_str(), path.c_str()) == 0) return {true, {}, {}};
    return {false, {}, ErrnoError(errno, path)};
  }
  const std::string old = LinkTarget(path);
  if (!S_ISLNK(st.st_mode) || !old.starts_with("/dev/pts/")) {
    return {false, {}, Refusal(ErrorKind::kOther, msg::kBoardNotPtyLink, path)};
  }
  if (AnotherBoardServes(old, slave_name)) {
    return {false, {}, Refusal(ErrorKind::kOther, msg::BoardLinkServed(old), path)};
  }
  // A new link under a temporary name renamed over the old one: the path is
  // never missing and never anything but a link.
  const std::string temporary = path + ".new-" + std::to_string(::getpid());
  ::unlink(temporary.c_str());
  if (::symlink(slave_name.c_str(), temporary.c_str()) != 0 ||
      ::rename(temporary.c_str(), path.c_str()) != 0) {
    LinkOutcome failed{false, old, ErrnoError(errno, path)};
    ::unlink(temporary.c_str());
    return failed;
  }
  return {true, old, {}};
}

void RemoveLink(const std::string& path, const std::string& slave_name) {
  if (LinkTarget(path) == slave_name) ::unlink(path.c_str());
}

}  // namespace korvane
