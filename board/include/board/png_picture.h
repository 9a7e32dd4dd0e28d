// The board's picture file (--png): the strip as LED dots, in rows of
// PICTURE_BLOCKS_PER_ROW blocks as RenderLedRows draws them, in an RGBA PNG
// picture.
//
// A picture is drawn and encoded one of its rows of blocks at a time, so it
// takes the memory of one such row (about 1.7 MB) however long the strip is.
// PictureWriter does that on a thread of its own: a long frame takes seconds
// to picture, and the board must not stop reading its line meanwhile.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/system_error.h"

namespace korvane {

// Writes the first `columns` byte-columns of `image`, which holds
// `image_bytes` bytes, to `path`. It is written under a temporary name beside
// `path` (WriteFileAnew: made anew, never through a link planted there) and renamed, so whoever
// opens `path` finds the old picture or the new one, never half a file. Returns what went wrong, if
// anything (nothing is then left behind): the system's error, or libpng's words as a refusal of
// kind kOther. No columns: no picture.
std::optional<SystemError> WritePicture(const std::string& path, const std::uint8_t* image,
                                        std::size_t image_bytes, int columns);

// Whether pictures can go to `path`, looked at before any frame comes, so
// that a wrong --png fails at start and not at every good frame: a regular
// file, or nothing yet in a folder that exists. Else why not: kind
// kNotRegularFile when something other than a regular file is at the path.
std::optional<SystemError> CheckPicturePlace(const std::string& path);

// Writes pictures to one path on a thread of its own. Only the newest picture
// matters: one posted while another is being written waits, and a newer one
// takes its place, so at most two frames are held however fast they come.
class PictureWriter {
 public:
  explicit PictureWriter(std::string path);
  ~PictureWriter();  // writes what was posted, then ends the thread
  PictureWriter(const PictureWriter&) = delete;
  PictureWriter& operator=(const PictureWriter&) = delete;

  // Pictures `columns` byte-columns of the image that begins `image_offset`
  // bytes into `bytes` (a frame as received: past its header).
  void Post(std::vector<std::uint8_t> bytes, std::size_t image_offset, int columns);
  // Waits until every picture posted so far is written or has failed.
  void WaitUntilWritten();
  // What went wrong since the last call.
  std::vector<SystemError> TakeProblems();

 private:
  struct Picture {
    std::vector<std::uint8_t> bytes;
    std::size_t image_offset = 0;
    int columns = 0;
  };
  void Run();

  const std::string path_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Picture> waiting_;
  bool writing_ = false;
  bool ending_ = false;
  std::vector<SystemError> problems_;
  std::thread thread_;  // last: it starts once the members above exist
};

}  // namespace korvane
