#include "window_support.h"

#include <QAbstractButton>
#include <QApplication>

#include "test_support.h"
#include "text/gb2312.h"

namespace korvane::test {

std::string Gb2312(const QString& text) { return EncodeGb2312(text.toStdString()).bytes; }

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

std::vector<std::uint8_t> FrameFor(const QString& text) {
  const auto image = ImageFor(text);
  if (!image) return {};
  return ExpectedFrame(*image, static_cast<int>(Gb2312(text).size()));
}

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
  connect(&timer_, &QTimer::timeout, this, &BoxAnswerer::Look);
  timer_.start(10);
}

void BoxAnswerer::Look() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr || !modal->isVisible()) return;
  auto* box = qobject_cast<QMessageBox*>(modal);
  if (box == nullptr) {
    if (on_other_modal) on_other_modal(modal);
    return;
  }
  const bool yes_no = box->button(QMessageBox::Yes) != nullptr;
  seen.push_back({box->windowTitle(), box->icon(), box->text(), box->parentWidget(), yes_no});
  if (!yes_no) {
    box->button(QMessageBox::Ok)->click();
    return;
  }
  const bool yes = answers.empty() || answers.front();
  if (!answers.empty()) answers.pop_front();
  box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
}

}  // namespace korvane::test
