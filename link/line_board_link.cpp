/*
 * Implements LineBoardLink by handing opening, configuring and reopening straight to its serial
 * line, and by sending each frame through a new FrameWriter built from the LineTimes given to
 * Start. Open notes three things: when the line opened, the port's frame record, and the boot
 * clock at that moment. QuietBefore turns these into the quiet the next frame must keep. Outcome
 * notes when a frame that put bytes out ended. Outcome is taken once Finished and before the next
 * Start, so that the next frame's quiet counts from the end of this one.
 */
#include "link/line_board_link.h"

#include <algorithm>
#include <utility>

#include "link/line_quiet.h"

namespace korvane {

LineBoardLink::LineBoardLink(std::unique_ptr<SerialLine> line) : line_(std::move(line)) {}

std::optional<SystemError> LineBoardLink::Open(const std::string& name) {
  // Dropping the writer stops its frame and waits for its thread, so no frame is still writing to
  // the line while it reopens.
  writer_.reset();
  auto error = line_->Open(name);
  // After the open returned, whose flush ended whatever an earlier sender
  // left on its way (even one killed with SIGKILL): the quiet counts from
  // here unless the port's record tells otherwise.
  if (!error) {
    opened_at_ = std::chrono::steady_clock::now();
    record_at_open_ = line_->LastFrame();
    boot_clock_at_open_ = BootClockNow();
    // An end noted before this open no longer counts: the open's own quiet replaces it.
    last_frame_end_.reset();
  }
  return error;
}

void LineBoardLink::Close() {
  writer_.reset();
  line_->Close();
}

bool LineBoardLink::IsOpen() const { return line_->IsOpen(); }

std::optional<LinkFault> LineBoardLink::Configure() {
  if (auto error = line_->ReadSettings()) return LinkFault{LinkStep::kReadSettings, *error};
  if (auto error = line_->WriteSettings()) return LinkFault{LinkStep::kWriteSettings, *error};
  return std::nullopt;
}

std::optional<SystemError> LineBoardLink::ReopenIfDropped() { return line_->ReopenIfDropped(); }

bool LineBoardLink::DiscardReachesAll() const { return line_->DiscardReachesAll(); }

std::chrono::milliseconds LineBoardLink::QuietBefore(std::chrono::milliseconds gap) const {
  const auto now = std::chrono::steady_clock::now();
  // The record's time is on the boot clock, so the remaining quiet is worked out at the open and
  // laid onto the steady clock; e.g. a record that ended 30 ms before the open, with a gap of 50
  // ms, keeps the line quiet until 20 ms after opened_at_.
  auto quiet_until = opened_at_ + QuietNeeded(record_at_open_, boot_clock_at_open_, gap);
  if (last_frame_end_) quiet_until = std::max(quiet_until, *last_frame_end_ + gap);
  if (quiet_until <= now) return std::chrono::milliseconds(0);
  // Rounding up means a remaining 1.2 ms waits 2 ms, never a moment short of the gap.
  return std::chrono::ceil<std::chrono::milliseconds>(quiet_until - now);
}

void LineBoardLink::Start(std::vector<std::uint8_t> frame, const LineTimes& times) {
  FrameTiming timing;
  timing.quiet_before = QuietBefore(times.quiet_gap);
  timing.drain_deadline = LineDeadline(frame.size(), times.drain_extra);
  timing.stall = times.stall_limit;
  timing.paced = times.paced;
  timing.board_gap = times.quiet_gap;
  writer_ = std::make_unique<FrameWriter>(*line_, std::move(frame), timing);
}

void LineBoardLink::Stop() {
  if (writer_) writer_->Stop();
}

FrameProgress LineBoardLink::Progress() const {
  return writer_ ? writer_->Progress() : FrameProgress{};
}

bool LineBoardLink::Finished() const { return !writer_ || writer_->Finished(); }

FrameOutcome LineBoardLink::Outcome() {
  if (!writer_) return {};
  FrameOutcome outcome = writer_->Outcome();
  // The writer is dropped here, so its thread is gone before the next Start makes a new one.
  writer_.reset();
  // The board ends this frame, whole or cut, only after its gap: the next
  // one waits that long from here.
  if (outcome.progress.taken > 0) last_frame_end_ = std::chrono::steady_clock::now();
  return outcome;
}

LinkMaker LineLinks(LineMaker make_line) {
  // Each link owns the line that make_line made for its name.
  return [make_line = std::move(make_line)](const std::string& name) -> std::unique_ptr<BoardLink> {
    return std::make_unique<LineBoardLink>(make_line(name));
  };
}

LinkMaker SystemLinks() {
  // The name is ignored: every name gets the same kind of system line.
  return LineLinks([](const std::string&) { return MakeSerialLine(); });
}

}  // namespace korvane
