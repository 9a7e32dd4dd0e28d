// The yardstick for the Qt window's opening (bench/window_open.sh): a plain
// Qt 6 dialog of the console window's size with a few buttons and an edit box,
// nothing read, nothing opened. KORVANE_FIRST_FRAME works as in korvane.
#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>

#include "first_frame.h"

int main(int, char** argv) {
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  korvane::WatchFirstFrame(app);
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("Minimal Dialog"));
  dialog.setFixedSize(461, 536);
  auto* edit = new QPlainTextEdit(&dialog);
  edit->setGeometry(34, 42, 300, 180);
  int y = 42;
  for (const char* caption : {"Send", "Stop", "Clear", "Save", "Exit"}) {
    auto* button = new QPushButton(QString::fromLatin1(caption), &dialog);
    button->setGeometry(360, y, 75, 23);
    y += 36;
  }
  return dialog.exec();
}
