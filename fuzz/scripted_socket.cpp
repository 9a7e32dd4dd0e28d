// The socket steps over a scripted server, for the network line's fuzz
// target: what the server sends is the script's, read a piece at a time, and
// what the line sends is kept; nothing waits.
#include "scripted_socket.h"

#include <algorithm>

#include "socket_steps.h"

namespace korvane::scripted_socket {

Script& TheScript() {
  static Script script;
  return script;
}

}  // namespace korvane::scripted_socket

namespace korvane::socket_steps {

using scripted_socket::Script;
using scripted_socket::TheScript;

// Every name is one address, found at once; the script starts with the
// connection.
std::vector<Address> Resolve(const std::string&, std::uint16_t, const std::string&,
                             std::optional<SystemError>&) {
  return {Address{}};
}

NativeSocket Connect(const std::vector<Address>&, std::chrono::milliseconds, std::size_t,
                     const std::string&, std::optional<SystemError>&) {
  Script& script = TheScript();
  script.connections.push_back(script.sent.size());
  return 3;
}

std::size_t Send(NativeSocket, const std::uint8_t* bytes, std::size_t size, const std::string&,
                 std::optional<SystemError>&) {
  Script& script = TheScript();
  // Room for a few bytes at a time, so that the line keeps what it could not send.
  const std::size_t room = std::min<std::size_t>(size, script.room);
  script.sent.insert(script.sent.end(), bytes, bytes + room);
  return room;
}

// Each look takes a header byte of the script: 0 nothing has arrived; 1 to
// 0xEF that many bytes of the script (or what is left); 0xF0 to 0xFD nothing,
// and room for that many bytes less 0xEF on the next sends; 0xFE the
// connection fails; 0xFF and the script's end, the server closed it.
Received Receive(NativeSocket, std::uint8_t* buffer, std::size_t size, std::size_t& count,
                 const std::string& subject, std::optional<SystemError>& error) {
  Script& script = TheScript();
  count = 0;
  if (script.at >= script.size) return Received::kClosed;
  const std::uint8_t header = script.data[script.at++];
  if (header == 0xFF) return Received::kClosed;
  if (header == 0xFE) {
    error = Refusal(Cause::kServerClosed, subject);
    return Received::kFailed;
  }
  if (header >= 0xF0) {
    script.room = header - 0xEFu;
    return Received::kNothing;
  }
  if (header == 0) return Received::kNothing;
  count = std::min({static_cast<std::size_t>(header), size, script.size - script.at});
  std::copy_n(script.data + script.at, count, buffer);
  script.at += count;
  return Received::kBytes;
}

std::optional<SystemError> Wait(NativeSocket, bool, std::chrono::milliseconds, const std::string&) {
  return std::nullopt;
}

std::size_t Unacknowledged(NativeSocket) { return 0; }

void Close(NativeSocket) {}

}  // namespace korvane::socket_steps
