#include "ui/qt_surface.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <cstring>

#include "store/gb2312.h"

namespace {

// The longest prefix of at most `limit` bytes that ends between characters.
int WholeCharacters(const std::string& bytes, int limit) {
  const auto size = bytes.size();
  std::size_t taken = 0;
  while (taken < size) {
    const auto byte = static_cast<unsigned char>(bytes[taken]);
    const bool pair = byte >= 0x80 || (byte == 13 && taken + 1 < size && bytes[taken + 1] == 10);
    const std::size_t step = pair ? 2 : 1;
    if (taken + step > static_cast<std::size_t>(limit)) break;
    taken += step;
  }
  return static_cast<int>(taken);
}

int ShowBox(QWidget* owner, QMessageBox::Icon icon, const std::string& text,
            QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, QtOperatorSurface::ApplicationTitle(), QString::fromStdString(text),
                  buttons, owner);
  // Texts carry device paths and the operator's own characters: never markup.
  box.setTextFormat(Qt::PlainText);
  if (buttons & QMessageBox::Yes) box.setDefaultButton(QMessageBox::Yes);
  return box.exec();
}

}  // namespace

void QtOperatorSurface::Attach(QDialog* window, QPlainTextEdit* edit) {
  m_window = window;
  m_edit = edit;
}

korvane::EditTextRead QtOperatorSurface::ReadEditText(char* buffer, int limit) {
  korvane::EditTextRead read;
  if (limit <= 0) return read;
  buffer[0] = 0;
  if (m_edit == nullptr) return read;
  const korvane::Gb2312Encoding encoded = korvane::EncodeGb2312(m_edit->toPlainText().toStdString());
  if (!encoded.ok()) {
    read.unmappable = encoded.problem;
    return read;
  }
  read.length = encoded.bytes.size();
  read.copied = WholeCharacters(encoded.bytes, limit - 1);
  std::memcpy(buffer, encoded.bytes.data(), static_cast<std::size_t>(read.copied));
  buffer[read.copied] = 0;
  return read;
}

void QtOperatorSurface::ReplaceEditText(const char* text) {
  if (m_edit == nullptr) return;
  m_edit->setPlainText(QString::fromStdString(korvane::DecodeGb2312(text).utf8));
}

void QtOperatorSurface::ShowAppMessage(const std::string& text) {
  ShowBox(m_window, QMessageBox::Warning, text, QMessageBox::Ok);
}

void QtOperatorSurface::ShowConsoleMessage(const std::string& text) {
  ShowBox(m_window, QMessageBox::NoIcon, text, QMessageBox::Ok);
}

bool QtOperatorSurface::AskYesNo(const std::string& question) {
  return ShowBox(m_window, QMessageBox::Warning, question, QMessageBox::Yes | QMessageBox::No) !=
         QMessageBox::No;
}

void QtOperatorSurface::EndModal(int result) {
  if (m_window != nullptr) m_window->done(result);
}

void QtOperatorSurface::BeginSendProgress(std::size_t) {
  QApplication::setOverrideCursor(Qt::BusyCursor);
  m_sinceEvents.invalidate();
}

void QtOperatorSurface::ShowSendProgress(std::size_t, std::size_t) {
  // The first byte already takes events, so that a Stop clicked before the
  // Send began its frame is not missed; after that a line's pace is plenty.
  constexpr qint64 kEventsEveryMs = 20;
  if (m_sinceEvents.isValid() && m_sinceEvents.elapsed() < kEventsEveryMs) return;
  QCoreApplication::processEvents();
  m_sinceEvents.start();
}

void QtOperatorSurface::EndSendProgress() { QApplication::restoreOverrideCursor(); }

QString QtOperatorSurface::ApplicationTitle() {
  return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}
