/*
 * Carries TCP connections over non-blocking POSIX sockets. Resolve turns a host and port into
 * addresses, and Connect tries them in turn against one shared deadline. Send, Receive and Wait
 * then work the connected socket, and only Wait blocks, for at most its timeout. Would-block cases
 * are told apart from failures by return values, with real errors put in `error` or returned.
 */
#include "socket_steps.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "errno_error.h"

namespace korvane::socket_steps {

namespace {

using Clock = std::chrono::steady_clock;

int Fd(NativeSocket socket) { return static_cast<int>(socket); }

void SetOption(int fd, int level, int name, int value) {
  // Each is a refinement: a socket without it still carries the frame.
  ::setsockopt(fd, level, name, &value, sizeof value);
}

// Connects `fd` to `address` by `deadline`; 0 or the errno of the failure.
int ConnectBy(int fd, const Address& address, Clock::time_point deadline) {
  const auto* to = reinterpret_cast<const sockaddr*>(address.bytes.data());
  if (::connect(fd, to, static_cast<socklen_t>(address.bytes.size())) == 0) return 0;
  // EINTR on a non-blocking connect leaves it going on, so it is waited for like EINPROGRESS.
  if (errno != EINPROGRESS && errno != EINTR) return errno;
  for (;;) {
    // Rounded up, so 0.4 ms left polls for 1 ms rather than ending the wait early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return ETIMEDOUT;
    pollfd p{fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return errno;
    // A timed-out poll loops back, where `left` is then 0 and ETIMEDOUT is returned.
    if (ready == 0) continue;
    int error = 0;
    socklen_t length = sizeof error;
    // Once writable, SO_ERROR holds the connect's outcome: 0 when connected, else e.g.
    // ECONNREFUSED.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
  }
}

}  // namespace

std::vector<Address> Resolve(const std::string& host, std::uint16_t port,
                             const std::string& subject, std::optional<SystemError>& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int resolved = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (resolved != 0) {
    // Only these mean the name has no address; others, such as EAI_AGAIN, are told as unknown.
    const bool no_host = resolved == EAI_NONAME || resolved == EAI_NODATA || resolved == EAI_FAIL;
    // EAI_SYSTEM leaves its reason in errno.
    error = resolved == EAI_SYSTEM ? ErrnoError(errno, subject)
                                   : CodedError(no_host ? Cause::kNoSuchHost : Cause::kUnknown,
                                                resolved, ::gai_strerror(resolved), subject);
    return {};
  }
  // Frees the list on return, after AddressesOf has built its result from it.
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, ::freeaddrinfo);
  return AddressesOf(found);
}

NativeSocket Connect(const std::vector<Address>& addresses, std::chrono::milliseconds timeout,
                     std::size_t send_buffer, const std::string& subject,
                     std::optional<SystemError>& error) {
  // One deadline for all addresses: of a 5 s timeout, a refusal after 1 s leaves 4 s to the next.
  const auto deadline = Clock::now() + timeout;
  // What is reported when `addresses` is empty.
  int failure = ETIMEDOUT;
  for (const Address& address : addresses) {
    const int fd =
        ::socket(address.family, address.socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.protocol);
    if (fd < 0) {
      failure = errno;
      continue;
    }
    SetOption(fd, SOL_SOCKET, SO_SNDBUF, static_cast<int>(send_buffer));
    SetOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
    // A connection a server or a NAT dropped while the console was idle is
    // found within two minutes even when nothing is sent.
    SetOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    // 60 s idle, then 6 probes 10 s apart: 60 + 6 × 10 = 120 s.
    SetOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, 60);
    SetOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, 10);
    SetOption(fd, IPPROTO_TCP, TCP_KEEPCNT, 6);
    failure = ConnectBy(fd, address, deadline);
    if (failure == 0) return fd;
    ::close(fd);
    // A timeout has spent the shared deadline, leaving none for later addresses.
    if (failure == ETIMEDOUT) break;
  }
  error = ErrnoError(failure, subject);
  return kNoSocket;
}

std::size_t Send(NativeSocket socket, const std::uint8_t* bytes, std::size_t size,
                 const std::string& subject, std::optional<SystemError>& error) {
  for (;;) {
    // MSG_NOSIGNAL: a connection the server reset is an error here, not SIGPIPE.
    const ssize_t sent = ::send(Fd(socket), bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    // Possibly fewer than `size`; the caller sends the rest.
    if (sent >= 0) return static_cast<std::size_t>(sent);
    if (errno == EINTR) continue;
    // Would-block returns 0 with no error, so 0 alone is no failure.
    if (errno != EAGAIN && errno != EWOULDBLOCK) error = ErrnoError(errno, subject);
    return 0;
  }
}

Received Receive(NativeSocket socket, std::uint8_t* buffer, std::size_t size, std::size_t& count,
                 const std::string& subject, std::optional<SystemError>& error) {
  count = 0;
  for (;;) {
    const ssize_t got = ::recv(Fd(socket), buffer, size, MSG_DONTWAIT);
    if (got > 0) {
      count = static_cast<std::size_t>(got);
      return Received::kBytes;
    }
    // 0 from recv is the server's orderly close.
    if (got == 0) return Received::kClosed;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Received::kNothing;
    error = ErrnoError(errno, subject);
    return Received::kFailed;
  }
}

std::optional<SystemError> Wait(NativeSocket socket, bool for_room,
                                std::chrono::milliseconds timeout, const std::string& subject) {
  // POLLIN is always asked, so a reply or a close also ends a wait for room.
  pollfd p{Fd(socket), static_cast<short>(POLLIN | (for_room ? POLLOUT : 0)), 0};
  // EINTR ends the wait early without error; the caller looks again.
  if (::poll(&p, 1, static_cast<int>(timeout.count())) < 0 && errno != EINTR) {
    return ErrnoError(errno, subject);
  }
  return std::nullopt;
}

std::size_t Unacknowledged(NativeSocket socket) {
  int queued = 0;
  // Queued bytes not yet acknowledged by the peer; 0 when the ioctl fails.
  if (::ioctl(Fd(socket), SIOCOUTQ, &queued) != 0 || queued < 0) return 0;
  return static_cast<std::size_t>(queued);
}

void Close(NativeSocket socket) {
  // Don't retry close on EINTR: the descriptor is gone either way on Linux.
  if (socket != kNoSocket) ::close(Fd(socket));
}

}  // namespace korvane::socket_steps
