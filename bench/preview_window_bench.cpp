// Figures, not tests: the console window's preview following a keystroke for
// the longest text the board takes, under Qt's offscreen platform: encode,
// compose, the figures line, and the strip's repaint.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <unistd.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <memory>
#include <string>

#include "console_window.h"
#include "core/korvane_dlg.h"
#include "core/window_model.h"
#include "preview_strip.h"
#include "render/board_image.h"

using korvane::CPreviewStrip;
using korvane::QtConsoleWindow;

namespace {

void BM_WindowPreviewUpdate(benchmark::State& state) {
  // COM2 a pty and the real font, so that the start-up shows no message box.
  int master = -1, slave = -1;
  char name[256] = {};
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  korvane::ConsoleFiles files;
  files.font = KORVANE_FONT_FILE;
  QtConsoleWindow window;
  auto model = std::make_unique<korvane::WindowModel>(
      window, korvane::PortNames{"/nonexistent/com1", name}, files);
  window.Bind(*model);
  model->StartUp();
  window.OnInitDialog();
  window.show();
  auto* edit = window.findChild<QPlainTextEdit*>(QStringLiteral("IDC_TEXT"));
  auto* strip = window.findChild<CPreviewStrip*>(QStringLiteral("IDC_PREVIEW"));
  QString text;
  while (text.size() < korvane::MAX_IMAGE_TEXT_BYTES / 2) text += QString::fromUtf8("欢");
  text += QStringLiteral("x");  // 12495 bytes
  edit->setPlainText(text);
  edit->moveCursor(QTextCursor::End);  // typing at the end: the view follows there
  for (auto _ : state) {
    window.UpdatePreview();
    benchmark::DoNotOptimize(strip->viewport()->grab());  // draws the view now
  }
  state.counters["scrolled_to"] = strip->horizontalScrollBar()->value();
  state.counters["bytes"] = static_cast<double>(window.Preview().TextBytes());
  ::close(slave);
  ::close(master);
}
BENCHMARK(BM_WindowPreviewUpdate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
