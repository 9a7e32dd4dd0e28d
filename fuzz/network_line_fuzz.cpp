// The network line against a server whose every byte, and when it sends
// them, is the input's (scripted_socket.cpp): opened, its settings read and
// written, a frame offered, waited for, discarded, reopened. Whatever the
// server says, the line ends (the script runs out: the server closed the
// connection); what it sent on each connection is well formed Telnet: each
// negotiation said once, only COM-PORT-OPTION's commands with their values'
// lengths, and the frame's bytes in order, each 0xFF doubled (raw TCP: the
// frame's bytes alone); and it never counts more queued than it took.
//
// The input: a first byte (bits 0-1: raw TCP when both are set; bits 2-5:
// the frame's length in 20 bytes; bit 6: reopen at the end; bit 7: discard
// the frame), then the server's script.
#include <algorithm>
#include <bitset>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "line_kinds.h"
#include "platform/telnet.h"
#include "scripted_socket.h"

namespace {

namespace telnet = korvane::telnet;
using korvane::scripted_socket::TheScript;

void Check(bool condition) {
  if (!condition) std::abort();
}

// The value's length of each COM-PORT-OPTION command the line sends.
std::size_t ValueLength(std::uint8_t command) {
  switch (static_cast<telnet::ComPort>(command)) {
    case telnet::ComPort::kSetBaudRate:
      return 4;
    case telnet::ComPort::kSetDataSize:
    case telnet::ComPort::kSetParity:
    case telnet::ComPort::kSetStopSize:
    case telnet::ComPort::kSetControl:
    case telnet::ComPort::kPurgeData:
      return 1;
  }
  Check(false);
  return 0;
}

// The data bytes of one connection's Telnet, each of its commands checked;
// the connection may end in the middle of one, which the line still held.
std::vector<std::uint8_t> TelnetData(const std::vector<std::uint8_t>& sent) {
  std::vector<std::uint8_t> data;
  std::bitset<1024> said;
  std::size_t i = 0;
  const auto next = [&](std::uint8_t& byte) {
    if (i == sent.size()) return false;
    byte = sent[i++];
    return true;
  };
  std::uint8_t byte = 0;
  while (next(byte)) {
    if (byte != telnet::IAC) {
      data.push_back(byte);
      continue;
    }
    std::uint8_t command = 0;
    if (!next(command)) break;
    if (command == telnet::IAC) {
      data.push_back(telnet::IAC);
    } else if (command >= telnet::WILL) {
      std::uint8_t option = 0;
      if (!next(option)) break;
      const std::size_t key = (command - telnet::WILL) * 256u + option;
      Check(!said[key]);
      said[key] = true;
    } else {
      Check(command == telnet::SB);
      std::vector<std::uint8_t> sub;
      bool ended = false;
      while (next(byte)) {
        if (byte == telnet::IAC) {
          std::uint8_t after = 0;
          if (!next(after)) break;
          if (after == telnet::SE) {
            ended = true;
            break;
          }
          Check(after == telnet::IAC);
        }
        sub.push_back(byte);
      }
      if (!ended) break;
      Check(sub.size() >= 2 && sub[0] == telnet::OPTION_COM_PORT);
      Check(sub.size() == 2 + ValueLength(sub[1]));
    }
  }
  return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t settings = data[0];
  const bool raw = (settings & 3) == 3;
  std::vector<std::uint8_t> frame(((settings >> 2) & 15) * 20u);
  for (std::size_t i = 0; i < frame.size(); ++i)
    frame[i] = static_cast<std::uint8_t>(i * 37 + 0xF0);

  auto& script = TheScript();
  script = {};
  script.data = data + 1;
  script.size = size - 1;

  const auto line = korvane::MakeNetworkLine();
  Check(!line->Open(raw ? "tcp:127.0.0.1:4001" : "rfc2217:127.0.0.1:4001"));
  std::size_t taken = 0;
  if (!line->ReadSettings() && !line->WriteSettings()) {
    // Every look takes some of the script, which ends in a closed connection.
    for (std::size_t tries = 0; taken < frame.size() && tries < 1000000; ++tries) {
      const auto offer = line->OfferByte(frame[taken]);
      if (offer.taken) ++taken;
      if (offer.error) break;
      if (!offer.taken) {
        line->Poll();
        static_cast<void>(line->WaitForRoom(std::chrono::milliseconds(0)));
      }
    }
    const std::size_t queued = line->QueuedBytes();
    Check(queued <= std::max<std::size_t>(taken, 1));
    line->Poll();
    if (settings & 0x80) static_cast<void>(line->DiscardQueued());
  }
  static_cast<void>(line->Failure());
  if (settings & 0x40) static_cast<void>(line->ReopenIfDropped());
  line->Close();

  // The first connection carried the frame; a second one, its settings alone.
  const auto& starts = script.connections;
  for (std::size_t c = 0; c < starts.size(); ++c) {
    const std::size_t end = c + 1 < starts.size() ? starts[c + 1] : script.sent.size();
    const std::vector<std::uint8_t> sent(
        script.sent.begin() + static_cast<std::ptrdiff_t>(starts[c]),
        script.sent.begin() + static_cast<std::ptrdiff_t>(end));
    const std::vector<std::uint8_t> bytes = raw ? sent : TelnetData(sent);
    const std::size_t frame_bytes = c == 0 ? taken : 0;
    Check(bytes.size() <= frame_bytes && std::equal(bytes.begin(), bytes.end(), frame.begin()));
  }
  return 0;
}
