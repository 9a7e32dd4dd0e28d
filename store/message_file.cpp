#include "store/message_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/messages.h"

namespace korvane {

void LoadMessage(const std::string& path, OperatorSurface& surface, TextBuffer& text, int& length) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    surface.ShowAppMessage(msg::kMessageNotFound);
    return;
  }
  const auto wanted = std::min<std::size_t>(static_cast<std::size_t>(st.st_size), TEXT_BUF_SIZE);
  std::size_t done = 0;
  while (done < wanted) {
    const ssize_t got = ::read(fd, text.data() + done, wanted - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  text[wanted] = 0;
  length = static_cast<int>(wanted);
  surface.ReplaceEditText(text.data());
}

void SaveMessage(const std::string& path, OperatorSurface& surface, TextBuffer& text) {
  if (!surface.AskYesNo(msg::kConfirmOverwrite)) return;
  const EditTextRead read = surface.ReadEditText(text.data(), TEXT_BUF_SIZE);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    surface.ShowAppMessage(msg::kMessageWriteFailed);
    return;
  }
  std::size_t done = 0;
  const auto wanted = static_cast<std::size_t>(read.copied);
  while (done < wanted) {
    const ssize_t put = ::write(fd, text.data() + done, wanted - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  ::close(fd);
  if (done != wanted) surface.ShowAppMessage(msg::kMessageWriteFailed);
}

}  // namespace korvane
