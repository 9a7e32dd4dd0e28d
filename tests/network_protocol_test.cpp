// The network line's protocol, apart from any socket: its names, and Telnet
// with the COM-PORT-OPTION as written and as read.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/network_name.h"
#include "platform/telnet.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each case gives the name, what IsNetworkName must say of it, and what ParseNetworkName must
// return. The scheme is matched in any case, and brackets around an IPv6 host are dropped from the
// parsed host.
TEST(NetworkNameTest, ReadsTheHostAndPortOfEachFormAndRefusesTheRest) {
  constexpr auto kTcp = NetworkScheme::kRawTcp;
  constexpr auto kTelnet = NetworkScheme::kRfc2217;
  struct Case {
    const char* name;
    // True for every name that begins with a known scheme, even when the rest then fails to parse,
    // as with "tcp:" or "tcp:host:0".
    bool network;
    // The host without brackets and the port as a number, or nullopt where the parse must refuse
    // the name.
    std::optional<NetworkName> parsed;
  };
  const Case cases[] = {
      {"tcp:192.168.1.20:4001", true, NetworkName{kTcp, "192.168.1.20", 4001}},
      {"rfc2217:board.local:2217", true, NetworkName{kTelnet, "board.local", 2217}},
      {"RFC2217:[::1]:65535", true, NetworkName{kTelnet, "::1", 65535}},
      {"Tcp:[fe80::1%eth0]:1", true, NetworkName{kTcp, "fe80::1%eth0", 1}},
      {"tcp:host", true, std::nullopt},            // no port
      {"tcp:host:", true, std::nullopt},           // an empty port
      {"tcp:host:0", true, std::nullopt},          // port 0
      {"tcp:host:65536", true, std::nullopt},      // above 65535
      {"tcp:host:040001", true, std::nullopt},     // six digits
      {"tcp:host:+80", true, std::nullopt},        // no number
      {"tcp::4001", true, std::nullopt},           // an empty host
      {"rfc2217:[]:4001", true, std::nullopt},     // an empty host in brackets
      {"rfc2217:::1:4001", true, std::nullopt},    // IPv6 without its brackets
      {"rfc2217:[::1]4001", true, std::nullopt},   // no colon after the bracket
      {"rfc2217:[::1:4001", true, std::nullopt},   // no closing bracket
      {"tcp:two words:4001", true, std::nullopt},  // a blank in the host
      {"tcp:", true, std::nullopt},
      {"/dev/ttyUSB0", false, std::nullopt},
      {"COM5", false, std::nullopt},
      {"./tcp:host:1", false, std::nullopt},  // a path that merely holds one
      {"telnet:host:23", false, std::nullopt},
  };
  for (const Case& c : cases) {
    // Tags each failure below with the name of the case that made it.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsNetworkName(c.name), c.network);
    EXPECT_EQ(ParseNetworkName(c.name), c.parsed);
  }
}

// AppendData doubles a 0xFF (IAC) data byte, so the four bytes given become six: 01, FF FF, 0D, FF
// FF.
TEST(TelnetTest, DataDoublesEveryIacAndSubnegotiationValuesToo) {
  Bytes out;
  for (const std::uint8_t byte : {0x01, 0xFF, 0x0D, 0xFF}) telnet::AppendData(out, byte);
  EXPECT_EQ(out, (Bytes{0x01, 0xFF, 0xFF, 0x0D, 0xFF, 0xFF}));
  out.clear();
  const std::uint8_t baud[] = {0x00, 0x00, 0xFF, 0x80};
  // Framed as IAC SB 44, the command byte 1, the value with its 0xFF doubled, then IAC SE. The
  // expected bytes below show that kSetBaudRate is 1.
  telnet::AppendComPort(out, telnet::ComPort::kSetBaudRate, baud);
  // Appends IAC WILL 44, the last three expected bytes.
  telnet::AppendNegotiation(out, telnet::WILL, telnet::OPTION_COM_PORT);
  EXPECT_EQ(out, (Bytes{255, 250, 44, 1, 0, 0, 255, 255, 0x80, 255, 240, 255, 251, 44}));
}

