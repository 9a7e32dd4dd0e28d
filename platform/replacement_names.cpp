// The names ReplaceFile gives its lock file and its temporary files, shared
// by both halves of the seam, so a console on either finds what the other left.
#include <algorithm>

#include "platform/files.h"

namespace korvane {

namespace {

constexpr std::string_view kMark = ".tmp-";
constexpr std::string_view kDigits =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kSaltDigits = 6;

// splitmix64: callers pass a process id, a clock and a count, which differ in
// few bits; this spreads them over all the digits.
std::uint64_t Spread(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15u;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
  return x ^ (x >> 31);
}

}  // namespace

std::string ReplacementLockPath(const std::string& path) {
#ifdef _WIN32
  const std::size_t name = path.find_last_of("/\\") + 1;
#else
  const std::size_t name = path.rfind('/') + 1;
#endif
  // npos + 1 is 0: a bare name.
  return path.substr(0, name) + "." + path.substr(name) + ".lock";
}

std::string ReplacementName(std::string_view name, std::uint64_t salt) {
  std::string result(name);
  result += kMark;
  std::uint64_t digits = Spread(salt);
  for (std::size_t i = 0; i < kSaltDigits; ++i) {
    result += kDigits[digits % kDigits.size()];
    digits /= kDigits.size();
  }
  return result;
}

bool IsReplacementName(std::string_view name, std::string_view candidate) {
  if (candidate.size() != name.size() + kMark.size() + kSaltDigits ||
      !candidate.starts_with(name) || candidate.substr(name.size(), kMark.size()) != kMark) {
    return false;
  }
  const std::string_view salt = candidate.substr(name.size() + kMark.size());
  return std::all_of(salt.begin(), salt.end(),
                     [](char c) { return kDigits.find(c) != std::string_view::npos; });
}

}  // namespace korvane
