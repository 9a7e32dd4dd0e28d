#include "first_frame.h"

#include <sys/resource.h>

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

void WriteFigures(const std::string& path) {
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  if (FILE* out = std::fopen(path.c_str(), "w")) {
    const auto cpu = [](const timeval& time) {
      return static_cast<long long>(time.tv_sec) * 1000000 + time.tv_usec;
    };
    std::fprintf(out, "%lld %ld 0 %lld\n", static_cast<long long>(now), usage.ru_maxrss,
                 cpu(usage.ru_utime) + cpu(usage.ru_stime));
    std::fclose(out);
  }
}

// A window's first expose is painted and flushed while it is delivered; the
// zero timer runs once that has returned.
class FirstFrameFilter : public QObject {
 public:
  explicit FirstFrameFilter(std::string path) : m_path(std::move(path)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!m_bSeen && event->type() == QEvent::Expose) {
      const auto* window = qobject_cast<QWindow*>(watched);
      if (window != nullptr && window->isExposed()) {
        m_bSeen = true;
        QTimer::singleShot(0, [path = m_path] {
          WriteFigures(path);
          std::_Exit(0);
        });
      }
    }
    return false;
  }

 private:
  std::string m_path;
  bool m_bSeen = false;
};

}  // namespace

void WatchFirstFrame(QApplication& app) {
  const char* path = std::getenv("KORVANE_FIRST_FRAME");
  if (path == nullptr || *path == 0) return;
  app.installEventFilter(new FirstFrameFilter(path));  // lives as long as the program
}

}  // namespace korvane
