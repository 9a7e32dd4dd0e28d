// The console window's rules, apart from drawing them.
//
// Principles of operation. The Qt window and the Win32 window are two
// renderings of this one model: each creates its controls, forwards every
// operator event here, and draws what the model hands it whenever it changes.
// The model owns the console and stands between it and the window as the
// console's operator surface. It decides everything that is not drawing:
// which controls take input before, during and after a Send; where the focus
// goes (Exit stays the default button, which a push button with the focus
// only stands in for); what the status line says and when it clears; the
// radio button checked; which menu entries are offered; when the preview is
// recomposed and how often a Send is polled; where the help page is; when
// the port settings box closes (its own rules: core/port_settings_box.h); and,
// through the console's commands, what Exit, Esc and the close box do during
// a Send.
//
// The start-up's messages come before the window: the shell makes the window
// object (its controls may not exist yet), the model over it, runs StartUp,
// and only then opens the window, whose opening calls OnInitDialog.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/korvane_dlg.h"
#include "core/operator_surface.h"
#include "core/port_settings_box.h"
#include "core/preview.h"
#include "platform/serial_ports.h"
#include "text/messages.h"

namespace korvane {

// The console window's controls, in the template's order.
enum class Control { kExit, kText, kSend, kStop, kClear, kSave, kDisplay, kCom1, kCom2 };
inline constexpr std::size_t CONTROL_COUNT = 9;

// The operator's commands, each one control's (Cancel: Esc, the close box,
// the window menu's Close).
enum class WindowCommand { kExit, kCancel, kSend, kStop, kClear, kSave, kDisplay, kCom1, kCom2 };

// The entries the console adds to the window's menu, after the system's own:
// in this order, each after a separator.
enum class MenuEntry { kPortSettings, kAbout };
inline constexpr std::array<MenuEntry, 2> ADDED_MENU_ENTRIES{MenuEntry::kPortSettings,
                                                             MenuEntry::kAbout};

// What a tooltip explains and a key reaches: one of the controls, or the
// link to one of the added menu entries (beside the preview, as the menu
// itself is out of the way).
using WindowItem = std::variant<Control, MenuEntry>;

// Each control's and link's help: its tooltip's tip (text/messages.h), and
// the key that does what its click does, Alt with `alt_key` (a digit or an
// upper-case letter; 0: none). The radio buttons and the links are no tab
// stops: these keys are how the keyboard reaches them.
struct ItemHelp {
  WindowItem item;
  char alt_key;
  const char* tip;
};
inline constexpr std::array<ItemHelp, CONTROL_COUNT + ADDED_MENU_ENTRIES.size()> ITEM_HELP{{
    {Control::kExit, 0, msg::kTipExit},
    {Control::kText, 0, msg::kTipText},
    {Control::kSend, 0, msg::kTipSend},
    {Control::kStop, 0, msg::kTipStop},
    {Control::kClear, 0, msg::kTipClear},
    {Control::kSave, 0, msg::kTipSave},
    {Control::kDisplay, 0, msg::kTipDisplay},
    {Control::kCom1, '1', msg::kTipCom1},
    {Control::kCom2, '2', msg::kTipCom2},
    {MenuEntry::kPortSettings, 'P', msg::kTipPortSettings},
    {MenuEntry::kAbout, 'A', msg::kTipAbout},
}};
// The tooltip the window shows for `help`: the tip, then its key if it has one.
std::string ToolTip(const ItemHelp& help);

// The window's two timers. The send poll repeats while a frame goes out: ten
// times a second or more, so the progress moves smoothly while the window goes
// on drawing. The preview is composed once the window has taken the events
// already waiting, within a frame of the screen after the first change:
// started by the first change and not again by those after it, so that a
// burst of keystrokes comes to one composition, and none waits on another.
// Composing and drawing even the longest text take well under a millisecond.
enum class WindowTimer { kSendPoll, kPreview };
inline constexpr std::chrono::milliseconds SEND_POLL_INTERVAL{40};
inline constexpr std::chrono::milliseconds PREVIEW_DELAY{0};

struct WindowState {
  std::array<bool, CONTROL_COUNT> enabled{};
  int checked_port = PORT_NONE;  // PORT_COM1, PORT_COM2, or neither
  // Under the port choice: whether the port in use is open, and if not why
  // (CKorvaneDlg::PortState), as it is at every drawing.
  std::string port_state;
  bool sending = false;      // a frame goes out: the window shows a busy cursor
  bool menu_offered = true;  // the added menu entries, and F1, take effect
  // The status line under the preview: the Send's progress while it goes
  // out, then how it ended, until the text changes or the next Send; empty
  // otherwise.
  std::string status;
  std::size_t progress = 0;        // bytes on the line, of
  std::size_t progress_total = 0;  // the frame's; 0: the bar is empty

