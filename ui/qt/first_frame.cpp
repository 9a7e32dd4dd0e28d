#include "first_frame.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace korvane {

namespace {

// The folder that will hold the figures, open, when nobody but this user can
// write in it: a shared folder, where another user could plant a link or a
// file at the name, does not take them. -1 otherwise.
int OwnFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() ||
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A new file, never one that was there nor a link: nothing but the figures'
// own file is ever written.
void WriteFigures(int folder, const std::string& name) {
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto cpu = [](const timeval& time) {
    return static_cast<long long>(time.tv_sec) * 1000000 + time.tv_usec;
  };
  char figures[128];
  const int length =
      std::snprintf(figures, sizeof figures, "%lld %ld 0 %lld\n", static_cast<long long>(now),
                    usage.ru_maxrss, cpu(usage.ru_utime) + cpu(usage.ru_stime));
  const int fd =
      ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (length > 0 && ::write(fd, figures, static_cast<std::size_t>(length)) == length) ::fsync(fd);
  ::close(fd);
}

// A window's first expose is painted and flushed while it is delivered; the
// zero timer runs once that has returned.
class FirstFrameFilter : public QObject {
 public:
  FirstFrameFilter(int folder, std::string name) : m_folder(folder), m_name(std::move(name)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!m_bSeen && event->type() == QEvent::Expose) {
      const auto* window = qobject_cast<QWindow*>(watched);
      if (window != nullptr && window->isExposed()) {
        m_bSeen = true;
        QTimer::singleShot(0, [folder = m_folder, name = m_name] {
          WriteFigures(folder, name);
          std::_Exit(0);
        });
      }
    }
    return false;
  }

 private:
  int m_folder;
  std::string m_name;
  bool m_bSeen = false;
};

}  // namespace

void WatchFirstFrame(QApplication& app) {
  const char* path = std::getenv("KORVANE_FIRST_FRAME");
  if (path == nullptr || *path == 0) return;
  const std::string file = path;
  const std::size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return;
  const int fd = OwnFolder(folder);
  if (fd < 0) return;
  app.installEventFilter(new FirstFrameFilter(fd, name));  // lives as long as the program
}

}  // namespace korvane
