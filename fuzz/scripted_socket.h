// The scripted server behind the network line's fuzz target (see
// scripted_socket.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane::scripted_socket {

struct Script {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;
  std::size_t room = 64;                 // bytes a send takes at most
  std::vector<std::uint8_t> sent;        // what the line sent, in order
  std::vector<std::size_t> connections;  // where in `sent` each connection's bytes begin
};

Script& TheScript();

}  // namespace korvane::scripted_socket
