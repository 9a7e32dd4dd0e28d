// The names of lines that lead to a serial device server over the network,
// beside the device paths and COM names the serial line opens otherwise.
//
//   tcp:HOST:PORT      raw TCP: the bytes pass to the server's line unchanged
//   rfc2217:HOST:PORT  Telnet with the COM-PORT-OPTION, which sets the line
//
// HOST is a name, an IPv4 address or an IPv6 address in brackets ([::1]);
// PORT is 1 to 65535. The scheme is found whatever its case. A name that
// starts with a scheme is a network name: when the rest is no host and port,
// it is malformed, never a device path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

enum class NetworkScheme { kRawTcp, kRfc2217 };

struct NetworkName {
  NetworkScheme scheme = NetworkScheme::kRawTcp;
  std::string host;  // without the brackets of an IPv6 address
  std::uint16_t port = 0;
  bool operator==(const NetworkName&) const = default;
};

// Whether `name` starts with "tcp:" or "rfc2217:".
bool IsNetworkName(std::string_view name);
// The host and port of a network name; nothing when `name` is no network
// name or a malformed one (no port, port 0 or above 65535, an empty host, an
// IPv6 address without its brackets).
std::optional<NetworkName> ParseNetworkName(std::string_view name);

}  // namespace korvane
