/*
 * Recognizes and splits network port names of the form scheme:host:port, where the scheme is
 * "tcp:" or "rfc2217:" matched regardless of case. IsNetworkName checks only the prefix.
 * ParseNetworkName also requires a nonempty host with no spaces or tabs, brackets around any host
 * containing colons, and a decimal port.
 */
#include "platform/network_name.h"

#include <algorithm>

namespace korvane {

namespace {

struct Scheme {
  std::string_view prefix;
  NetworkScheme scheme;
};
constexpr Scheme kSchemes[] = {{"tcp:", NetworkScheme::kRawTcp},
                               {"rfc2217:", NetworkScheme::kRfc2217}};

bool StartsWithWord(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  return std::equal(word.begin(), word.end(), text.begin(), [](char w, char t) {
    // Only the text's letters are lowered, so each prefix in kSchemes must be written in lower
    // case; "TCP:x:1" then matches "tcp:".
    return w == (t >= 'A' && t <= 'Z' ? static_cast<char>(t + 32) : t);
  });
}

const Scheme* SchemeOf(std::string_view name) {
  for (const Scheme& scheme : kSchemes) {
    if (StartsWithWord(name, scheme.prefix)) return &scheme;
  }
  return nullptr;
}

std::optional<std::uint16_t> Port(std::string_view digits) {
  // More than five digits is refused before the loop, so port reaches at most 99999 and cannot
  // overflow.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned long port = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + static_cast<unsigned long>(c - '0');
  }
  // Zero is refused, and so are 65536 through 99999.
  if (port == 0 || port > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

}  // namespace

bool IsNetworkName(std::string_view name) { return SchemeOf(name) != nullptr; }

std::optional<NetworkName> ParseNetworkName(std::string_view name) {
  const Scheme* scheme = SchemeOf(name);
  if (!scheme) return std::nullopt;
  std::string_view rest = name.substr(scheme->prefix.size());
  std::string_view host;
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    // For "[::1]:80", close is 4 and rest[5] is ':', so host becomes "::1" and rest becomes "80".
    if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
      return std::nullopt;
    }
    host = rest.substr(1, close - 1);
    rest.remove_prefix(close + 2);
    if (host.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  } else {
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = rest.substr(0, colon);
    rest.remove_prefix(colon + 1);
    // An IPv6 address's colons would make its port ambiguous.
    if (host.find_first_of("[]") != std::string_view::npos ||
        rest.find(':') != std::string_view::npos) {
      return std::nullopt;
    }
  }
  if (host.empty() || host.find_first_of(" \t") != std::string_view::npos) return std::nullopt;
  const auto port = Port(rest);
  if (!port) return std::nullopt;
  return NetworkName{scheme->scheme, std::string(host), *port};
}

}  // namespace korvane
