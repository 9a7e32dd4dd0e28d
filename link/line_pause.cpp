/*
 * Works out a byte count's time on the line from LINE_BYTES_PER_SECOND, rounded up to a whole
 * nanosecond.
 */
#include "link/line_pause.h"

#include "link/board_frame.h"

namespace korvane {

std::chrono::nanoseconds LineTime(std::size_t bytes) {
  return std::chrono::ceil<std::chrono::nanoseconds>(
      std::chrono::duration<double>(static_cast<double>(bytes) / LINE_BYTES_PER_SECOND));
}

}  // namespace korvane
