// Fixtures for the console window's tests: message boxes answered as the
// operator would, and the frame a Send of a text must put on the line.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/board_image.h"

namespace korvane::test {

inline QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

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

}  // namespace korvane::test
