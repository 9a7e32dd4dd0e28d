/*
 * Encodes a board's LED strip as an RGBA PNG with libpng and writes it to a path from a background
 * thread. EncodeStrip renders one LED row of pixels at a time and hands libpng its lines through a
 * callback. Encode holds the setjmp frame that libpng's error handler jumps back to. WritePicture
 * gathers the encoded bytes in memory and writes the file only when encoding succeeded.
 * PictureWriter runs one thread that writes the latest posted picture and keeps any failures until
 * TakeProblems collects them.
 */
#include "board/png_picture.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <filesystem>
#include <functional>
#include <new>
#include <utility>

#include "board/file_kind.h"
#include "platform/files.h"
#include "render/strip.h"
#include "text/messages.h"

namespace korvane {

namespace {

// The picture's rows repeat whole runs of pixels, which zlib finds by itself:
// a filter per row and a higher level cost seconds on a long strip and save
// little.
constexpr int kCompressionLevel = 3;

using LineSource = std::function<const std::uint8_t*(png_uint_32 y)>;

// Given to libpng as both its io pointer and its error pointer, so the write and error callbacks
// reach the same state.
struct Encoder {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string message;  // libpng's words for what failed
  std::string bytes;    // the picture's file, as it is encoded
  bool out_of_memory = false;
};

void OnPngWrite(png_structp png, png_bytep data, png_size_t size) {
  auto* encoder = static_cast<Encoder*>(png_get_io_ptr(png));
  // After one failed append, later chunks are dropped; the file is already incomplete and
  // WritePicture refuses it.
  if (encoder->out_of_memory) return;
  try {
    encoder->bytes.append(reinterpret_cast<const char*>(data), size);
  } catch (const std::bad_alloc&) {
    // No exception may pass through libpng: the picture is refused after it.
    encoder->out_of_memory = true;
  }
}

void OnPngFlush(png_structp) {}

void OnPngError(png_structp png, png_const_charp message) {
  static_cast<Encoder*>(png_get_error_ptr(png))->message = message;
  // Jumps back to Encode's setjmp, which then returns false; the handler never returns normally.
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// libpng reports a failure by a long jump back here. No object with a
// destructor may live in this frame across one, so the encoder's state and
// the rows' memory belong to the caller.
bool Encode(Encoder& encoder, png_uint_32 width, png_uint_32 height, const LineSource& line) {
  if (setjmp(png_jmpbuf(encoder.png)) != 0) return false;
  png_set_write_fn(encoder.png, &encoder, OnPngWrite, OnPngFlush);
  png_set_IHDR(encoder.png, encoder.info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_sRGB(encoder.png, encoder.info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_set_filter(encoder.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(encoder.png, kCompressionLevel);
  png_write_info(encoder.png, encoder.info);
  // Each line the callback hands back must hold width * 4 bytes of RGBA.
  for (png_uint_32 y = 0; y < height; ++y) png_write_row(encoder.png, line(y));
  png_write_end(encoder.png, nullptr);
  return true;
}

bool EncodeStrip(Encoder& encoder, const std::uint8_t* image, std::size_t image_bytes,
                 int columns) {
  const LedStyle style;
  // Row 0 is rendered up front because its raster gives the picture's width and the height of one
  // LED row.
  const int rows = LedRowCount(columns, PICTURE_BLOCKS_PER_ROW);
  LedRaster drawn = RenderLedRow(image, image_bytes, columns, PICTURE_BLOCKS_PER_ROW, 0, style);
  int drawn_row = 0;
  const auto row_height = static_cast<png_uint_32>(drawn.height);
  const std::size_t stride = static_cast<std::size_t>(drawn.width) * 4;
  const LineSource line = [&](png_uint_32 y) {
    const auto row = static_cast<int>(y / row_height);
    if (row != drawn_row) {
      drawn = RenderLedRow(image, image_bytes, columns, PICTURE_BLOCKS_PER_ROW, row, style);
      drawn_row = row;
    }
    return drawn.rgba.data() + stride * (y % row_height);
  };
  return Encode(encoder, static_cast<png_uint_32>(drawn.width),
                row_height * static_cast<png_uint_32>(rows), line);
}

}  // namespace

std::optional<SystemError> WritePicture(const std::string& path, const std::uint8_t* image,
                                        std::size_t image_bytes, int columns) {
  Encoder encoder;
  encoder.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoder, OnPngError, OnPngWarning);
  if (encoder.png != nullptr) encoder.info = png_create_info_struct(encoder.png);
  std::optional<SystemError> failure;
  // out_of_memory is checked even after a successful encode, because a dropped append does not
  // stop libpng.
  if (encoder.info == nullptr || !EncodeStrip(encoder, image, image_bytes, columns) ||
      encoder.out_of_memory) {
    // libpng's own words stand for the system's.
    failure = encoder.message.empty() || encoder.out_of_memory
                  ? Refusal(Cause::kNoMemory, path)
                  : SystemError{ErrorKind::kOther, 0, msg::kBoardPictureNotEncoded, encoder.message,
                                path};
  }
  // Runs on every path, success or failure, before anything is written to disk.
  png_destroy_write_struct(&encoder.png, &encoder.info);
  if (failure) return failure;
  // A temporary that no planted link can stand for, renamed into place.
  return WriteFileAnew(path, encoder.bytes);
}

// An existing entry must be a regular file. A missing one needs its folder to exist and to be a
// directory, and an empty parent means the current folder.
std::optional<SystemError> CheckPicturePlace(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return NotARegularFile(path, st.st_mode);
    return std::nullopt;
  }
  if (errno != ENOENT) return ErrnoError(errno, path);
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  const std::string folder = parent.empty() ? std::string(".") : parent.string();
  if (::stat(folder.c_str(), &st) != 0) return ErrnoError(errno, path);
  if (!S_ISDIR(st.st_mode)) return ErrnoError(ENOTDIR, path);
  return std::nullopt;
}

PictureWriter::PictureWriter(std::string path)
    : path_(std::move(path)), thread_([this] { Run(); }) {}

PictureWriter::~PictureWriter() {
  {
    const std::lock_guard lock(mutex_);
    // Run returns only when nothing waits, so a picture already posted is still written before the
    // join.
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void PictureWriter::Post(std::vector<std::uint8_t> bytes, std::size_t image_offset, int columns) {
  {
    const std::lock_guard lock(mutex_);
    // Only the newest picture waits; one that Run has not yet taken is replaced.
    waiting_ = Picture{std::move(bytes), image_offset, columns};
  }
  changed_.notify_all();
}

void PictureWriter::WaitUntilWritten() {
  std::unique_lock lock(mutex_);
  // Holds until nothing waits and no write is under way; Run notifies after each write.
  changed_.wait(lock, [this] { return !waiting_ && !writing_; });
}

std::vector<SystemError> PictureWriter::TakeProblems() {
  const std::lock_guard lock(mutex_);
  return std::exchange(problems_, {});
}

void PictureWriter::Run() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return waiting_ || ending_; });
    if (!waiting_) return;
    // The picture is taken out under the lock and written without it, so Post can run during a
    // long write.
    const Picture picture = *std::exchange(waiting_, std::nullopt);
    writing_ = true;
    lock.unlock();
    // An offset past the end gives an empty image instead of a pointer out of range.
    const std::size_t offset = std::min(picture.image_offset, picture.bytes.size());
    auto problem = WritePicture(path_, picture.bytes.data() + offset, picture.bytes.size() - offset,
                                picture.columns);
    lock.lock();
    writing_ = false;
    if (problem) problems_.push_back(std::move(*problem));
    changed_.notify_all();
  }
}

}  // namespace korvane
