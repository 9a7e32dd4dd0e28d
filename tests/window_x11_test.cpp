// The real console window on a real X server (Xvfb under CTest): while a frame
// goes out on a line slower than the writer, the window's pictures in the
// server's framebuffer go on changing, and a click that the X server delivers
// to Stop cuts the line.
#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console_window.h"
#include "core/korvane_dlg.h"
#include "core/window_model.h"
#include "link/board_frame.h"
#include "preview_strip.h"
#include "render/board_image.h"
#include "test_support.h"
#include "text/gb2312.h"
#include "text/messages.h"
#include "window_support.h"

using korvane::QtConsoleWindow;
using korvane::test::Pty;
using korvane::test::TempDir;

namespace {

using korvane::test::BoxAnswerer;
using korvane::test::FrameFor;
using korvane::test::Text;
using korvane::test::TextOfBlocks;

using korvane::test::PacedReader;

// Ten times the real line's 960 bytes a second, to keep the test short, and
// still far below what the writer hands a pty.
constexpr double kTestLinePace = 9600;
// 51 KB: more than twice the 20 KB a pty takes before its writer must wait,
// so that the window has seconds of the frame to draw.
constexpr int kFrameBlocks = 200;

// The console window over COM2 on a pty, or a group of them, each read at a
// pace of its own, with a long text in its edit box, shown and exposed on the
// X server.
struct WindowOnBoards {
  explicit WindowOnBoards(const std::vector<double>& paces) {
    std::string group;
    for (const double pace : paces) {
      boards.push_back(std::make_unique<Pty>());
      readers.push_back(std::make_unique<PacedReader>(boards.back()->master(), pace));
      group += (group.empty() ? "" : ", ") + boards.back()->slave_path();
    }
    korvane::test::WriteFile(dir / "leddata.txt", "");
    korvane::ConsoleFiles files;
    files.font = KORVANE_FONT_FILE;
    files.message = (dir / "leddata.txt").string();
    window = std::make_unique<QtConsoleWindow>();
    model = std::make_unique<korvane::WindowModel>(
        *window, korvane::PortNames{(dir / "no-com1").string(), group}, files);
    window->Bind(*model);
    // The quiet after an open is the console's own test's to look at.
    model->Console().SetLineTimes({.quiet_gap = {}, .paced = false});
    model->StartUp();
    dlg = &model->Console();
    window->OnInitDialog();
    window->show();
    window->findChild<QPlainTextEdit*>(QStringLiteral("IDC_TEXT"))->setPlainText(text);
  }
  template <typename T>
  T* Find(const char* name) const {
    return window->findChild<T*>(QString::fromLatin1(name));
  }
  // The first board's reader: the only one on a single line.
  PacedReader& reader() const { return *readers.front(); }
  // Clicks Send and takes events until the frame has ended and its outcome
  // was shown (at most 60 s).
  bool SendToTheEnd() {
    const std::size_t before = answerer.seen.size();
    QTest::mouseClick(Find<QPushButton>("IDC_SEND"), Qt::LeftButton);
    return QTest::qWaitFor([&] { return !dlg->Sending() && answerer.seen.size() > before; }, 60000);
  }

