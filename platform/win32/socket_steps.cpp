#include "socket_steps.h"

// winsock2.h before windows.h, which would bring the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <memory>

#include "windows_error.h"

namespace korvane::socket_steps {

namespace {

using Clock = std::chrono::steady_clock;

SOCKET Handle(NativeSocket socket) { return static_cast<SOCKET>(socket); }

// Winsock is started once for the process and left to its end.
bool Started() {
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

void SetOption(SOCKET socket, int level, int name, int value) {
  // Each is a refinement: a socket without it still carries the frame.
  ::setsockopt(socket, level, name, reinterpret_cast<const char*>(&value), sizeof value);
}

bool Connected(SOCKET socket) {
  sockaddr_storage peer{};
  int length = sizeof peer;
  return ::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

// Connects `socket` to `address` by `deadline`; 0 or the WSA error of the failure.
int ConnectBy(SOCKET socket, const Address& address, Clock::time_point deadline) {
  const auto* to = reinterpret_cast<const sockaddr*>(address.bytes.data());
  if (::connect(socket, to, static_cast<int>(address.bytes.size())) == 0) return 0;
  const int started = ::WSAGetLastError();
  if (started != WSAEWOULDBLOCK) return started;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return WSAETIMEDOUT;
    WSAPOLLFD p{socket, POLLWRNORM, 0};
    const int ready = ::WSAPoll(&p, 1, static_cast<INT>(left.count()));
    if (ready == SOCKET_ERROR) return ::WSAGetLastError();
    if (ready == 0) continue;
    int error = 0;
    int length = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) {
      return ::WSAGetLastError();
    }
    // A refused connection shows as an error without SO_ERROR on some stacks;
    // one the server took and closed at once has a peer, and the line then
    // reads that the server closed it.
    if (error == 0 && (p.revents & (POLLERR | POLLHUP)) && !Connected(socket)) {
      error = WSAECONNREFUSED;
    }
    return error;
  }
}

}  // namespace

std::vector<Address> Resolve(const std::string& host, std::uint16_t port,
                             const std::string& subject, std::optional<SystemError>& error) {
  if (!Started()) {
    error = win32::WindowsError(static_cast<unsigned long>(::WSAGetLastError()), subject);
    return {};
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int resolved = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (resolved != 0) {
    error = win32::WindowsError(static_cast<unsigned long>(resolved), subject);
    if (resolved == WSAHOST_NOT_FOUND || resolved == WSANO_DATA) {
      error = Because(Cause::kNoSuchHost, *error);
    }
    return {};
  }
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, ::freeaddrinfo);
  return AddressesOf(found);
}

NativeSocket Connect(const std::vector<Address>& addresses, std::chrono::milliseconds timeout,
                     std::size_t send_buffer, const std::string& subject,
                     std::optional<SystemError>& error) {
  if (!Started()) {
    error = win32::WindowsError(static_cast<unsigned long>(::WSAGetLastError()), subject);
    return kNoSocket;
  }
  const auto deadline = Clock::now() + timeout;
  int failure = WSAETIMEDOUT;
  for (const Address& address : addresses) {
    const SOCKET socket = ::socket(address.family, address.socktype, address.protocol);
    if (socket == INVALID_SOCKET) {
      failure = ::WSAGetLastError();
      continue;
    }
    u_long non_blocking = 1;
    ::ioctlsocket(socket, FIONBIO, &non_blocking);
    SetOption(socket, SOL_SOCKET, SO_SNDBUF, static_cast<int>(send_buffer));
    SetOption(socket, IPPROTO_TCP, TCP_NODELAY, 1);
    // Windows' own keep-alive times (two hours idle) unless the system is set otherwise.
    SetOption(socket, SOL_SOCKET, SO_KEEPALIVE, 1);
    failure = ConnectBy(socket, address, deadline);
    if (failure == 0) return static_cast<NativeSocket>(socket);
    ::closesocket(socket);
    if (failure == WSAETIMEDOUT) break;
  }
  error = win32::WindowsError(static_cast<unsigned long>(failure), subject);
  return kNoSocket;
}

std::size_t Send(NativeSocket socket, const std::uint8_t* bytes, std::size_t size,
                 const std::string& subject, std::optional<SystemError>& error) {
  const int sent = ::send(Handle(socket), reinterpret_cast<const char*>(bytes),
                          static_cast<int>(std::min<std::size_t>(size, 1 << 20)), 0);
  if (sent >= 0) return static_cast<std::size_t>(sent);
  const int failure = ::WSAGetLastError();
  if (failure != WSAEWOULDBLOCK) {
    error = win32::WindowsError(static_cast<unsigned long>(failure), subject);
  }
  return 0;
}

Received Receive(NativeSocket socket, std::uint8_t* buffer, std::size_t size, std::size_t& count,
                 const std::string& subject, std::optional<SystemError>& error) {
  count = 0;
  const int got = ::recv(Handle(socket), reinterpret_cast<char*>(buffer),
                         static_cast<int>(std::min<std::size_t>(size, 1 << 20)), 0);
  if (got > 0) {
    count = static_cast<std::size_t>(got);
    return Received::kBytes;
  }
  if (got == 0) return Received::kClosed;
  const int failure = ::WSAGetLastError();
  if (failure == WSAEWOULDBLOCK) return Received::kNothing;
  error = win32::WindowsError(static_cast<unsigned long>(failure), subject);
  return Received::kFailed;
}

std::optional<SystemError> Wait(NativeSocket socket, bool for_room,
                                std::chrono::milliseconds timeout, const std::string& subject) {
  WSAPOLLFD p{Handle(socket), static_cast<SHORT>(POLLRDNORM | (for_room ? POLLWRNORM : 0)), 0};
  if (::WSAPoll(&p, 1, static_cast<INT>(timeout.count())) == SOCKET_ERROR) {
    return win32::WindowsError(static_cast<unsigned long>(::WSAGetLastError()), subject);
  }
  return std::nullopt;
}

// Winsock keeps no count a program can ask for what the peer has not
// acknowledged; the pace of the server's line stands for it.
std::size_t Unacknowledged(NativeSocket) { return 0; }

void Close(NativeSocket socket) {
  if (socket != kNoSocket) ::closesocket(Handle(socket));
}

}  // namespace korvane::socket_steps
