// The steps the network line (platform/network_line.cpp) takes, each filled
// in by posix/ (BSD sockets) and by win32/ (Winsock 2). Internal to the seam.
//
// Principles of operation. The network line's rules (the Telnet and RFC 2217
// dialogue, the pace of the remote line, what "queued" means, when a frame is
// out) are written once, over these steps; a step does one thing to a socket
// and says how it went, in the system's own words, naming `subject` (the
// line's name as the operator gave it). No step waits without a bound.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/system_error.h"

namespace korvane::socket_steps {

// A connected socket: a descriptor, or a SOCKET as a number.
using NativeSocket = std::intptr_t;
inline constexpr NativeSocket kNoSocket = -1;

// One address a name resolved to, as the system's connect takes it.
struct Address {
  int family = 0;
  int socktype = 0;
  int protocol = 0;
  std::vector<std::uint8_t> bytes;  // the system's socket address
};

// The addresses of the system's list `found` (an addrinfo, of either system).
template <typename AddrInfo>
std::vector<Address> AddressesOf(const AddrInfo* found) {
  std::vector<Address> addresses;
  for (const AddrInfo* address = found; address; address = address->ai_next) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(address->ai_addr);
    addresses.push_back({address->ai_family, address->ai_socktype, address->ai_protocol,
                         std::vector<std::uint8_t>(bytes, bytes + address->ai_addrlen)});
  }
  return addresses;
}

// The addresses of `host` for TCP `port`, in the system's order; none and
// `error` when it fails. Waits as long as the system's resolver does, which
// no caller can bound: the network line runs it on a thread of its own.
std::vector<Address> Resolve(const std::string& host, std::uint16_t port,
                             const std::string& subject, std::optional<SystemError>& error);

// Connects to the first of `addresses` that answers, giving up after
// `timeout`: a non-blocking socket with TCP keep-alive on, no Nagle delay and
// a send buffer of about `send_buffer` bytes. kNoSocket and `error` when it
// fails.
NativeSocket Connect(const std::vector<Address>& addresses, std::chrono::milliseconds timeout,
                     std::size_t send_buffer, const std::string& subject,
                     std::optional<SystemError>& error);

// Sends what the socket has room for of `bytes`, without waiting: how many
// it took (0 when it has no room, or on an error, which is set).
std::size_t Send(NativeSocket socket, const std::uint8_t* bytes, std::size_t size,
                 const std::string& subject, std::optional<SystemError>& error);

enum class Received { kBytes, kNothing, kClosed, kFailed };
// Reads what has arrived, up to `size` bytes into `buffer`, without waiting.
// kClosed: the server closed the connection; kFailed sets `error`.
Received Receive(NativeSocket socket, std::uint8_t* buffer, std::size_t size, std::size_t& count,
                 const std::string& subject, std::optional<SystemError>& error);

// Returns once bytes arrived, or (`for_room`) the socket has room, or the
// connection failed, or after `timeout`.
std::optional<SystemError> Wait(NativeSocket socket, bool for_room,
                                std::chrono::milliseconds timeout, const std::string& subject);

// Bytes sent that the peer has not acknowledged yet; 0 where the system does
// not tell.
std::size_t Unacknowledged(NativeSocket socket);

void Close(NativeSocket socket);

}  // namespace korvane::socket_steps
