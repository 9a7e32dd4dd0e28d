// The Telnet and RFC 2217 reader over any bytes a server may send: every
// event lies within its buffer, a subnegotiation longer than the buffer says
// so, a negotiation carries one of the four verbs, and the data bytes
// counted never pass the bytes read; the same bytes read in two pieces give
// the same events as read in one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/telnet.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

struct Seen {
  std::vector<korvane::telnet::Event> events;
  std::size_t data_bytes = 0;
};

Seen Read(const std::uint8_t* data, std::size_t size, std::size_t split) {
  using korvane::telnet::Event;
  Seen seen;
  korvane::telnet::Reader first, second;
  korvane::telnet::Reader* reader = &first;
  for (std::size_t i = 0; i < size; ++i) {
    // The second reader carries on where the first left off.
    if (i == split) {
      second = first;
      reader = &second;
    }
    if (const auto event = reader->Take(data[i])) {
      Check(event->length <= event->data.size());
      Check(!event->truncated || event->length == event->data.size());
      if (event->kind == Event::Kind::kNegotiation) {
        Check(event->verb >= korvane::telnet::WILL && event->length == 0);
      }
      seen.events.push_back(*event);
    }
    Check(reader->data_bytes() <= i + 1);
  }
  seen.data_bytes = reader->data_bytes();
  return seen;
}

bool Same(const korvane::telnet::Event& a, const korvane::telnet::Event& b) {
  return a.kind == b.kind && a.verb == b.verb && a.option == b.option && a.length == b.length &&
         a.truncated == b.truncated && a.data == b.data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Seen whole = Read(data, size, size);
  const Seen split = Read(data, size, size / 2);
  Check(whole.data_bytes == split.data_bytes && whole.events.size() == split.events.size());
  for (std::size_t i = 0; i < whole.events.size(); ++i) {
    Check(Same(whole.events[i], split.events[i]));
  }
  return 0;
}
