// A folder of a fuzz target's own in the temporary folder (fuzz/run.sh gives
// each target one), removed when the target ends.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace korvane::fuzz {

struct ScratchFolder {
  ScratchFolder() {
    std::random_device random;
    path = std::filesystem::temp_directory_path() / ("korvane-fuzz-" + std::to_string(random()));
    std::filesystem::create_directories(path);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::filesystem::path path;
};

}  // namespace korvane::fuzz
