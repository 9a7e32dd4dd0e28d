// Figures, not tests: how long a keystroke takes to reach the painted preview
// in the Qt console window (run it on Xvfb, or QT_QPA_PLATFORM=offscreen),
// from the key event's arrival to the strip's paint of the text it left, for
// a single keystroke and for a burst of keystrokes that arrive together, with
// the compositions each took. Printed as milliseconds against a 60 Hz frame.
#include <pty.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "console_window.h"
#include "core/korvane_dlg.h"
#include "core/window_model.h"
#include "preview_strip.h"

using Clock = std::chrono::steady_clock;

namespace {

// Counts the strip's paints and the time of the last.
class PaintWatch : public QObject {
 public:
  int paints = 0;
  Clock::time_point last;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      last = Clock::now();
    }
    return QObject::eventFilter(watched, event);
  }
};

struct Figures {
  std::vector<double> latency_ms;
  std::vector<int> compositions;
};

void Print(const char* name, Figures& figures) {
  std::vector<double>& ms = figures.latency_ms;
  std::sort(ms.begin(), ms.end());
  const int most = *std::max_element(figures.compositions.begin(), figures.compositions.end());
  std::printf(
      "%-28s n=%zu  median %.2f ms  p90 %.2f ms  max %.2f ms  (60 Hz frame 16.7 ms)  "
      "compositions at most %d\n",
      name, ms.size(), ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back(), most);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int master = -1, slave = -1;
  char name[256] = {};
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return 1;
  korvane::ConsoleFiles files;
  files.font = KORVANE_FONT_FILE;
  // A saved message, so that the window opens with no message box.
  char folder[] = "/tmp/korvane-latency-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;
  files.message = std::string(folder) + "/leddata.txt";
  files.settings = std::string(folder) + "/korvane.ini";
  if (std::FILE* saved = std::fopen(files.message.c_str(), "wb")) {
    std::fputs("LED", saved);
    std::fclose(saved);
  }
  korvane::QtConsoleWindow window;
  auto model = std::make_unique<korvane::WindowModel>(
      window, korvane::PortNames{"/nonexistent/com1", name}, files);
  window.Bind(*model);
  model->StartUp();
  window.OnInitDialog();
  window.show();
  auto* edit = window.findChild<QPlainTextEdit*>(QStringLiteral("IDC_TEXT"));
  auto* strip = window.findChild<korvane::CPreviewStrip*>(QStringLiteral("IDC_PREVIEW"));
  edit->setFocus();
  PaintWatch watch;
  strip->viewport()->installEventFilter(&watch);
  const auto settle = [&] {
    const auto until = Clock::now() + std::chrono::milliseconds(100);
    while (Clock::now() < until) app.processEvents(QEventLoop::AllEvents, 5);
  };
  settle();

  // One round: `keys` key presses posted at once; the time from the post to
  // the paint that shows the text the last one left.
  const auto round = [&](int keys, Figures& figures) {
    const std::size_t expected = window.Preview().TextBytes() + static_cast<std::size_t>(keys);
    const int paints = watch.paints;
    const auto posted = Clock::now();
    for (int i = 0; i < keys; ++i) {
      QCoreApplication::postEvent(
          edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
    }
    int compositions = 0;
    std::size_t seen = window.Preview().TextBytes();
    const auto give_up = posted + std::chrono::seconds(2);
    while (Clock::now() < give_up && !(window.Preview().TextBytes() == expected &&
                                       watch.paints > paints && watch.last >= posted)) {
      app.processEvents(QEventLoop::AllEvents, 1);
      if (window.Preview().TextBytes() != seen) {
        seen = window.Preview().TextBytes();
        ++compositions;
      }
    }
    if (std::getenv("KORVANE_LATENCY_TRACE") != nullptr) {
      std::fprintf(stderr, "bytes %zu of %zu, paints %d -> %d\n", window.Preview().TextBytes(),
                   expected, paints, watch.paints);
    }
    figures.latency_ms.push_back(
        std::chrono::duration<double, std::milli>(watch.last - posted).count());
    figures.compositions.push_back(compositions);
    settle();
  };

  Figures single, burst;
  for (int i = 0; i < 40; ++i) round(1, single);
  std::fflush(stdout);
  for (int i = 0; i < 20; ++i) round(8, burst);
  Print("one keystroke", single);
  Print("a burst of 8 keystrokes", burst);
  ::close(slave);
  ::close(master);
  std::remove(files.message.c_str());
  ::rmdir(folder);
  return 0;
}
