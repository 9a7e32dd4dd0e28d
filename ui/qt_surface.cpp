#include "ui/qt_surface.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>

#include "ui/send_progress.h"

namespace {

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

std::string QtOperatorSurface::ReadEditText() {
  return m_edit == nullptr ? std::string() : m_edit->toPlainText().toStdString();
}

void QtOperatorSurface::ReplaceEditText(const std::string& text) {
  if (m_edit != nullptr) m_edit->setPlainText(QString::fromStdString(text));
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

void QtOperatorSurface::EndModal(korvane::ModalResult result) {
  if (m_window != nullptr) m_window->done(static_cast<int>(result));
}

void QtOperatorSurface::SetSendHandlers(std::function<void()> stop,
                                        std::function<void(bool)> sending) {
  m_stop = std::move(stop);
  m_sending = std::move(sending);
}

void QtOperatorSurface::BeginSendProgress(std::size_t total) {
  QApplication::setOverrideCursor(Qt::BusyCursor);
  m_sinceEvents.invalidate();
  m_sinceShown.invalidate();
  m_sendClock.start();
  m_written = 0;
  m_total = total;
  if (m_sending) m_sending(true);
  if (m_window == nullptr) return;
  if (m_progress == nullptr) {
    m_progress = new CSendProgress(m_window, [this] {
      if (m_stop) m_stop();
    });
  }
  m_progress->ShowProgress(0, total, 0);
  m_progress->show();
  m_progress->raise();
}

void QtOperatorSurface::ShowSendProgress(std::size_t written, std::size_t total) {
  m_written = written;
  m_total = total;
  // Redrawn at a pace the eye follows, so that a call per byte costs nothing;
  // the last byte always, so the dialog ends on the whole frame.
  constexpr qint64 kShownEveryMs = 50;
  if (m_progress != nullptr &&
      (written == total || !m_sinceShown.isValid() || m_sinceShown.elapsed() >= kShownEveryMs)) {
    m_progress->ShowProgress(written, total, m_sendClock.elapsed());
    m_sinceShown.start();
  }
  // The first byte already takes events, so that a Stop clicked before the
  // Send began its frame is not missed; after that a line's pace is plenty.
  constexpr qint64 kEventsEveryMs = 20;
  if (m_sinceEvents.isValid() && m_sinceEvents.elapsed() < kEventsEveryMs) return;
  QCoreApplication::processEvents();
  m_sinceEvents.start();
}

void QtOperatorSurface::EndSendProgress() {
  if (m_progress != nullptr) {
    // Kept, hidden, with the figures the Send ended on.
    m_progress->ShowProgress(m_written, m_total, m_sendClock.elapsed());
    m_progress->hide();
  }
  QApplication::restoreOverrideCursor();
  if (m_sending) m_sending(false);
}

QString QtOperatorSurface::ApplicationTitle() {
  return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}