  TempDir dir;
  BoxAnswerer answerer;
  const QString text = TextOfBlocks(kFrameBlocks);
  const std::vector<std::uint8_t> expected = FrameFor(text);
  std::vector<std::unique_ptr<Pty>> boards;
  std::vector<std::unique_ptr<PacedReader>> readers;
  std::unique_ptr<QtConsoleWindow> window;
  std::unique_ptr<korvane::WindowModel> model;
  korvane::CKorvaneDlg* dlg = nullptr;
};

// The progress bar and the progress text, in the window's coordinates.
QRect ProgressRegion(const WindowOnBoards& line) {
  QRect region;
  for (const QWidget* part : {static_cast<QWidget*>(line.Find<QProgressBar>("IDC_PROGRESS_BAR")),
                              static_cast<QWidget*>(line.Find<QLabel>("IDC_PROGRESS_TEXT"))}) {
    region |= QRect(part->mapTo(line.window.get(), QPoint(0, 0)), part->size());
  }
  return region;
}

// The window's region as the X server holds it: grabWindow on xcb copies the
// server's framebuffer, not Qt's backing store, so only what Qt flushed to
// the server shows.
QImage ServerPicture(const QWidget* window, const QRect& region) {
  return QGuiApplication::primaryScreen()
      ->grabWindow(window->winId(), region.x(), region.y(), region.width(), region.height())
      .toImage();
}

// Notes the first mouse release that reaches a button, and how far the line
// had got by then.
class ReleaseWatch : public QObject {
 public:
  ReleaseWatch(QWidget* button, const PacedReader& reader) : reader_(reader) {
    button->installEventFilter(this);
  }
  bool released = false;
  bool from_window_system = false;
  std::size_t line_at_release = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease && !released) {
      released = true;
      from_window_system = event->spontaneous();
      line_at_release = reader_.Count();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  const PacedReader& reader_;
};

}  // namespace

class WindowX11Test : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void windowKeepsDrawingWhileTheFrameGoesOut();
  void stopClickedThroughTheXServerCutsTheLine();
  void aGroupOfThreeBoardsShowsItsSlowestLine();
  void windowFitsTheScreenAtItsScale();
};

void WindowX11Test::initTestCase() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    QSKIP("no X display ($DISPLAY is empty): the window cannot reach an X server");
  }
}

void WindowX11Test::windowKeepsDrawingWhileTheFrameGoesOut() {
  WindowOnBoards line({kTestLinePace});
  QVERIFY(!line.expected.empty());
  QCOMPARE(line.expected.size(), korvane::FRAME_HEADER_BYTES + korvane::BLOCK_BYTES * kFrameBlocks);
  QVERIFY(QTest::qWaitForWindowExposed(line.window.get()));
  const QRect region = ProgressRegion(line);
  QImage last = ServerPicture(line.window.get(), region);
  QVERIFY(!last.isNull());

  int pictures = 0;
  int changes = 0;
  QTimer camera;
  connect(&camera, &QTimer::timeout, [&] {
    if (!line.dlg->Sending()) return;
    const QImage now = ServerPicture(line.window.get(), region);
    ++pictures;
    if (now != last) ++changes;
    last = now;
  });
  camera.start(50);
  QElapsedTimer frame;
  frame.start();
  QVERIFY(line.SendToTheEnd());
  camera.stop();
  const double seconds = static_cast<double>(frame.elapsed()) / 1000.0;

  QCOMPARE(line.answerer.seen.size(), std::size_t{1});
  QCOMPARE(line.answerer.seen[0].text, Text(korvane::msg::kOk));
  // The frame was long enough to judge; then, twice the margin below the
  // ten repaints a second the operator is promised.
  const QByteArray figures = QStringLiteral("%1 changes in %2 pictures over %3 s")
                                 .arg(changes)
                                 .arg(pictures)
                                 .arg(seconds)
                                 .toLatin1();
  QVERIFY2(pictures >= 10, figures.constData());
  QVERIFY2(changes >= static_cast<int>(5 * seconds), figures.constData());

  line.reader().WaitQuiet(500);
  QVERIFY(line.reader().Bytes() == line.expected);
}

