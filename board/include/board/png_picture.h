// The board's picture file (--png): LED dots as a PNG picture.
#pragma once

#include <string>

#include "render/strip.h"

namespace korvane {

// Writes `raster` to `path` as an RGBA PNG picture. It is written under a
// temporary name beside `path` and renamed, so whoever opens `path` finds the
// old picture or the new one, never half a file. Returns "" when written,
// else what went wrong, for a person (nothing is then left behind).
std::string WritePng(const std::string& path, const LedRaster& raster);

}  // namespace korvane