// What a server sends, one byte at a time, and the events it makes.
TEST(TelnetTest, TheReaderFindsEveryEventAndKeepsItsBufferBounded) {
  using Kind = telnet::Event::Kind;
  // verb is checked on negotiations and data on subnegotiations; a subnegotiation's data is the
  // bytes after its option.
  struct Expected {
    Kind kind;
    std::uint8_t verb;
    std::uint8_t option;
    Bytes data;
    bool truncated;
  };
  // A subnegotiation for option 44 with command 106 and 100 values, so 101 data bytes, more than
  // the reader keeps.
  Bytes long_one = {255, 250, 44, 106};
  for (int i = 0; i < 100; ++i) long_one.push_back(static_cast<std::uint8_t>(i));
  long_one.insert(long_one.end(), {255, 240});
  struct Case {
    const char* name;
    Bytes from_server;
    std::vector<Expected> events;
    // The number of plain data bytes the reader counts outside commands. In the escaped case, 'a',
    // the doubled 255 and 'b' make 3.
    std::size_t data_bytes;
  };
  // A Telnet command that comes inside a subnegotiation drops the unfinished subnegotiation
  // without an event. NOP, GA and an SE with no SB before it each give no event.
  const Case cases[] = {
      {"ser2net's greeting",
       {255, 251, 3, 255, 253, 3, 255, 251, 1, 255, 254, 1, 255, 253, 0, 255, 251, 0, 255, 253, 44},
       {{Kind::kNegotiation, telnet::WILL, 3, {}, false},
        {Kind::kNegotiation, telnet::DO, 3, {}, false},
        {Kind::kNegotiation, telnet::WILL, 1, {}, false},
        {Kind::kNegotiation, telnet::DONT, 1, {}, false},
        {Kind::kNegotiation, telnet::DO, 0, {}, false},
        {Kind::kNegotiation, telnet::WILL, 0, {}, false},
        {Kind::kNegotiation, telnet::DO, 44, {}, false}},
       0},
      {"a reply with an escaped 0xFF, amid data",
       {'a', 255, 255, 255, 250, 44, 101, 0, 0, 255, 255, 0x80, 255, 240, 'b'},
       {{Kind::kSubnegotiation, 0, 44, {101, 0, 0, 0xFF, 0x80}, false}},
       3},
      {"longer than the buffer",
       long_one,
       {{Kind::kSubnegotiation, 0, 44,
         [] {
           // The reader keeps only 32 data bytes: 106 and the values 0 to 30. It marks the event
           // truncated.
           Bytes kept = {106};
           for (int i = 0; i < 31; ++i) kept.push_back(static_cast<std::uint8_t>(i));
           return kept;
         }(),
         true}},
       0},
      {"a command inside a subnegotiation ends it",
       {255, 250, 44, 101, 1, 255, 251, 0},
       {{Kind::kNegotiation, telnet::WILL, 0, {}, false}},
       0},
      {"NOP, GA and a stray SE carry nothing", {255, 241, 255, 249, 255, 240, 'x'}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    telnet::Reader reader;
    std::vector<telnet::Event> events;
    // Bytes go in one at a time. Take returns an event only on the byte that completes a command.
    for (const std::uint8_t byte : c.from_server) {
      if (const auto event = reader.Take(byte)) events.push_back(*event);
    }
    ASSERT_EQ(events.size(), c.events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].kind, c.events[i].kind);
      EXPECT_EQ(events[i].verb, c.events[i].verb);
      EXPECT_EQ(events[i].option, c.events[i].option);
      // Only the first `length` bytes of `data` belong to the event.
      EXPECT_EQ(Bytes(events[i].data.begin(), events[i].data.begin() + events[i].length),
                c.events[i].data);
      EXPECT_EQ(events[i].truncated, c.events[i].truncated);
    }
    // This count must hold across every event of the case, not only the last one.
    EXPECT_EQ(reader.data_bytes(), c.data_bytes);
  }
}

}  // namespace
}  // namespace korvane
