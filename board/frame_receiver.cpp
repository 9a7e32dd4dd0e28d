/*
 * Cuts received bytes into frames and judges each one. FrameReceiver keeps a bounded copy of what
 * Feed gives it but counts every byte. EndOfLine, called by its owner after the idle gap, passes
 * both to JudgeFrame and starts afresh. JudgeFrame reads the header, takes S = byte 1 + 1 blocks,
 * and measures the data against S, S + 256, and so on to choose the status.
 */
#include "board/frame_receiver.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "link/board_frame.h"
#include "render/board_image.h"
#include "text/messages.h"

namespace korvane {

// A value outside the four cases falls out of the switch and is named as noise.
const char* FrameStatusName(FrameStatus status) {
  switch (status) {
    case FrameStatus::kGood:
      return msg::kFrameGood;
    case FrameStatus::kPartial:
      return msg::kFramePartial;
    case FrameStatus::kDamaged:
      return msg::kFrameDamaged;
    case FrameStatus::kNoise:
      return msg::kFrameNoise;
  }
  return msg::kFrameNoise;
}

const std::uint8_t* ReceivedFrame::image() const {
  return bytes.size() > FRAME_HEADER_BYTES ? bytes.data() + FRAME_HEADER_BYTES : nullptr;
}

std::size_t ReceivedFrame::image_bytes() const {
  return bytes.size() > FRAME_HEADER_BYTES ? bytes.size() - FRAME_HEADER_BYTES : 0;
}

// A partial frame rounds up to the block it stopped in. For example, 300 image bytes give (300 +
// 255) / 256 = 2 blocks, which is 32 columns.
int ReceivedFrame::shown_columns() const {
  if (status == FrameStatus::kGood) return static_cast<int>(blocks * BLOCK_COLUMNS);
  if (status == FrameStatus::kPartial) {
    return static_cast<int>((image_bytes() + BLOCK_BYTES - 1) / BLOCK_BYTES * BLOCK_COLUMNS);
  }
  return 0;
}

namespace {

// Reads four bytes, which callers make sure are there.
bool BeginsWithHeader(const std::uint8_t* bytes) {
  return bytes[0] == 0x01 && bytes[2] < BLOCK_COLUMNS && bytes[3] == 0x0D;
}

// Where another frame's header follows `blocks` whole blocks of this one, for
// a count of blocks the header allows: frames sent with no pause between them.
// A block's first bytes are the top row of its glyphs, which text seldom
// draws in this pattern.
std::optional<std::size_t> HeaderFollows(const ReceivedFrame& frame, std::size_t shortest) {
  // Tries S, S + 256, and so on while a whole header still fits after that many blocks. With S =
  // 2, it looks 2, 258, then 514 blocks into the image.
  for (std::size_t blocks = shortest;
       FRAME_HEADER_BYTES + BLOCK_BYTES * blocks + FRAME_HEADER_BYTES <= frame.bytes.size();
       blocks += 256) {
    if (BeginsWithHeader(frame.image() + BLOCK_BYTES * blocks)) return blocks;
  }
  return std::nullopt;
}

}  // namespace

ReceivedFrame JudgeFrame(std::vector<std::uint8_t> bytes, std::size_t byte_count) {
  ReceivedFrame frame;
  frame.byte_count = std::max(byte_count, bytes.size());
  frame.bytes = std::move(bytes);
  const auto& b = frame.bytes;
  const std::size_t head = std::min(b.size(), FRAME_HEADER_BYTES);
  if (head >= 2) frame.header_groups = b[1];
  if (head >= 3) frame.header_rest = b[2];
  // Checks only the header bytes that came, so a cut header that agrees so far is partial, not
  // noise.
  const bool header_so_far =
      head >= 1 && b[0] == 0x01 && (head < 3 || b[2] < BLOCK_COLUMNS) && (head < 4 || b[3] == 0x0D);
  if (!header_so_far) {
    frame.status = FrameStatus::kNoise;
    frame.problem = msg::kFrameNoHeader;
    return frame;
  }
  if (head < FRAME_HEADER_BYTES) {
    frame.status = FrameStatus::kPartial;
    frame.problem = msg::FrameHeaderCut(head);
    return frame;
  }
  const std::size_t data = frame.byte_count - FRAME_HEADER_BYTES;
  const std::size_t shortest = std::size_t{b[1]} + 1;  // blocks; 256 more read the same
  const std::size_t whole = data / BLOCK_BYTES;
  // Counts only kept blocks, since bytes past the cap are counted but dropped.
  frame.blocks = std::min(data, frame.image_bytes()) / BLOCK_BYTES;
  // Tested on the count, not on the kept bytes, so a frame longer than the cap is still caught.
  if (frame.byte_count > MAX_RECEIVED_FRAME_BYTES) {
    frame.status = FrameStatus::kDamaged;
    frame.problem = msg::FrameLongerThanAny(data);
    return frame;
  }
  if (data < BLOCK_BYTES * shortest) {
    frame.status = FrameStatus::kPartial;
    frame.problem = msg::FrameStoppedShort(data, BLOCK_BYTES * shortest, shortest);
    return frame;
  }
  // The longest count the header allows within what came, and the next one.
  const std::size_t fewer = shortest + (whole - shortest) / 256 * 256;
  const std::size_t more = fewer + 256;
  if (data == BLOCK_BYTES * fewer) {
    frame.status = FrameStatus::kGood;
    // Two blocks with rest 4 give 16 * 1 + 4 = 20 text bytes.
    frame.text_bytes = static_cast<int>(BLOCK_COLUMNS * (frame.blocks - 1) + b[2]);
    if (fewer > shortest) {
      frame.note = msg::FrameCountAmbiguous(shortest, fewer);
    }
    return frame;
  }
  const std::size_t excess = data - BLOCK_BYTES * fewer;
  if (const auto blocks = HeaderFollows(frame, shortest)) {
    frame.status = FrameStatus::kDamaged;
    frame.problem = msg::FramesRanTogether(*blocks, shortest);
  } else if (more <= MAX_RECEIVED_FRAME_BLOCKS) {
    frame.status = FrameStatus::kPartial;
    frame.problem = msg::FrameStoppedBetween(data, more, fewer, excess, shortest);
  } else {
    frame.status = FrameStatus::kDamaged;
    frame.problem = msg::FrameLongerThanHeaderAllows(data, fewer, excess, shortest);
  }
  return frame;
}

void FrameReceiver::Feed(const std::uint8_t* data, std::size_t size) {
  count_ += size;
  // Keeps at most MAX_RECEIVED_FRAME_BYTES + 1 bytes, while count_ grows with every byte.
  const std::size_t room =
      MAX_RECEIVED_FRAME_BYTES + 1 - std::min(pending_.size(), MAX_RECEIVED_FRAME_BYTES + 1);
  pending_.insert(pending_.end(), data, data + std::min(size, room));
}

std::optional<ReceivedFrame> FrameReceiver::EndOfLine() {
  if (count_ == 0) return std::nullopt;
  // Both the count and the bytes are reset, so the next Feed begins a new frame.
  const std::size_t count = std::exchange(count_, 0);
  return JudgeFrame(std::exchange(pending_, {}), count);
}

}  // namespace korvane
