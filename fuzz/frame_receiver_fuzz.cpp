// The virtual board's receiver fed bytes in any chunking, with the line going
// quiet anywhere: each frame it ends is the frame of exactly the bytes fed
// since the last end, judged as one piece.
//
// The input is a run of chunks, each a header byte h and then:
//   h == 0      the line goes quiet (EndOfLine);
//   h < 0x80    h bytes of the input, fed in one call;
//   h >= 0x80   one byte of the input fed (h - 0x7F) * 4 times in one call,
//               so that a short input makes whole blocks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "board/frame_receiver.h"

namespace {

using korvane::FrameReceiver;
using korvane::ReceivedFrame;

void Check(bool condition) {
  if (!condition) std::abort();
}

// Not traced for coverage: its comparisons say nothing of the receiver's paths.
__attribute__((no_sanitize("coverage"))) void CheckEnded(FrameReceiver& receiver,
                                                         const std::vector<std::uint8_t>& fed) {
  Check(receiver.Received() == fed.size());
  const auto frame = receiver.EndOfLine();
  Check(frame.has_value() == !fed.empty());
  Check(!receiver.Receiving() && receiver.Received() == 0);
  if (!frame) return;
  Check(frame->byte_count == fed.size());
  Check(frame->bytes.size() <= std::min(fed.size(), korvane::MAX_RECEIVED_FRAME_BYTES + 1));
  Check(std::equal(frame->bytes.begin(), frame->bytes.end(), fed.begin()));
  const ReceivedFrame whole = korvane::JudgeFrame(frame->bytes, fed.size());
  Check(whole.status == frame->status);
  Check(whole.problem == frame->problem);
  Check(whole.blocks == frame->blocks);
  Check(whole.text_bytes == frame->text_bytes);
  Check(frame->image_bytes() <= frame->bytes.size());
  Check(frame->shown_columns() >= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FrameReceiver receiver;
  std::vector<std::uint8_t> fed;
  std::size_t at = 0;
  while (at < size) {
    const std::uint8_t header = data[at++];
    if (header == 0) {
      CheckEnded(receiver, fed);
      fed.clear();
    } else if (header < 0x80) {
      const std::size_t count = std::min<std::size_t>(header, size - at);
      receiver.Feed(data + at, count);
      fed.insert(fed.end(), data + at, data + at + count);
      at += count;
    } else if (at < size) {
      const std::vector<std::uint8_t> run((header - 0x7Fu) * 4, data[at++]);
      receiver.Feed(run.data(), run.size());
      fed.insert(fed.end(), run.begin(), run.end());
    }
  }
  CheckEnded(receiver, fed);
  return 0;
}
