// The serial port to the board: one RAII class over a POSIX tty.
//
// The board link is one-way: the port is opened write-only and nothing is ever
// read back. Writes are synchronous, one byte per call, so that a failure is
// known at the byte where it happened.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string>

namespace korvane {

// Where bytes of the board frame go. The serial port is the real one; tests
// and the sender's progress wrappers provide others.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes one byte; false when it could not be written (no port, device gone).
  virtual bool WriteByte(std::uint8_t byte) = 0;
};

// A port's line settings as the driver reports them.
using PortSettings = struct termios;

class SerialPort : public ByteSink {
 public:
  SerialPort() = default;  // no port
  ~SerialPort() override;
  SerialPort(SerialPort&& other) noexcept;
  SerialPort& operator=(SerialPort&& other) noexcept;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens `device` write-only, without becoming its controlling terminal, and
  // exclusive against every other process (TIOCEXCL, and an advisory flock,
  // since root passes TIOCEXCL). Closes any port held before. On failure the
  // object holds no port and the errno of the failed step is returned; 0 means
  // success.
  int Open(const std::string& device);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // The two configuration steps, which fail separately.
  // Reads the current settings into `settings`.
  bool ReadSettings(PortSettings& settings) const;
  // Sets 9600 baud, 8 data bits, no parity, one stop bit in `settings` and
  // writes them; every other setting stays as the driver reported it, except
  // output post-processing, which is turned off: a tty's default newline
  // mapping would turn every 0x0A image byte into 0x0D 0x0A.
  bool WriteSettings(PortSettings& settings) const;

  bool WriteByte(std::uint8_t byte) override;

 private:
  int fd_ = -1;
};

// Says why an open failed, for the operator: the device, the system's words,
// and what to do about it where there is something to do.
std::string DescribeOpenError(const std::string& device, int error);

}  // namespace korvane
