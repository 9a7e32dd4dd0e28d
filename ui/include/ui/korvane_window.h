// The console window, "Led Display Board": a thin layer over the console. Each
// control's event goes to one console command; the window keeps no state of
// its own that the console keeps.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "core/korvane_dlg.h"
#include "core/preview.h"
#include "platform/serial_ports.h"
#include "ui/qt_surface.h"

class QMenu;

namespace Ui {
class IDD_KORVANE_DIALOG;
}

class CKorvaneWindow : public QDialog {
  Q_OBJECT

 public:
  // Attaches itself to `surface`, which from then on shows its message boxes
  // over this window; both objects must outlive the window.
  CKorvaneWindow(korvane::CKorvaneDlg& console, QtOperatorSurface& surface);
  ~CKorvaneWindow() override;

  // Opens the window and runs it until Exit or Cancel; returns the ModalResult as an int.
  int DoModal();
  // What happens as the window opens: the start-up port's radio button is
  // checked, the saved message loaded and the focus put on Exit.
  void OnInitDialog();

  // The window's menu (its context menu here, since desktops give a program no
  // way to extend the window's system menu): Minimise, Close, a separator,
  // "串口设置…", a separator and "关于Korvane" last. The caller owns it.
  std::unique_ptr<QMenu> CreateSystemMenu();
  void OnAboutBox();
  // "串口设置…": the port settings dialog over the console's names; its OK
  // goes to the console's ApplyPortSettings. Not while a Send goes out.
  void OnPortSettings();
  // How the dialog learns the ports present; ListSerialPorts unless replaced.
  void SetPortLister(std::function<std::vector<korvane::SerialPort>()> lister);

  // The help page, named after the program file: beside it, else in the
  // installed data folder.
  QUrl HelpUrl() const;
  // F1: shows HelpUrl in the desktop's viewer.
  void OnHelp();
  // How OnHelp shows a page; QDesktopServices::openUrl unless replaced.
  void SetUrlOpener(std::function<bool(const QUrl&)> opener);

  // The board preview under the edit box: recomposed from the edit text
  // shortly after it changes (keystrokes that come together are taken once).
  const korvane::TextPreview& Preview() const { return *m_preview; }
  void UpdatePreview();

 public slots:
  void accept() override;  // Enter, the Exit button: the Exit command
  void reject() override;  // Esc, the close box: the Cancel command

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  std::unique_ptr<Ui::IDD_KORVANE_DIALOG> m_ui;
  korvane::CKorvaneDlg& m_console;
  QtOperatorSurface& m_surface;
  void OnSending(bool sending);
  void ShowSendProgress(std::size_t on_line, std::size_t total, const QString& text);

  std::function<bool(const QUrl&)> m_openUrl;
  std::function<std::vector<korvane::SerialPort>()> m_listPorts;
  std::unique_ptr<korvane::TextPreview> m_preview;
  QTimer m_previewTimer;
  QTimer m_sendTimer;                   // polls the console while a frame goes out
  QPointer<QWidget> m_focusBeforeSend;  // where the focus goes back to after it
};
