// The receiving end of the board link: received bytes back into board frames.
//
// The frame has no length field of its own (header byte 1 keeps only the low
// 8 bits of the block count), so a frame ends when the line goes quiet for
// FRAME_IDLE_GAP_MS. The receiver itself keeps no clock: its owner feeds it the
// bytes as they come and tells it when the line has been idle that long.
//
// A frame is judged when it ends. Its header keeps the block count in 8 bits,
// so a header of S blocks (S = byte 1 + 1) allows S, S + 256, S + 512, ...
// blocks, and the board cannot tell a frame that stopped right on one of
// those lengths from a whole one. What it can tell:
// - kNoise: the bytes do not begin with a header 0x01, r-groups, rest < 16, 0x0D.
// - kGood: B whole 256-byte blocks, a count the header allows. Its text had
//   n = 16 * (B - 1) + rest bytes. When B is not S itself, the note says
//   that the header's count was ambiguous.
// - kPartial: the header (or part of it) came, but fewer data bytes than a
//   frame the header allows: short of S blocks, the sender stopped; between
//   two allowed counts, it stopped short of the longer one, or the shorter one
//   came with bytes too many, and the problem says both.
// - kDamaged: what came cannot be one frame: another frame's header follows
//   where an allowed count of blocks ends (frames ran together), or it is
//   longer than any frame the header allows within MAX_RECEIVED_FRAME_BLOCKS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvane {

// At 9600 baud a byte takes about 1.04 ms; a sender's scheduling hiccups
// pause for tens of milliseconds. Half a second of silence is well clear of
// both and still feels immediate to a person watching the board.
inline constexpr int FRAME_IDLE_GAP_MS = 500;

// More than any console frame (781 blocks); longer ones are damaged, and what
// arrives past this is counted but not kept.
inline constexpr std::size_t MAX_RECEIVED_FRAME_BLOCKS = 4096;
inline constexpr std::size_t MAX_RECEIVED_FRAME_BYTES = 4 + 256 * MAX_RECEIVED_FRAME_BLOCKS;

enum class FrameStatus { kGood, kPartial, kDamaged, kNoise };

// The verdict as the board's log says it: 完好, 不完整, 损坏, 噪声.
const char* FrameStatusName(FrameStatus status);

struct ReceivedFrame {
  FrameStatus status = FrameStatus::kNoise;
  std::vector<std::uint8_t>
      bytes;                   // as received, header included; at most MAX_RECEIVED_FRAME_BYTES + 1
  std::size_t byte_count = 0;  // every byte received, kept or not
  std::string problem;         // why it is not good, for a person; empty when good
  std::string note;            // for a good frame: what the header left open; else empty
  int header_groups = -1;      // header byte 1, or -1 when it did not come
  int header_rest = -1;        // header byte 2, or -1
  std::size_t blocks = 0;      // whole blocks received after the header
  int text_bytes = -1;         // n for a good frame, else -1

  // The image bytes received after the header (none for noise).
  const std::uint8_t* image() const;
  std::size_t image_bytes() const;
  // The byte-columns the board shows: every whole block received (and for a
  // partial frame the block it stopped in), since the header cannot tell
  // whether the text ends in a lone first byte taking one column more than n.
  int shown_columns() const;
};

// Judges `bytes` as one whole frame of `byte_count` bytes (bytes.size()
// unless the receiver stopped keeping them).
ReceivedFrame JudgeFrame(std::vector<std::uint8_t> bytes, std::size_t byte_count);
inline ReceivedFrame JudgeFrame(std::vector<std::uint8_t> bytes) {
  const std::size_t count = bytes.size();
  return JudgeFrame(std::move(bytes), count);
}

class FrameReceiver {
 public:
  void Feed(const std::uint8_t* data, std::size_t size);
  // The line has been quiet for FRAME_IDLE_GAP_MS, or has closed: the frame
  // being received ends. Nothing when no byte came since the last end.
  std::optional<ReceivedFrame> EndOfLine();
  bool Receiving() const { return count_ > 0; }
  std::size_t Received() const { return count_; }

 private:
  std::vector<std::uint8_t> pending_;
  std::size_t count_ = 0;
};

}  // namespace korvane
