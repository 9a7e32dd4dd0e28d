// Fixtures for the console window's tests: message boxes answered as the
// operator would, and the frame a Send of a text must put on the line.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "render/board_image.h"

namespace korvane::test {

inline QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// What the operator reads of a label's or a box's text: without the word
// joiners that keep its clauses on one line.
inline QString Shown(QString text) { return text.remove(QChar(0x2060)); }
template <typename Label>
QString Shown(const Label* label) {
  return Shown(label->text());
}

// The GB2312 bytes of `text`.
std::string Gb2312(const QString& text);

// The board image for `text`, composed from the real font over a blank
// image; nullptr when the font is missing.
std::unique_ptr<ImageBuffer> ImageFor(const QString& text);
// What a Send of `text` must put on the line; empty when the font is missing.
std::vector<std::uint8_t> FrameFor(const QString& text);

// A text of `blocks` board blocks (n / 16 + 1 for n bytes), Chinese and Latin
// mixed, so that a misplaced double-byte glyph would show in the frame.
QString TextOfBlocks(int blocks);

struct SeenBox {
  QString title;
  QMessageBox::Icon icon;
  QString text;
  QWidget* owner;
  bool yes_no;
};

// Watches for modal boxes while commands run and answers them: questions
// from `answers` (yes when they run out), messages with OK. Any other modal
// window goes to `on_other_modal`, which must close it.
class BoxAnswerer : public QObject {
 public:
  BoxAnswerer();
  std::deque<bool> answers;
  std::vector<SeenBox> seen;
  std::function<void(QWidget*)> on_other_modal;

 private:
  void Look();
  QTimer timer_;
};

// Reads a pty's master as a board takes the line: at a steady pace in bytes
// a second (0: as fast as they come), with no burst after a quiet spell. Keeps
// what it read, the count and the time of the last byte.
class PacedReader {
 public:
  using Clock = std::chrono::steady_clock;
  PacedReader(int fd, double pace);
  ~PacedReader();
  PacedReader(const PacedReader&) = delete;
  PacedReader& operator=(const PacedReader&) = delete;

  void SetPace(double pace) { pace_ = pace; }
  std::size_t Count() const { return count_; }
  std::vector<std::uint8_t> Bytes() const;
  Clock::time_point LastByte() const { return Clock::time_point(Clock::duration(last_byte_)); }
  // The reader's own CPU time, to take out of the process's.
  double CpuSeconds();
  // Takes Qt events until nothing arrived for `quiet_ms` (at most 120 s).
  void WaitQuiet(int quiet_ms) const;

 private:
  void Run();

  int fd_;
  std::atomic<double> pace_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> count_{0};
  std::atomic<Clock::rep> last_byte_{0};
  mutable std::mutex mutex_;
  std::vector<std::uint8_t> bytes_;
  std::thread thread_;
};

}  // namespace korvane::test
