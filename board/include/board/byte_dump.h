// Every byte the board receives, written to a file as it comes (--dump).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/system_error.h"

namespace korvane {

class ByteDump {
 public:
  ByteDump() = default;  // dumps nothing
  ~ByteDump();
  ByteDump(const ByteDump&) = delete;
  ByteDump& operator=(const ByteDump&) = delete;

  // Creates or empties the regular file at `path` and dumps into it from now
  // on; else why not. A FIFO, a device or a folder at `path` is refused (kind
  // kNotRegularFile) and left as it is, without opening it (a FIFO with no
  // reader would never open).
  std::optional<SystemError> Open(const std::string& path);
  const std::string& path() const { return path_; }

  // Appends the bytes. Returns the error of a write that failed; the dump is
  // then closed and nothing more is dumped. Nothing when not dumping.
  std::optional<SystemError> Write(const std::uint8_t* data, std::size_t size);

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace korvane
