#include "board/png_picture.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace korvane {

std::string WritePng(const std::string& path, const LedRaster& raster) {
  const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return "cannot write " + temporary + ": " + std::strerror(errno);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(raster.width);
  image.height = static_cast<png_uint_32>(raster.height);
  image.format = PNG_FORMAT_RGBA;
  const bool written =
      png_image_write_to_stdio(&image, file, 0, raster.rgba.data(), 0, nullptr) != 0;
  // On disk before the rename, so that a crash cannot leave an empty picture
  // under the real name.
  const bool flushed = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
  const bool closed = std::fclose(file) == 0;
  if (!written || !flushed || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::string problem = "cannot write " + path + ": ";
    problem += written ? std::strerror(errno) : image.message;
    std::remove(temporary.c_str());
    return problem;
  }
  return "";
}

}  // namespace korvane
