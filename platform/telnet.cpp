/*
 * Reads and writes the Telnet byte stream of a network line. Reader::Take is a state machine fed
 * one received byte at a time: it counts data bytes and returns an Event only when a negotiation
 * (IAC, verb, option) or a subnegotiation (IAC SB option … IAC SE) ends. The Append functions
 * build outgoing bytes, doubling any 255 in data.
 */
#include "platform/telnet.h"

namespace korvane::telnet {

std::optional<Event> Reader::Take(std::uint8_t byte) {
  switch (state_) {
    case State::kData:
      if (byte == IAC) {
        state_ = State::kCommand;
      } else {
        ++data_bytes_;
      }
      return std::nullopt;
    case State::kCommand:
      if (byte == IAC) {
        ++data_bytes_;
        state_ = State::kData;
      } else if (byte >= WILL) {
        event_ = Event{};
        event_.verb = byte;
        state_ = State::kOption;
      } else if (byte == SB) {
        event_ = Event{};
        event_.kind = Event::Kind::kSubnegotiation;
        state_ = State::kSubOption;
      } else {
        // NOP, GA, a stray SE and the rest carry nothing for the line.
        state_ = State::kData;
      }
      return std::nullopt;
    case State::kOption:
      event_.option = byte;
      state_ = State::kData;
      return event_;
    case State::kSubOption:
      event_.option = byte;
      state_ = State::kSub;
      return std::nullopt;
    case State::kSub:
      if (byte == IAC) {
        state_ = State::kSubCommand;
        return std::nullopt;
      }
      break;
    case State::kSubCommand:
      if (byte == SE) {
        state_ = State::kData;
        return event_;
      }
      if (byte != IAC) {
        // A command inside a subnegotiation ends it unread, and counts as the
        // command it is.
        state_ = State::kCommand;
        return Take(byte);
      }
      // IAC IAC inside a subnegotiation: one 255 in its data, stored below.
      state_ = State::kSub;
      break;
  }
  // Data beyond the event's fixed buffer is dropped and only marked as truncated.
  if (event_.length < event_.data.size()) {
    event_.data[event_.length++] = byte;
  } else {
    event_.truncated = true;
  }
  return std::nullopt;
}

void AppendData(std::vector<std::uint8_t>& out, std::uint8_t byte) {
  if (byte == IAC) out.push_back(IAC);
  out.push_back(byte);
}

void AppendNegotiation(std::vector<std::uint8_t>& out, std::uint8_t verb, std::uint8_t option) {
  out.insert(out.end(), {IAC, verb, option});
}

void AppendComPort(std::vector<std::uint8_t>& out, ComPort command,
                   std::span<const std::uint8_t> value) {
  out.insert(out.end(), {IAC, SB, OPTION_COM_PORT, static_cast<std::uint8_t>(command)});
  for (const std::uint8_t byte : value) AppendData(out, byte);
  out.insert(out.end(), {IAC, SE});
}

}  // namespace korvane::telnet
