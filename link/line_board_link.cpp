#include "link/line_board_link.h"

#include <utility>

namespace korvane {

LineBoardLink::LineBoardLink(std::unique_ptr<SerialLine> line) : line_(std::move(line)) {}

std::optional<SystemError> LineBoardLink::Open(const std::string& name) {
  writer_.reset();
  auto error = line_->Open(name);
  // After the open returned: the quiet counts from a moment after the board
  // saw its last byte from an earlier sender, even one killed with SIGKILL,
  // of which no record is left to read.
  if (!error) quiet_from_ = std::chrono::steady_clock::now();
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
  const auto quiet_until = quiet_from_ + gap;
  if (quiet_until <= now) return std::chrono::milliseconds(0);
  return std::chrono::ceil<std::chrono::milliseconds>(quiet_until - now);
}

void LineBoardLink::Start(std::vector<std::uint8_t> frame, const LineTimes& times) {
  FrameTiming timing;
  timing.quiet_before = QuietBefore(times.quiet_gap);
  timing.drain_deadline = LineDeadline(frame.size(), times.drain_extra);
  timing.stall = times.stall_limit;
  timing.paced = times.paced;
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
  writer_.reset();
  // A frame cut short leaves the board holding its head: the next one must
  // wait out the same quiet as after an open.
  if (outcome.result != FrameResult::kComplete && outcome.progress.taken > 0) {
    quiet_from_ = std::chrono::steady_clock::now();
  }
  return outcome;
}

LinkMaker LineLinks(LineMaker make_line) {
  return [make_line = std::move(make_line)](const std::string& name) -> std::unique_ptr<BoardLink> {
    return std::make_unique<LineBoardLink>(make_line(name));
  };
}

LinkMaker SystemLinks() {
  return LineLinks([](const std::string&) { return MakeSerialLine(); });
}

}  // namespace korvane
