#include "store/message_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/messages.h"
#include "store/gb2312.h"

namespace korvane {

namespace {

std::string Cause(const std::string& path, int error) { return path + ": " + std::strerror(error); }

std::string Folder(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Without this the rename may not survive a power cut; the new text is in
// place either way, so a failure here is no failure of the save.
void SyncFolder(const std::string& path) {
  const int fd = ::open(Folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

}  // namespace

MessageFileRead ReadMessageFile(const std::string& path) {
  MessageFileRead result;
  // O_NONBLOCK so that a FIFO in the file's place cannot hang the window; it
  // is refused below as no regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    result.cause = Cause(path, errno);
    return result;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    result.cause = path + ": not a regular file";
    ::close(fd);
    return result;
  }
  result.bytes.resize(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), TEXT_BUF_SIZE));
  std::size_t done = 0;
  while (done < result.bytes.size()) {
    const ssize_t got = ::read(fd, result.bytes.data() + done, result.bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      result.status = MessageFileStatus::kReadError;
      result.cause = Cause(path, errno);
      result.bytes.clear();
      ::close(fd);
      return result;
    }
    if (got == 0) break;  // the file shrank since fstat: take what it holds now
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  result.bytes.resize(done);
  result.status = MessageFileStatus::kRead;
  return result;
}

std::string LoadedMessageWarning(std::string_view bytes) {
  // The edit box holds the text up to a zero byte; what follows it is not shown.
  return DecodeGb2312(bytes.substr(0, std::min(bytes.find('\0'), bytes.size()))).warning;
}

void LoadMessage(const std::string& path, OperatorSurface& surface, TextBuffer& text, int& length) {
  const MessageFileRead read = ReadMessageFile(path);
  switch (read.status) {
    case MessageFileStatus::kNotFound:
      surface.ShowAppMessage(msg::kMessageNotFound);
      return;
    case MessageFileStatus::kReadError:
      surface.ShowAppMessage(msg::WithCause(msg::kMessageReadFault, read.cause));
      return;
    case MessageFileStatus::kRead:
      break;
  }
  std::copy(read.bytes.begin(), read.bytes.end(), text.begin());
  text[read.bytes.size()] = 0;
  length = static_cast<int>(read.bytes.size());
  surface.ReplaceEditText(text.data());
  const std::string warning = LoadedMessageWarning(read.bytes);
  if (!warning.empty()) surface.ShowAppMessage(warning);
}

void SaveMessage(const std::string& path, OperatorSurface& surface, TextBuffer& text) {
  if (!surface.AskYesNo(msg::kConfirmOverwrite)) return;
  const EditTextRead read = surface.ReadEditText(text.data(), TEXT_BUF_SIZE);
  if (!read.unmappable.empty()) {
    surface.ShowAppMessage(read.unmappable);
    return;
  }
  if (read.length > static_cast<std::size_t>(TEXT_BUF_SIZE - 1)) {
    surface.ShowAppMessage(msg::TooLongToSave(read.length, TEXT_BUF_SIZE - 1));
    return;
  }
  const std::string cause =
      ReplaceMessageFile(path, std::string_view(text.data(), static_cast<std::size_t>(read.copied)));
  if (!cause.empty()) surface.ShowAppMessage(msg::WithCause(msg::kMessageWriteFailed, cause));
}

std::string MessageTemporaryPath(const std::string& path) { return path + ".tmp"; }

std::string ReplaceMessageFile(const std::string& link_or_path, std::string_view bytes) {
  // A leddata.txt that is a link (to a message shared by several consoles)
  // stays one: the file it names is replaced, beside itself, not the link.
  std::error_code unresolved;
  const std::string resolved = std::filesystem::weakly_canonical(link_or_path, unresolved).string();
  const std::string& path = unresolved ? link_or_path : resolved;
  struct stat old {};
  const bool have_old = ::stat(path.c_str(), &old) == 0;
  if (!have_old && errno != ENOENT) return Cause(path, errno);
  if (have_old && !S_ISREG(old.st_mode)) return path + ": not a regular file";

  const std::string temporary = MessageTemporaryPath(path);
  // O_NOFOLLOW and O_NONBLOCK: whatever else stands at the temporary name (a
  // link, a FIFO, a folder) makes the save fail rather than write elsewhere or wait.
  const int fd = ::open(temporary.c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                        0666);
  if (fd < 0) return Cause(temporary, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return temporary + ": not a regular file";
  }
  const bool written = WriteAll(fd, bytes) &&
                       (!have_old || ::fchmod(fd, old.st_mode & 07777) == 0) && ::fsync(fd) == 0;
  const int error = errno;
  // Don't retry close in case of EINTR: the descriptor is gone either way.
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    const std::string cause = Cause(temporary, written ? errno : error);
    ::unlink(temporary.c_str());
    return cause;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string cause = Cause(path, errno);
    ::unlink(temporary.c_str());
    return cause;
  }
  SyncFolder(path);
  return {};
}

}  // namespace korvane
