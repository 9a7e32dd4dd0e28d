// Telnet (RFC 854) and its COM-PORT-OPTION (RFC 2217), as a client to a
// serial device server needs them: what the network line writes, and a
// reader of what the server sends back.
//
// Principles of operation. The reader takes the server's bytes one at a
// time and never trusts them for a length: a subnegotiation is kept up to
// MAX_SUBNEGOTIATION bytes and the rest of it only counted, so nothing the
// server sends can make it read or write outside its own buffer or grow
// without a bound. Data bytes from the server (the board never talks back:
// they are noise) are counted and dropped. The writing side escapes every
// 0xFF of the data as IAC IAC, as the protocol requires.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace korvane::telnet {

inline constexpr std::uint8_t IAC = 255;
inline constexpr std::uint8_t DONT = 254;
inline constexpr std::uint8_t DO = 253;
inline constexpr std::uint8_t WONT = 252;
inline constexpr std::uint8_t WILL = 251;
inline constexpr std::uint8_t SB = 250;
inline constexpr std::uint8_t SE = 240;

inline constexpr std::uint8_t OPTION_BINARY = 0;
inline constexpr std::uint8_t OPTION_COM_PORT = 44;

// COM-PORT-OPTION's commands from client to server; the server's answer to
// each is the same command plus SERVER_REPLY, with the value now in force.
enum class ComPort : std::uint8_t {
  kSetBaudRate = 1,  // 4 bytes, most significant first; 0 asks
  kSetDataSize = 2,  // 5 to 8; 0 asks
  kSetParity = 3,    // 1 none, 2 odd, 3 even, 4 mark, 5 space; 0 asks
  kSetStopSize = 4,  // 1 one, 2 two, 3 one and a half; 0 asks
  kSetControl = 5,   // 1 no flow control; 0 asks
  kPurgeData = 12,   // 1 what the server received, 2 what it is to send, 3 both
};
inline constexpr std::uint8_t SERVER_REPLY = 100;
inline constexpr std::uint8_t PURGE_TRANSMIT = 2;

inline constexpr std::size_t MAX_SUBNEGOTIATION = 32;

struct Event {
  enum class Kind { kNegotiation, kSubnegotiation } kind = Kind::kNegotiation;
  std::uint8_t verb = 0;    // kNegotiation: WILL, WONT, DO or DONT
  std::uint8_t option = 0;  // the option negotiated, or the subnegotiation's
  // kSubnegotiation: its bytes after the option, IAC IAC read as one 0xFF;
  // at most MAX_SUBNEGOTIATION of them, `truncated` when there were more.
  std::array<std::uint8_t, MAX_SUBNEGOTIATION> data{};
  std::size_t length = 0;
  bool truncated = false;
};

class Reader {
 public:
  // Takes the server's next byte; returns the negotiation or subnegotiation
  // that byte completed, if any.
  std::optional<Event> Take(std::uint8_t byte);
  // The data bytes the server sent, read and dropped.
  std::size_t data_bytes() const { return data_bytes_; }

 private:
  enum class State { kData, kCommand, kOption, kSubOption, kSub, kSubCommand };
  State state_ = State::kData;
  Event event_;
  std::size_t data_bytes_ = 0;
};

// Appends `byte` of data to `out`: 0xFF as IAC IAC.
void AppendData(std::vector<std::uint8_t>& out, std::uint8_t byte);
void AppendNegotiation(std::vector<std::uint8_t>& out, std::uint8_t verb, std::uint8_t option);
// IAC SB COM-PORT-OPTION command value IAC SE, every 0xFF of `value` doubled.
void AppendComPort(std::vector<std::uint8_t>& out, ComPort command,
                   std::span<const std::uint8_t> value);

}  // namespace korvane::telnet
