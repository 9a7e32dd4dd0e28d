// The console window on Linux, "Led Display Board", drawn with Qt: a rendering
// of the window model (core/window_model.h). It creates the controls from the
// Designer form, hands every event to the model, and draws the model's state
// when told; the model decides everything else.
//
// It is also the model's view: the console's message boxes, captioned with
// the program file's name, have no owner until the window opens.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/window_model.h"

class QMenu;
class QWidget;

namespace Ui {
class IDD_KORVANE_DIALOG;
}

namespace korvane {

// `utf8` for a label or a box that wraps it: lines break only where
// text/clauses.h allows (U+2060 joins the characters of a clause kept whole,
// which the text then holds).
QString BreakAtClauses(const std::string& utf8);
// Shows `text` on `label` so wrapped; its accessible name is `text` itself.
void SetWrapped(QLabel* label, const std::string& text);

class QtConsoleWindow : public QDialog, public WindowView {
  Q_OBJECT

 public:
  QtConsoleWindow();
  ~QtConsoleWindow() override;

  // The model whose events this window forwards; once, before it opens.
  void Bind(WindowModel& model);
  // Opens the window (OnInitDialog) and runs it until Exit or Cancel ends it;
  // returns the ModalResult as an int.
  int DoModal();
  // What happens as the window opens, as the model has it.
  void OnInitDialog();

  // The window's menu (its context menu here, since desktops give a program no
  // way to extend the window's system menu): Minimise, Close, then the
  // model's entries, each after a separator. The caller owns it.
  std::unique_ptr<QMenu> CreateSystemMenu();
  // How F1 shows a page; OpenWithXdgOpen unless replaced.
  void SetUrlOpener(std::function<bool(const QUrl&)> opener);
  // The preview as the model last composed it, and composing it now.
  const TextPreview& Preview() const;
  void UpdatePreview();

  // Every message box's caption: the program file's name without its
  // extension, so that renaming the program renames its boxes.
  static QString ApplicationTitle();

  // The view.
  std::string ReadEditText() override;
  void ReplaceEditText(const std::string& text) override;
  void ReplaceEditTextUndoably(const std::string& text) override;
  void ShowAppMessage(const std::string& text) override;
  void ShowConsoleMessage(const std::string& text) override;
  bool AskYesNo(const std::string& question) override;
  void EndModal(ModalResult result) override;
  void Render(const WindowState& state) override;
  void ShowPreview(const PreviewView& preview) override;
  void MoveFocus(Control control) override;
  std::optional<Control> FocusedControl() override;
  std::string EditTextBeforeCaret() override;
  void StartTimer(WindowTimer timer, std::chrono::milliseconds interval) override;
  void StopTimer(WindowTimer timer) override;
  bool OpenHelpPage(const std::string& path) override;
  void RunAboutBox() override;
  void RunPortSettingsBox(PortSettingsBox& box) override;

 public slots:
  void accept() override;  // Enter, the Exit button: the Exit command
  void reject() override;  // Esc, the close box: the Cancel command

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // Folds the template's layout up when the window, with a title bar of
  // `title_bar` pixels, is taller than `room` (1366 x 768 at a scale of 1.5
  // or 2): the edit box as tall as the buttons beside it, these closer
  // together, and the preview's dots closer, everything under it moved up.
  void FitHeight(int room, int title_bar);
  QWidget* Widget(Control control) const;
  QWidget* Item(const WindowItem& item) const;
  QTimer& Timer(WindowTimer timer);
  // Boxes belong to the window once it is open; the start-up's have none.
  int ShowBox(int icon, const std::string& text, int buttons);

  std::unique_ptr<Ui::IDD_KORVANE_DIALOG> m_ui;
  WindowModel* m_model = nullptr;
  // Opens the local page `url` with xdg-open; false when there is none. When
  // xdg-open ends without opening it (no browser), the window says so itself.
  bool OpenWithXdgOpen(const QUrl& url);
  std::function<bool(const QUrl&)> m_openUrl;
  QTimer m_sendTimer;
  QTimer m_previewTimer;
  bool m_bOpen = false;
  // A radio button checked by other than a click, whose command follows.
  std::optional<WindowCommand> m_toggled;
  bool m_bBusyCursor = false;
};

}  // namespace korvane
