#include "board/virtual_board.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>

#include "board/line_pacer.h"
#include "board/stop_signals.h"
#include "board/terminal_view.h"
#include "link/board_frame.h"
#include "render/strip.h"
#include "text/messages.h"

namespace korvane {

VirtualBoard::VirtualBoard(BoardSettings settings, ByteDump& dump)
    : settings_(std::move(settings)), dump_(dump) {
  if (!settings_.png.empty()) pictures_.emplace(settings_.png);
}

int VirtualBoard::Receive(PtyLine& line) {
  const int failure = ReceiveFrames(line);
  if (pictures_) pictures_->WaitUntilWritten();
  ReportPictureProblems();
  return failure;
}

int VirtualBoard::ReceiveFrames(PtyLine& line) {
  const auto gap = settings_.gap;
  LinePacer pacer(settings_.baud);
  FrameReceiver receiver;
  std::array<std::uint8_t, 4096> buffer;
  while (!StopRequested()) {
    const auto now = Clock::now();
    const bool paced_wait = pacer.MustWait(now);
    const auto frame_ends = receiver.Receiving() ? last_byte_ + gap : now + gap;
    const auto until = paced_wait ? std::min(pacer.ReadAgainAt(), frame_ends) : frame_ends;
    const LineWait woke = WaitForLine(paced_wait ? -1 : line.master(), until - now);
    if (woke == LineWait::kFailed) return errno;
    if (woke == LineWait::kHungUp) return EIO;  // cannot happen while the board holds the slave
    // Before what woke the board is read: bytes written after the gap are the
    // next frame's, however late the board woke to them.
    if (receiver.Receiving() && Clock::now() >= last_byte_ + gap) {
      Report(*receiver.EndOfLine());
      if (settings_.frames > 0 && frames_seen_ >= settings_.frames) return 0;
    }
    if (woke == LineWait::kBytes) {
      const bool frame_begins = !receiver.Receiving();
      const std::size_t want = pacer.MayRead(Clock::now(), frame_begins, buffer.size());
      const long n = line.Read(buffer.data(), want);
      if (n < 0) return errno;
      // Only a frame under way loses what waits: between frames, what waits
      // after a flush is the next sender's frame, which opened the port with
      // a flush.
      if (line.TakeSenderFlush() && receiver.Receiving()) line.LoseWaitingBytes();
      if (n > 0) {
        const auto at = Clock::now();
        const auto count = static_cast<std::size_t>(n);
        if (frame_begins) first_byte_ = at;
        last_byte_ = at;
        receiver.Feed(buffer.data(), count);
        Dump(buffer.data(), count);
        pacer.Took(count, at, frame_begins);
      }
    }
    ReportPictureProblems();
    if (!receiver.Receiving() && !paced_wait) line.AllowNextSender();
  }
  if (auto frame = receiver.EndOfLine()) Report(*frame);
  return 0;
}

void VirtualBoard::Report(ReceivedFrame frame) {
  ++frames_seen_;
  std::cout << FrameStatusLine(frames_seen_, frame, last_byte_ - first_byte_) << "\n";
  // A damaged frame or noise is not drawn: the board must not look as if it
  // had shown a good message.
  const bool showable = frame.status == FrameStatus::kGood || frame.status == FrameStatus::kPartial;
  if (!settings_.quiet && showable) {
    const Strip strip = StripPixels(frame.image(), frame.image_bytes(), frame.shown_columns());
    std::cout << StripView(strip, StdoutColumns(), StdoutIsTerminal());
  }
  std::cout.flush();
  if (pictures_ && frame.status == FrameStatus::kGood) {
    const int columns = frame.shown_columns();
    pictures_->Post(std::move(frame.bytes), FRAME_HEADER_BYTES, columns);
  }
}

void VirtualBoard::ReportPictureProblems() {
  if (!pictures_) return;
  for (const SystemError& problem : pictures_->TakeProblems()) {
    std::cerr << "korvane-board：" + msg::BoardCannotWrite(problem.Describe()) + "\n" << std::flush;
  }
}

void VirtualBoard::Dump(const std::uint8_t* data, std::size_t size) {
  if (const auto error = dump_.Write(data, size)) {
    std::cerr << "korvane-board：" << msg::BoardDumpStopped(error->Describe()) << "\n";
  }
}

}  // namespace korvane
