/*
 * Works out how much of the board's gap is still owed, from the port's last record.
 */
#include "link/line_quiet.h"

#include <algorithm>

namespace korvane {

std::chrono::milliseconds QuietNeeded(const std::optional<FrameRecord>& record,
                                      std::chrono::milliseconds now,
                                      std::chrono::milliseconds gap) {
  if (!record || record->mark == FrameMark::kGoingOut || record->at > now) return gap;
  // For example, a record that ended at 1000 ms, with now at 1020 ms and a gap of 50 ms, gives 30
  // ms; one that ended 80 ms ago gives 0.
  return std::clamp(record->at + gap - now, std::chrono::milliseconds{0}, gap);
}

}  // namespace korvane
