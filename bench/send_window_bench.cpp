// Figures, not tests: a Send of a 100-block frame (25604 bytes) at the real
// line's pace, 960 bytes a second, into a pty that a reader drains as a board
// takes the line.
//   BM_WindowRepaintsWhileSending: the console window's longest gap between
//     two repaints while its Send runs, how often it repainted (and how often
//     the progress it shows moved), and the console's CPU time meanwhile;
//   BM_StopToLastByte: from a click on Stop to the last byte on the line;
//   BM_WriterCpuPerFrame: the CPU time korvane::WriteFrame takes for it.
// A pty tells no queue, so the writer paces itself at the line rate: a Send
// ends once the line has had the time to carry the last byte: send_s against
// line_s.
//
// About a minute in all. On a virtual X server, so that every repaint goes
// out to a server as on a desktop:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/send_window_bench
// Without $DISPLAY it runs on Qt's offscreen platform; each line's label says
// which.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console_window.h"
#include "core/korvane_dlg.h"
#include "core/window_model.h"
#include "link/board_frame.h"
#include "link/frame_writer.h"
#include "platform/serial_line.h"
#include "render/board_image.h"
#include "window_support.h"

using korvane::QtConsoleWindow;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kLinePace = korvane::LINE_BYTES_PER_SECOND;
constexpr int kFrameBlocks = 100;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

using korvane::test::TextOfBlocks;

struct PtyPair {
  PtyPair() {
    char path[256] = {};
    if (::openpty(&master, &slave, path, nullptr, nullptr) == 0) name = path;
  }
  ~PtyPair() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;
  int master = -1;
  int slave = -1;
  std::string name;  // empty: no pseudo-terminal
};

using korvane::test::PacedReader;