  bool Enabled(Control control) const { return enabled[static_cast<std::size_t>(control)]; }
  bool operator==(const WindowState&) const = default;
};

// What the preview strip and the line under it show.
struct PreviewView {
  const ImageBuffer* image = nullptr;
  int columns = 0;  // the byte-columns of the board's line
  std::string summary;
  bool problem = false;             // the summary says why a Send would not go: red
  std::size_t mark_position = 0;    // 1-based character of the edit box to mark; 0: none
  std::optional<int> caret_column;  // the byte-column where the typing is
};

// What a window does for the model: the console's operator surface (message
// boxes with no owner until the window is open), and the drawing.
class WindowView : public OperatorSurface {
 public:
  // Replaces the edit text as an edit of the operator's would, so that the
  // box's undo (Ctrl+Z) brings back what it replaced: Clear and Display.
  // The load as the window opens goes through ReplaceEditText, which starts
  // the box's history afresh.
  virtual void ReplaceEditTextUndoably(const std::string& text) = 0;
  // Draws `state`; called whenever it changed.
  virtual void Render(const WindowState& state) = 0;
  virtual void ShowPreview(const PreviewView& preview) = 0;
  // Puts the focus on `control` (as the dialog moves it: a push button with
  // the focus takes the default look, and gives it back when it loses it).
  virtual void MoveFocus(Control control) = 0;
  // The control with the focus, if it is one of the console's.
  virtual std::optional<Control> FocusedControl() = 0;
  // The edit text before the caret.
  virtual std::string EditTextBeforeCaret() = 0;
  // A repeating timer for kSendPoll, a single shot for kPreview; starting
  // one that runs starts it anew.
  virtual void StartTimer(WindowTimer timer, std::chrono::milliseconds interval) = 0;
  virtual void StopTimer(WindowTimer timer) = 0;
  // Shows the page at `path` in the desktop's viewer; false when none did.
  virtual bool OpenHelpPage(const std::string& path) = 0;
  virtual void RunAboutBox() = 0;
  // Runs the port settings box drawn from `box`, handing its events to it;
  // its OK calls WindowModel::OnPortSettingsOk, and the box closes when that
  // says so.
  virtual void RunPortSettingsBox(PortSettingsBox& box) = 0;
};

class WindowModel final : private OperatorSurface {
 public:
  // Makes the console over `view`; nothing is opened or shown yet.
  WindowModel(WindowView& view, PortNames ports, ConsoleFiles files = {},
              LinkMaker links = SystemLinks());
  WindowModel(const WindowModel&) = delete;
  WindowModel& operator=(const WindowModel&) = delete;
  ~WindowModel() override;

  // The console's start-up, before the window opens: its messages go to the
  // view, whose boxes then have no owner. The font's read goes on meanwhile.
  void StartUp();
  // The window is open: checks the start-up port's radio button, tells what
  // came of the font's read, loads the saved message, puts the focus on Exit
  // and draws everything.
  void OnInitDialog();

  // A button's command. Exit whose question is answered no puts the focus
  // in the edit box when it takes input.
  void OnCommand(WindowCommand command);
  // The edit text changed (typed, or replaced): the preview follows once the
  // events already waiting are taken, and a finished Send's outcome no longer
  // describes the text.
  void OnTextChanged();
  void OnTimer(WindowTimer timer);
  void OnMenu(MenuEntry entry);
  // Alt with `key` (as ItemHelp has it): what a click on its item does, when
  // the item takes input; a key held down (`repeated`) does it once. False
  // when no item has the key, which the window then handles as it would
  // without the model.
  bool OnAltKey(char key, bool repeated = false);
  void OnHelp();  // F1
  // The port settings box's OK: true when the box is to close. A row the box
  // refuses is told of, and the box stays with the focus on it; else its
  // names go to the console as below.
  bool OnPortSettingsOk(PortSettingsBox& box);
  // The names go to the console, which saves and applies them: true unless
  // it refused one, which it has told of. The radio button checked follows
  // the port in use, which the names may have opened.
  bool OnPortSettingsOk(const PortNames& names);

  const WindowState& State() const { return m_state; }
  // The help page, named after the program file: beside it, else in the
  // installed data folder; the first when neither is there. As the system
  // writes it (platform/files.h SystemPath), for the viewer and the operator.
  static std::string HelpPagePath();
  // How the port settings box learns the ports present; ListSerialPorts
  // unless replaced (a test's ports).
  void SetPortLister(std::function<std::vector<SerialPort>()> lister);

  CKorvaneDlg& Console() { return *m_console; }
  const CKorvaneDlg& Console() const { return *m_console; }
  const TextPreview& Preview() const { return m_preview; }

 private:
  // The console's surface: the view's, with the Send's progress taken here.
  std::string ReadEditText() override;
  void ReplaceEditText(const std::string& text) override;
  void ShowAppMessage(const std::string& text) override;
  void ShowConsoleMessage(const std::string& text) override;
  bool AskYesNo(const std::string& question) override;
  void EndModal(ModalResult result) override;
  void BeginSendProgress(std::size_t total) override;
  void ShowSendProgress(std::size_t on_line, std::size_t total, const std::string& text) override;
  void EndSendProgress(const std::string& outcome) override;

  void Send();
  void PollSend();
  void UpdatePreview();
  void SetIdle(bool idle);
  void ClearStatus();
  void Render();

  WindowView& m_view;
  std::unique_ptr<CKorvaneDlg> m_console;
  std::function<std::vector<SerialPort>()> m_listPorts;
  TextPreview m_preview;
  bool m_bPreviewDue = false;  // the preview's timer runs for a change not yet composed
  WindowState m_state;
  std::optional<Control> m_focusBeforeSend;
  // A question is up: its box's own event loop must not end the frame under
  // it, so polling waits until it is answered.
  bool m_bAsking = false;
  bool m_bEnded = false;     // the modal run was ended: nothing more is drawn
  bool m_bOpened = false;    // the saved message is in the box: replacing it can be undone
  bool m_bDeclined = false;  // the last question asked was answered no
};

}  // namespace korvane
