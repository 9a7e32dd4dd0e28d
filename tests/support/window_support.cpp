/*
 * Builds what the window tests compare against and drives the window as an operator would. It
 * gives GB2312 bytes, board images composed with the real font and their expected frames, and
 * texts sized to a number of blocks. BoxAnswerer is a timer that answers modal boxes, and
 * PacedReader is a thread that drains a pty's master at a set pace; each starts working in its
 * constructor. The answerer acts only while a Qt event loop runs: qWaitFor, processEvents, a box's
 * own exec() or WaitQuiet.
 */
#include "window_support.h"

#include <poll.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>

#include "test_support.h"
#include "text/gb2312.h"

namespace korvane::test {

std::string Gb2312(const QString& text) { return EncodeGb2312(text.toStdString()).bytes; }

// The composer is given n, the byte count taken before the terminating zero is appended.
std::unique_ptr<ImageBuffer> ImageFor(const QString& text) {
  auto font = std::make_unique<FontBuffer>();
  auto image = std::make_unique<ImageBuffer>();
  if (LoadFont(KORVANE_FONT_FILE, *font) != FontLoad::kLoaded) return nullptr;
  std::string bytes = Gb2312(text);
  const int n = static_cast<int>(bytes.size());
  bytes.push_back(0);
  ComposeImage(*font, bytes.data(), n, *image);
  return image;
}

// Gives an empty frame rather than a partial one when the font does not load.
std::vector<std::uint8_t> FrameFor(const QString& text) {
  const auto image = ImageFor(text);
  if (!image) return {};
  return ExpectedFrame(*image, static_cast<int>(Gb2312(text).size()));
}

// Keeps the text to at most 16 * blocks - 1 bytes, counting ASCII as one byte and any other
// character as two, and cycles through the pattern until the next character would not fit. For 2
// blocks the limit is 31: the text ends at 30 or 31 bytes, and 30 / 16 + 1 = 2.
QString TextOfBlocks(int blocks) {
  const QString pattern = Text("欢迎光临 LED 显示屏! 0123456789 ");
  const std::size_t limit = 16 * static_cast<std::size_t>(blocks) - 1;
  QString text;
  std::size_t bytes = 0;
  for (int i = 0;; i = (i + 1) % pattern.size()) {
    const std::size_t size = pattern.at(i).unicode() < 0x80 ? 1 : 2;
    if (bytes + size > limit) break;
    text += pattern.at(i);
    bytes += size;
  }
  return text;
}

BoxAnswerer::BoxAnswerer() {
  // Polls every 10 ms instead of waiting for a signal, because a box's exec() runs its own event
  // loop, in which this timer keeps firing.
  connect(&timer_, &QTimer::timeout, this, &BoxAnswerer::Look);
  timer_.start(10);
}

void BoxAnswerer::Look() {
  QWidget* modal = QApplication::activeModalWidget();
  // Only a visible active modal widget is handled, so a box that is still opening is left for a
  // later tick.
  if (modal == nullptr || !modal->isVisible()) return;
  auto* box = qobject_cast<QMessageBox*>(modal);
  if (box == nullptr) {
    if (on_other_modal) on_other_modal(modal);
    return;
  }
  // A box with a Yes button is a question; any other is taken as a message and closed with OK.
  const bool yes_no = box->button(QMessageBox::Yes) != nullptr;
  seen.push_back(
      {box->windowTitle(), box->icon(), Shown(box->text()), box->parentWidget(), yes_no});
  if (!yes_no) {
    box->button(QMessageBox::Ok)->click();
    return;
  }
  // Answers are used in order; once none are left the answer is yes.
  const bool yes = answers.empty() || answers.front();
  if (!answers.empty()) answers.pop_front();
  box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
}

// thread_ is the last member, so every other member is initialized before Run starts on it.
PacedReader::PacedReader(int fd, double pace) : fd_(fd), pace_(pace), thread_([this] { Run(); }) {}

// Run checks stop_ at least every 5 ms (its poll timeout) or 1 ms (its sleep), so the join returns
// soon after.
PacedReader::~PacedReader() {
  stop_ = true;
  thread_.join();
}

std::vector<std::uint8_t> PacedReader::Bytes() const {
  const std::lock_guard lock(mutex_);
  return bytes_;
}

// Reads the reader thread's own CPU clock; gives 0 when that clock cannot be read.
double PacedReader::CpuSeconds() {
  clockid_t clock{};
  timespec spent{};
  if (::pthread_getcpuclockid(thread_.native_handle(), &clock) != 0 ||
      ::clock_gettime(clock, &spent) != 0) {
    return 0;
  }
  return static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) / 1e9;
}

// Takes Qt events in 20 ms slices so that the console goes on writing while the test waits. The
// quiet timer restarts with each new byte, and the bound timer ends the wait after 120 s in any
// case.
void PacedReader::WaitQuiet(int quiet_ms) const {
  QElapsedTimer quiet, bound;
  quiet.start();
  bound.start();
  std::size_t seen = Count();
  while (quiet.elapsed() < quiet_ms && bound.elapsed() < 120000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (Count() != seen) {
      seen = Count();
      quiet.restart();
    }
  }
}

// A token bucket: the allowance grows by pace bytes a second and is capped at 5 ms worth, or at
// one byte, so a quiet spell never buys a burst. At 9600 bytes a second the cap is 48 bytes; at
// 100 it is 1.
void PacedReader::Run() {
  std::uint8_t chunk[4096];
  double allowance = 0;
  auto last = Clock::now();
  while (!stop_) {
    // pace_ is read afresh on each pass, so SetPace takes effect at once; the cap also limits what
    // a stale `last` could earn after a change from pace 0.
    const double pace = pace_;
    std::size_t want = sizeof chunk;
    if (pace > 0) {
      const auto now = Clock::now();
      const double earned = pace * std::chrono::duration<double>(now - last).count();
      last = now;
      allowance = std::min(allowance + earned, std::max(1.0, pace * 0.005));
      if (allowance < 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      want = std::min(want, static_cast<std::size_t>(allowance));
    }
    pollfd p{fd_, POLLIN, 0};
    // The 5 ms poll keeps the loop checking stop_ while the line is idle.
    if (::poll(&p, 1, 5) <= 0) continue;
    const ssize_t n = ::read(fd_, chunk, want);
    if (n <= 0) continue;
    // Tokens are spent only for the bytes actually read.
    allowance -= static_cast<double>(n);
    {
      const std::lock_guard lock(mutex_);
      bytes_.insert(bytes_.end(), chunk, chunk + n);
    }
    // count_ rises only after the bytes are stored, so a caller that sees a count finds at least
    // that many bytes in Bytes().
    count_ += static_cast<std::size_t>(n);
    // Stored as the steady clock's tick count; LastByte turns it back into a time point.
    last_byte_ = Clock::now().time_since_epoch().count();
  }
}

}  // namespace korvane::test
