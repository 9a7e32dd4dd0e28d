/*
 * Connects the console's operator surface to a Qt dialog and its plain-text edit box. Attach
 * stores both pointers, and until then edit reads return empty text, replacements are dropped,
 * EndModal does nothing and message boxes open without an owner. Every message box goes through
 * ShowBox, so all share the plain-text format and the program-name caption. A Send is bracketed by
 * BeginSendProgress and EndSendProgress, which must pair up because Qt's override cursors stack;
 * progress in between reaches the window only through the handlers given to SetSendHandlers.
 */
#include "ui/qt_surface.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>

namespace {

int ShowBox(QWidget* owner, QMessageBox::Icon icon, const std::string& text,
            QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, QtOperatorSurface::ApplicationTitle(), QString::fromStdString(text),
                  buttons, owner);
  // Texts carry device paths and the operator's own characters: never markup.
  box.setTextFormat(Qt::PlainText);
  // Only questions offer Yes, and making it the default lets Enter answer Yes.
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
  // Any result other than No, such as a box closed another way, counts as yes.
  return ShowBox(m_window, QMessageBox::Warning, question, QMessageBox::Yes | QMessageBox::No) !=
         QMessageBox::No;
}

void QtOperatorSurface::EndModal(korvane::ModalResult result) {
  if (m_window != nullptr) m_window->done(static_cast<int>(result));
}

void QtOperatorSurface::SetSendHandlers(std::function<void(bool)> sending,
                                        ProgressHandler progress) {
  m_sending = std::move(sending);
  m_progress = std::move(progress);
}

void QtOperatorSurface::BeginSendProgress(std::size_t total) {
  QApplication::setOverrideCursor(Qt::BusyCursor);
  // The progress handler is reset to zero with empty text before the sending handler hears of the
  // Send.
  if (m_progress) m_progress(0, total, QString());
  if (m_sending) m_sending(true);
}

void QtOperatorSurface::ShowSendProgress(std::size_t on_line, std::size_t total,
                                         const std::string& text) {
  if (m_progress) m_progress(on_line, total, QString::fromStdString(text));
}

void QtOperatorSurface::EndSendProgress() {
  QApplication::restoreOverrideCursor();
  if (m_sending) m_sending(false);
}

QString QtOperatorSurface::ApplicationTitle() {
  return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}