void WindowX11Test::stopClickedThroughTheXServerCutsTheLine() {
  // Half the pace of the other test, so that what the line carries while
  // the click travels stays small beside what the pty holds.
  constexpr double kPace = kTestLinePace / 2;
  WindowOnBoards line({kPace});
  QVERIFY(!line.expected.empty());
  QVERIFY(QTest::qWaitForWindowExposed(line.window.get()));
  auto* stop = line.Find<QPushButton>("IDC_STOP");
  const ReleaseWatch watch(stop, line.reader());

  QTest::mouseClick(line.Find<QPushButton>("IDC_SEND"), Qt::LeftButton);
  // Under way: the pty is full and its reading side has taken a buffer's worth.
  QVERIFY(QTest::qWaitFor([&] { return line.reader().Count() >= 4096; }, 20000));
  QVERIFY(line.dlg->Sending());

  const qreal scale = stop->devicePixelRatioF();
  const QPoint at = stop->mapToGlobal(stop->rect().center()) * scale;
  QProcess xdotool;
  xdotool.start(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                 QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
  QVERIFY2(xdotool.waitForStarted(), "xdotool does not start");
  QVERIFY(QTest::qWaitFor(
      [&] {
        return xdotool.state() == QProcess::NotRunning && !line.dlg->Sending() &&
               !line.answerer.seen.empty();
      },
      20000));
  QCOMPARE(xdotool.exitStatus(), QProcess::NormalExit);
  QCOMPARE(xdotool.exitCode(), 0);
  QVERIFY(watch.released);
  QVERIFY(watch.from_window_system);

  QCOMPARE(line.answerer.seen.size(), std::size_t{1});
  QVERIFY2(line.answerer.seen[0].text.startsWith(Text(korvane::msg::kSendStopped)),
           qPrintable(line.answerer.seen[0].text));
  QVERIFY(line.window->isVisible());

  line.reader().WaitQuiet(1000);
  const std::vector<std::uint8_t> partial = line.reader().Bytes();
  QVERIFY(partial.size() < line.expected.size());
  QVERIFY(std::equal(partial.begin(), partial.end(), line.expected.begin()));
  // Only what the pty's reading side held already comes after the cut (its
  // 4 KB, beyond any flush's reach), and what the line carried while the
  // writer came round to Stop; the 16 KB queued beside it never arrive.
  constexpr std::size_t kReadingSideHolds = 4096;
  const auto while_stopping = static_cast<std::size_t>(kPace / 2);
  const std::size_t after = partial.size() - watch.line_at_release;
  QVERIFY2(after <= kReadingSideHolds + while_stopping,
           QByteArray::number(qulonglong(after)).constData());

  // The port stays as it was: the next Send is a whole frame on it.
  line.reader().SetPace(0);
  QVERIFY(line.SendToTheEnd());
  QCOMPARE(line.answerer.seen.size(), std::size_t{2});
  QCOMPARE(line.answerer.seen[1].text, Text(korvane::msg::kOk));
  line.reader().WaitQuiet(500);
  const std::vector<std::uint8_t> all = line.reader().Bytes();
  QCOMPARE(all.size(), partial.size() + line.expected.size());
  QVERIFY(std::equal(line.expected.begin(), line.expected.end(),
                     all.begin() + static_cast<long>(partial.size())));
}

// Two boards read at the line's pace and one at half of it: the window shows
// the slowest line's progress and how many boards have the whole frame, and
// says "ok!" once the slow one has it too.
void WindowX11Test::aGroupOfThreeBoardsShowsItsSlowestLine() {
  WindowOnBoards group({kTestLinePace, kTestLinePace / 2, kTestLinePace});
  QVERIFY(group.dlg->PortConfigured());
  QVERIFY(group.answerer.seen.empty());
  QVERIFY(QTest::qWaitForWindowExposed(group.window.get()));
  const auto* progress = group.Find<QLabel>("IDC_PROGRESS_TEXT");
  QStringList counts;
  QTimer watch;
  connect(&watch, &QTimer::timeout, [&] {
    if (!group.dlg->Sending()) return;
    for (int done = 0; done <= 3; ++done) {
      const QString count = QString::fromStdString(korvane::msg::BoardsReceived(done, 3));
      if (korvane::test::Shown(progress).endsWith(count) && !counts.contains(count)) {
        counts << count;
      }
    }
  });
  watch.start(50);
  const std::size_t before = group.answerer.seen.size();
  QTest::mouseClick(group.Find<QPushButton>("IDC_SEND"), Qt::LeftButton);
  QVERIFY(QTest::qWaitFor(
      [&] { return !group.dlg->Sending() && group.answerer.seen.size() > before; }, 60000));
  watch.stop();
  QCOMPARE(group.answerer.seen.size(), std::size_t{1});
  QCOMPARE(group.answerer.seen[0].text, Text(korvane::msg::kOk));
  // Under way, then the two fast boards had it all while the slow one read on.
  QVERIFY2(counts.contains(QString::fromStdString(korvane::msg::BoardsReceived(0, 3))),
           qPrintable(counts.join(' ')));
  QVERIFY2(counts.contains(QString::fromStdString(korvane::msg::BoardsReceived(2, 3))),
           qPrintable(counts.join(' ')));
  QVERIFY(korvane::test::Shown(progress).endsWith(
      QString::fromStdString(korvane::msg::BoardsReceived(3, 3))));
  for (const auto& reader : group.readers) {
    reader->WaitQuiet(500);
    QVERIFY(reader->Bytes() == group.expected);
  }
}

// The whole window on the screen's available room at the scale the test
// runs at (CTest runs it again on a 1366 x 768 screen at QT_SCALE_FACTOR 1,
// 1.5 and 2): its frame inside, and every part of it in view, the preview,
// its figures, the progress and the status line included, none over another.
void WindowX11Test::windowFitsTheScreenAtItsScale() {
  WindowOnBoards line({kTestLinePace});
  QVERIFY(QTest::qWaitForWindowExposed(line.window.get()));
  const QRect room = line.window->screen()->availableGeometry();
  const QRect frame = line.window->frameGeometry();
  QVERIFY2(room.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                                .arg(frame.x())
                                                .arg(frame.y())
                                                .arg(frame.width())
                                                .arg(frame.height())
                                                .arg(room.width())
                                                .arg(room.height())));
  std::vector<std::pair<const char*, QRect>> parts;
  for (const char* name : {"IDC_TEXT", "IDC_SEND", "IDC_STOP", "IDOK", "IDC_STATIC_PORT",
                           "IDC_PREVIEW", "IDC_PREVIEW_FIGURES", "IDC_PORT_SETTINGS_LINK",
                           "IDC_ABOUT_LINK", "IDC_PROGRESS_BAR", "IDC_PROGRESS_TEXT"}) {
    const QWidget* part = line.Find<QWidget>(name);
    QVERIFY2(part != nullptr && part->isVisible(), name);
    const QRect at(part->mapTo(line.window.get(), QPoint(0, 0)), part->size());
    QVERIFY2(line.window->rect().contains(at), name);
    for (const auto& [other, other_at] : parts) {
      QVERIFY2(
          !at.intersects(other_at),
          qPrintable(QStringLiteral("%1 over %2").arg(QLatin1String(name), QLatin1String(other))));
    }
    parts.emplace_back(name, at);
  }
  // The strip's 16 rows of dots above its scroll bar, the status line two
  // lines of text.
  QVERIFY(line.Find<korvane::CPreviewStrip>("IDC_PREVIEW")->viewport()->height() >= 16 * 3);
  const QWidget* status = line.Find<QLabel>("IDC_PROGRESS_TEXT");
  QVERIFY(status->height() >= 2 * status->fontMetrics().lineSpacing());
}

int main(int argc, char** argv) {
  // The X server is the point; Qt's offscreen platform only where there is
  // none, so that the test can say so and skip.
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
  // With no session bus named, Qt's desktop integration would have libdbus
  // start one through the X server (dbus-launch), left running afterwards.
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  }
  QApplication app(argc, argv);
  WindowX11Test test;
  return QTest::qExec(&test, argc, argv);
}

#include "window_x11_test.moc"
