/*
 * Turns a stat mode that is not a regular file into the board's kNotRegularFile refusal, naming
 * what stands at the path: a folder, a FIFO, a device, a socket, or something else.
 */
#include "board/file_kind.h"

#include <sys/stat.h>

#include "text/messages.h"

namespace korvane {

namespace {

const char* KindOf(unsigned mode) {
  if (S_ISDIR(mode)) return msg::kCauseIsFolder;
  if (S_ISFIFO(mode)) return msg::kBoardFileIsFifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return msg::kBoardFileIsDevice;
  if (S_ISSOCK(mode)) return msg::kBoardFileIsSocket;
  return msg::kBoardFileIsSpecial;
}

}  // namespace

SystemError NotARegularFile(const std::string& path, unsigned mode) {
  return Refusal(ErrorKind::kNotRegularFile, msg::NotRegularFileKind(KindOf(mode)), path);
}

}  // namespace korvane