// The console and its window over COM2 on `pty`, with the frame's text in
// the edit box; its message boxes are answered at once.
class WindowedConsole : public QObject {
 public:
  explicit WindowedConsole(const PtyPair& pty) {
    korvane::ConsoleFiles files;
    files.font = KORVANE_FONT_FILE;
    files.message = "/nonexistent/leddata.txt";
    window = std::make_unique<QtConsoleWindow>();
    model = std::make_unique<korvane::WindowModel>(
        *window, korvane::PortNames{"/nonexistent/com1", pty.name}, files);
    window->Bind(*model);
    model->StartUp();
    console = &model->Console();
    window->OnInitDialog();
    window->show();
    window->findChild<QPlainTextEdit*>(QStringLiteral("IDC_TEXT"))
        ->setPlainText(TextOfBlocks(kFrameBlocks));
    // Send is enabled again the moment the Send ends, before its message box.
    Button("IDC_SEND")->installEventFilter(this);
    connect(&answerer_, &QTimer::timeout, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        box->button(QMessageBox::Ok)->click();
      }
    });
    answerer_.start(10);
    // Shown and drawn before the figures begin.
    QElapsedTimer bound;
    bound.start();
    while (!window->windowHandle()->isExposed() && bound.elapsed() < 5000) {
      QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QApplication::processEvents();
  }
  QPushButton* Button(const char* name) const {
    return window->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  // Takes events while the Send runs; returns when it ended.
  Clock::time_point RunSend() {
    // The window's own poll wakes the loop every 40 ms.
    while (console->Sending()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return send_ended_;
  }

  std::unique_ptr<QtConsoleWindow> window;
  std::unique_ptr<korvane::WindowModel> model;
  korvane::CKorvaneDlg* console = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::EnabledChange && static_cast<QWidget*>(watched)->isEnabled()) {
      send_ended_ = Clock::now();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QTimer answerer_;
  Clock::time_point send_ended_;
};

// Notes every paint of the window's widgets: one repaint of the window is a
// run of paint events with no pause between them.
class RepaintLog : public QObject {
 public:
  explicit RepaintLog(const QWidget* window) : window_(window) {
    QApplication::instance()->installEventFilter(this);
  }
  ~RepaintLog() override { QApplication::instance()->removeEventFilter(this); }
  RepaintLog(const RepaintLog&) = delete;
  RepaintLog& operator=(const RepaintLog&) = delete;
  std::vector<Clock::time_point> repaints;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == window_) {
      const auto now = Clock::now();
      if (repaints.empty() || now - last_ > std::chrono::milliseconds(1)) repaints.push_back(now);
      last_ = now;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  const QWidget* window_;
  Clock::time_point last_;
};

// How many of `moments` fall between `start` and `end`, and the longest gap
// between two of them, counting from `start` and up to `end`.
std::pair<std::size_t, Clock::duration> Within(const std::vector<Clock::time_point>& moments,
                                               Clock::time_point start, Clock::time_point end) {
  std::size_t count = 0;
  Clock::duration longest{};
  Clock::time_point previous = start;
  for (const auto at : moments) {
    if (at <= start || at >= end) continue;
    ++count;
    longest = std::max(longest, at - previous);
    previous = at;
  }
  return {count, std::max(longest, end - previous)};
}

std::string Platform() {
  if (QApplication::platformName() != QLatin1String("xcb")) return "Qt offscreen platform";
  return "xcb, X server " + qEnvironmentVariable("DISPLAY").toStdString();
}

void BM_WindowRepaintsWhileSending(benchmark::State& state) {
  const PtyPair pty;
  if (pty.name.empty()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  for (auto _ : state) {
    WindowedConsole windowed(pty);
    PacedReader reader(pty.master, kLinePace);
    RepaintLog log(windowed.window.get());
    // How far the console says the line got: a repaint has something new to
    // show only when this moved or a second went by.
    std::vector<Clock::time_point> bar_moves;
    QObject::connect(windowed.window->findChild<QProgressBar*>(QStringLiteral("IDC_PROGRESS_BAR")),
                     &QProgressBar::valueChanged, [&] { bar_moves.push_back(Clock::now()); });
    const double cpu_before = ProcessCpuSeconds() - reader.CpuSeconds();
    const auto start = Clock::now();
    windowed.Button("IDC_SEND")->click();
    const auto end = windowed.RunSend();
    const double cpu = ProcessCpuSeconds() - reader.CpuSeconds() - cpu_before;
    reader.WaitQuiet(2000);

    const auto [repaints, longest] = Within(log.repaints, start, end);
    const auto [moves, longest_move] = Within(bar_moves, start, end);
    const double sending = Seconds(end - start);
    state.counters["send_s"] = sending;
    state.counters["line_s"] = Seconds(reader.LastByte() - start);
    state.counters["repaints"] = static_cast<double>(repaints);
    state.counters["repaints_per_s"] = static_cast<double>(repaints) / sending;
    state.counters["longest_gap_ms"] = Seconds(longest) * 1000;
    state.counters["progress_moves"] = static_cast<double>(moves);
    state.counters["longest_progress_gap_ms"] = Seconds(longest_move) * 1000;
    state.counters["console_cpu_ms"] = cpu * 1000;
    state.counters["bytes"] = static_cast<double>(reader.Count());
  }
  state.SetLabel(Platform());
}
BENCHMARK(BM_WindowRepaintsWhileSending)->Iterations(1)->Unit(benchmark::kSecond);

void BM_StopToLastByte(benchmark::State& state) {
  const PtyPair pty;
  if (pty.name.empty()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  for (auto _ : state) {
    WindowedConsole windowed(pty);
    PacedReader reader(pty.master, kLinePace);
    windowed.Button("IDC_SEND")->click();
    // Well under way: the pty full, and a few seconds of the frame on the line.
    while (reader.Count() < 2048) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const std::size_t at_stop = reader.Count();
    const auto stop = Clock::now();
    windowed.Button("IDC_STOP")->click();
    const auto ended = windowed.RunSend();
    reader.WaitQuiet(2000);
    state.counters["stop_to_send_ended_ms"] = Seconds(ended - stop) * 1000;
    state.counters["stop_to_last_byte_ms"] = Seconds(reader.LastByte() - stop) * 1000;
    state.counters["bytes_after_stop"] = static_cast<double>(reader.Count() - at_stop);
  }
  state.SetLabel(Platform());
}
BENCHMARK(BM_StopToLastByte)->Iterations(1)->Unit(benchmark::kSecond);

void BM_WriterCpuPerFrame(benchmark::State& state) {
  const PtyPair pty;
  const auto line = korvane::MakeSerialLine();
  if (pty.name.empty() || line->Open(pty.name) || line->ReadSettings() || line->WriteSettings()) {
    state.SkipWithError("no pseudo-terminal to open as a port");
    return;
  }
  const auto image = std::make_unique<korvane::ImageBuffer>();
  std::fill(image->begin(), image->end(), std::uint8_t{0x5A});
  const int n = 16 * kFrameBlocks - 1;
  for (auto _ : state) {
    PacedReader reader(pty.master, kLinePace);
    const double cpu_before = ProcessCpuSeconds() - reader.CpuSeconds();
    const auto start = Clock::now();
    const korvane::FrameOutcome outcome =
        korvane::WriteFrame(*line, korvane::FrameBytes(*image, n));
    const auto end = Clock::now();
    const double cpu = ProcessCpuSeconds() - reader.CpuSeconds() - cpu_before;
    if (outcome.result != korvane::FrameResult::kComplete) state.SkipWithError("frame not sent");
    // The rest of the frame leaves the pty at the same pace; the writer is done.
    reader.WaitQuiet(2000);
    state.counters["writer_s"] = Seconds(end - start);
    state.counters["line_s"] = Seconds(reader.LastByte() - start);
    state.counters["cpu_ms"] = cpu * 1000;
    state.counters["cpu_percent_while_writing"] = 100 * cpu / Seconds(end - start);
  }
  state.SetLabel("no window");
}
BENCHMARK(BM_WriterCpuPerFrame)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
  // With no session bus named, Qt's desktop integration would have libdbus
  // start one through the X server (dbus-launch), left running afterwards.
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  }
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
