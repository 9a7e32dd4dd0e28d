// Every byte the board receives, written to a file as it comes (--dump).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane {

class ByteDump {
 public:
  ByteDump() = default;  // dumps nothing
  ~ByteDump();
  ByteDump(const ByteDump&) = delete;
  ByteDump& operator=(const ByteDump&) = delete;

  struct Opening {
    bool opened = false;
    bool not_a_file = false;  // something other than a regular file is at the path
    std::string message;      // why it was not opened, for a person
  };
  // Creates or empties the regular file at `path` and dumps into it from now
  // on. A FIFO, a device or a folder at `path` is refused and left as it is,
  // without opening it (a FIFO with no reader would never open).
  Opening Open(const std::string& path);
  const std::string& path() const { return path_; }

  // Appends the bytes. Returns 0, or the error number of a write that failed;
  // the dump is then closed and nothing more is dumped. 0 when not dumping.
  int Write(const std::uint8_t* data, std::size_t size);

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace korvane
