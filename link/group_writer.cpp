/*
 * Runs one FrameWriter per line. Each writer gets its own copy of the frame and the same timing,
 * and starts writing as soon as it is built. The group is reported as one: Finished once all
 * writers are, Slowest as the least progress, and Complete as the number of writers with the whole
 * frame on the line.
 */
#include "link/group_writer.h"

#include <algorithm>

namespace korvane {

GroupWriter::GroupWriter(const std::vector<SerialLine*>& lines,
                         const std::vector<std::uint8_t>& frame, FrameTiming timing) {
  writers_.reserve(lines.size());
  for (SerialLine* line : lines)
    writers_.push_back(std::make_unique<FrameWriter>(*line, frame, timing));
}

void GroupWriter::Stop() {
  for (const auto& writer : writers_) writer->Stop();
}

bool GroupWriter::Finished() const {
  return std::all_of(writers_.begin(), writers_.end(),
                     [](const auto& writer) { return writer->Finished(); });
}

FrameProgress GroupWriter::Slowest() const {
  FrameProgress slowest;
  for (std::size_t i = 0; i < writers_.size(); ++i) {
    const FrameProgress progress = writers_[i]->Progress();
    // The first writer seeds both fields. Every writer has the same frame, so total is the same
    // whichever writer sets it last.
    if (i == 0 || progress.on_line < slowest.on_line) slowest.on_line = progress.on_line;
    if (i == 0 || progress.taken < slowest.taken) slowest.taken = progress.taken;
    slowest.total = progress.total;
  }
  return slowest;
}

std::size_t GroupWriter::Complete() const {
  return static_cast<std::size_t>(
      std::count_if(writers_.begin(), writers_.end(), [](const auto& writer) {
        const FrameProgress progress = writer->Progress();
        return progress.on_line == progress.total;
      }));
}

std::vector<FrameOutcome> GroupWriter::Outcomes() {
  std::vector<FrameOutcome> outcomes;
  outcomes.reserve(writers_.size());
  // Each Outcome joins its writer's thread in turn, so this blocks until every writer has ended.
  for (const auto& writer : writers_) outcomes.push_back(writer->Outcome());
  return outcomes;
}

}  // namespace korvane
