// The steps the frame record takes that differ by system, which each half of
// the seam fills in (posix/frame_record.cpp, win32/frame_record.cpp).
// Internal to the seam.
#pragma once

#include <optional>
#include <string>

#include "platform/system_error.h"

namespace korvane::frame_record_steps {

// The folder of the records, made if missing; std::nullopt unless it is a
// folder (no link) of the user's own that nobody else may write in.
std::optional<std::string> Folder();
// `folder` and `name` joined as a path.
std::string Join(const std::string& folder, const std::string& name);
// Names this boot of the machine; empty when the system does not tell.
std::string BootId();
// The file at `path` if it is a regular file (a link is not followed) of at
// most `limit` bytes.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit);
// Writes `bytes` to a new file of its own in `folder` and renames it over
// `name` there; the new file is removed again when that fails.
std::optional<SystemError> ReplaceSmallFile(const std::string& folder, const std::string& name,
                                            const std::string& bytes);

}  // namespace korvane::frame_record_steps
