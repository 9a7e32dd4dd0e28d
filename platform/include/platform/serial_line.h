// The serial line to the board, through the seam.
//
// The link is one-way: the line is opened for writing, exclusive against every
// other program, and nothing is ever read back. Exclusive by a lock of our own
// too, held while the line is open (an flock on Linux, a named mutex keyed by
// the port's name on Windows), since the driver's own exclusion lets some in
// (root past TIOCEXCL, a second program under wine): the second is refused
// as busy before it touches the port. Configuring is two steps that
// fail separately: the driver's settings are read and kept, then 9600 baud,
// 8 data bits, no parity and one stop bit are set on them and written back.
// The board never talks back, so nothing that arrives on the receiving side
// (noise on an unused line) may act on the output: flow control is off (no
// XON/XOFF either way, no CTS or DSR hold; on Linux the modem lines are not
// watched either, CLOCAL), nothing received is echoed back onto the line, and
// no received control character or break flushes it. Output post-processing
// is off too (a tty's newline mapping would turn every 0x0A image byte into
// 0x0D 0x0A). Every other setting stays as the driver reported it.
//
// Opening throws away what an earlier process left in the driver's output
// queue (a sender that was killed mid-frame), so that its tail never runs
// into the next frame.
//
// Bytes are handed over one per call, so that a failure is known at the byte
// where it happened, and no call waits without a bound: a byte the driver has
// no room for is offered again after WaitForRoom, so whoever writes can stop
// between any two bytes. What the driver still holds can be counted and
// thrown away, so that Stop cuts the line at once.
//
// The same line may lead to a serial device server over the network
// (platform/network_name.h): tcp:HOST:PORT or rfc2217:HOST:PORT, opened by
// MakeSerialLine's line as a device is. There the "driver" is the connection
// and the server's line behind it: what it holds is what the server has not
// acknowledged or cannot yet have put on its line at 9600 baud.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/frame_record.h"
#include "platform/system_error.h"

namespace korvane {

class SerialLine {
 public:
  virtual ~SerialLine() = default;

  // Opens `device` (a path on Linux, a name such as COM2 on Windows, or a
  // network name, connected within about NETWORK_CONNECT_WAIT) and
  // throws away what its driver still held to send. Closes any line held
  // before, also when the open fails. The master side of a pseudo-terminal,
  // which leads to no board, is refused as no serial port, and so is the
  // program's own terminal (its controlling terminal, or one of its standard
  // streams), before anything acts on it; a port another program has open,
  // as busy (ErrorKind::kBusy).
  virtual std::optional<SystemError> Open(const std::string& device) = 0;
  // Puts back the settings the line came with, where WriteSettings changed them.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;

  // Reads the driver's current settings and keeps them.
  virtual std::optional<SystemError> ReadSettings() = 0;
  // Sets 9600 8N1, no flow control and nothing acting on received bytes on
  // the settings ReadSettings kept, and writes them.
  virtual std::optional<SystemError> WriteSettings() = 0;

  struct Offer {
    bool taken = false;                // the driver took the byte
    std::optional<SystemError> error;  // the line failed; nothing was taken
  };
  // Hands one byte to the driver if it has room for it now; never waits.
  virtual Offer OfferByte(std::uint8_t byte) = 0;
  // Returns once the driver may have room for a byte, or after `timeout`,
  // whichever comes first.
  virtual std::optional<SystemError> WaitForRoom(std::chrono::milliseconds timeout) = 0;
  // Bytes taken that the driver still holds, not yet on the line; 0 where
  // the driver does not tell (a pseudo-terminal). A query: it sends nothing.
  virtual std::size_t QueuedBytes() = 0;
  // The line's own work while the writer waits for what it holds to go out,
  // called between looks at QueuedBytes; never waits. A network line reads
  // and answers what the server sent and, once every byte can be on the
  // server's line, asks an RFC 2217 server to confirm that it has them all
  // (QueuedBytes counts them out only after its answer). Nothing to do for a
  // serial port.
  virtual void Poll() {}
  // False where QueuedBytes may be 0 whatever the driver holds: the slave
  // side of a pseudo-terminal, which takes some 20 KB ahead of its reader,
  // and any port under wine, which may lead to one.
  virtual bool TellsQueue() const = 0;
  // Throws away what the driver still holds.
  virtual std::optional<SystemError> DiscardQueued() = 0;
  // Whether DiscardQueued reaches everything not yet on the board's line: a
  // device server over raw TCP still sends what it already holds.
  virtual bool DiscardReachesAll() const { return true; }

  // Whether the line failed since a byte was last offered: a connection the
  // server closed or reset while the last bytes went out. A serial port
  // tells at the next byte instead.
  virtual std::optional<SystemError> Failure() { return std::nullopt; }
  // Before a Send: a line whose far end dropped it while it was idle (a
  // connection a device server or a NAT closed) is opened again, once, and
  // its settings read and written again; nothing to do for a serial port.
  // Returns why that failed; the line is then closed.
  virtual std::optional<SystemError> ReopenIfDropped() { return std::nullopt; }

  // While the line is open: the record of the last frame on its port, kept
  // beside the port's lock by the name it was opened by
  // (platform/frame_record.h); std::nullopt where none is kept or none can be
  // trusted.
  virtual std::optional<FrameRecord> LastFrame() { return std::nullopt; }
  // While the line is open: marks the frame on it, stamped with the time now.
  // A mark that could not be kept only makes the next sender keep the quiet.
  virtual void MarkFrame(FrameMark /*mark*/) {}
};

// How long Open waits for a network connection before it gives up.
inline constexpr std::chrono::milliseconds NETWORK_CONNECT_WAIT{3000};

// The system's serial line, with no line open: a device or a network name,
// whichever Open is given.
std::unique_ptr<SerialLine> MakeSerialLine();

// The system's own name for its serial port `number` (1 for the first), the
// device the console opens as COM`number` unless told otherwise: /dev/ttyS0
// for 1 on Linux, COM1 on Windows.
std::string SystemPortName(int number);

}  // namespace korvane
