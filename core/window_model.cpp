#include "core/window_model.h"

#include <utility>

#include "platform/files.h"
#include "platform/program.h"
#include "text/messages.h"

namespace korvane {

namespace {

// What a frame going out leaves usable: Stop, the edit box, and Exit, which
// asks whether to end the Send.
constexpr std::array<Control, 6> IDLE_ONLY_CONTROLS{Control::kSend, Control::kClear,
                                                    Control::kSave, Control::kDisplay,
                                                    Control::kCom1, Control::kCom2};

bool IsIdleOnly(Control control) {
  for (const Control idle_only : IDLE_ONLY_CONTROLS) {
    if (control == idle_only) return true;
  }
  return false;
}

bool IsPushButton(Control control) {
  return control != Control::kText && control != Control::kCom1 && control != Control::kCom2;
}

std::optional<WindowCommand> CommandOf(Control control) {
  switch (control) {
    case Control::kExit:
      return WindowCommand::kExit;
    case Control::kText:
      return std::nullopt;
    case Control::kSend:
      return WindowCommand::kSend;
    case Control::kStop:
      return WindowCommand::kStop;
    case Control::kClear:
      return WindowCommand::kClear;
    case Control::kSave:
      return WindowCommand::kSave;
    case Control::kDisplay:
      return WindowCommand::kDisplay;
    case Control::kCom1:
      return WindowCommand::kCom1;
    case Control::kCom2:
      return WindowCommand::kCom2;
  }
  return std::nullopt;
}

bool IsFile(const std::string& path) {
  return !path.empty() && ReadFileStart(path, 0).status == FileReadStatus::kRead;
}

}  // namespace

std::string ToolTip(const ItemHelp& help) {
  if (help.alt_key == 0) return help.tip;
  return msg::WithKey(help.tip, std::string("Alt+") + help.alt_key);
}

WindowModel::WindowModel(WindowView& view, PortNames ports, ConsoleFiles files, LinkMaker links)
    : m_view(view),
      m_console(std::make_unique<CKorvaneDlg>(static_cast<OperatorSurface&>(*this),
                                              std::move(ports), std::move(files),
                                              std::move(links))),
      m_listPorts(&ListSerialPorts) {
  m_state.enabled.fill(true);
}

// The console goes first: a frame still going out is stopped before the
// surface it speaks to is gone.
WindowModel::~WindowModel() { m_console.reset(); }

// The window is made while the font is read: OnInitDialog tells of it.
void WindowModel::StartUp() { m_console->StartUpReadingFont(); }

void WindowModel::OnInitDialog() {
  m_state.checked_port = m_console->Port();
  Render();
  m_console->OnInitDialog();
  m_bOpened = true;
  UpdatePreview();
  m_view.MoveFocus(Control::kExit);
}

void WindowModel::OnCommand(WindowCommand command) {
  switch (command) {
    case WindowCommand::kExit: {
      m_bDeclined = false;
      m_console->OnOK();
      // Exit's question answered no: the operator goes on with the message,
      // so the focus goes to the edit box, as when the window opened, where
      // Enter still means Exit. During a Send the edit box is disabled and
      // the focus stays where the Send put it.
      if (m_bDeclined && !m_bEnded && m_state.Enabled(Control::kText)) {
        m_view.MoveFocus(Control::kText);
      }
      break;
    }
    case WindowCommand::kCancel:
      m_console->OnCancel();
      break;
    case WindowCommand::kSend:
      Send();
      break;
    case WindowCommand::kStop:
      m_console->OnStop();
      break;
    case WindowCommand::kClear:
      m_console->OnClear();
      break;
    case WindowCommand::kSave:
      m_console->OnSave();
      break;
    case WindowCommand::kDisplay:
      m_console->OnDisplay();
      break;
    case WindowCommand::kCom1:
    case WindowCommand::kCom2:
      if (m_console->Sending()) break;
      // The radio buttons show the operator's choice whatever the outcome.
      m_state.checked_port = command == WindowCommand::kCom1 ? PORT_COM1 : PORT_COM2;
      Render();
      if (command == WindowCommand::kCom1) {
        m_console->OnCom1();
      } else {
        m_console->OnCom2();
      }
      Render();  // the port's state
      break;
  }
}

void WindowModel::Send() {
  if (m_console->Sending()) return;
  m_focusBeforeSend = m_view.FocusedControl();
  ClearStatus();
  const SendOutcome outcome = m_console->OnSend();
  if (outcome != SendOutcome::kStarted) Render();
}

void WindowModel::OnTextChanged() {
  // Not started anew by the keystrokes after the first: each would put the
  // composition off again.
  if (!m_bPreviewDue) {
    m_bPreviewDue = true;
    m_view.StartTimer(WindowTimer::kPreview, PREVIEW_DELAY);
  }
  if (!m_state.sending && !m_state.status.empty()) {
    ClearStatus();
    Render();
  }
}

void WindowModel::OnTimer(WindowTimer timer) {
  switch (timer) {
    case WindowTimer::kSendPoll:
      PollSend();
      break;
    case WindowTimer::kPreview:
      UpdatePreview();
      break;
  }
}

void WindowModel::PollSend() {
  if (m_bAsking || !m_console->Sending()) return;
  if (!m_console->PollSend()) return;
  if (m_bEnded) return;
  // The outcome's box has been closed: the focus goes back where it was,
  // moved as the dialog moves it, so that the default button is Exit again
  // unless the focus is on another push button. A push button (Send, as a
  // click leaves it) gives it to the edit box, where the next message is
  // typed and Enter means Exit, as when the window opened.
  std::optional<Control> focus = m_focusBeforeSend;
  if (!focus || IsPushButton(*focus)) focus = Control::kText;
  if (m_state.Enabled(*focus)) m_view.MoveFocus(*focus);
  // A Send leaves its image beyond the cleared bytes for the next one.
  UpdatePreview();
}

void WindowModel::UpdatePreview() {
  m_bPreviewDue = false;
  m_view.StopTimer(WindowTimer::kPreview);
  m_preview.Update(m_console->Font(), m_console->Image(), m_view.ReadEditText());
  PreviewView preview;
  preview.image = &m_preview.Image();
  preview.columns = m_preview.Columns();
  preview.summary = m_preview.Summary();
  preview.problem = !m_preview.Problem().empty();
  preview.mark_position = m_preview.ProblemPosition();
  preview.caret_column = TextPreview::ColumnAt(m_view.EditTextBeforeCaret());
  m_view.ShowPreview(preview);
}

void WindowModel::OnMenu(MenuEntry entry) {
  // While a frame goes out the window takes only what ends it: the outcome's
  // box must not land over a menu's box.
  if (m_console->Sending()) return;
  switch (entry) {
    case MenuEntry::kPortSettings: {
      PortSettingsBox box(m_listPorts(), m_console->Ports());
      m_view.RunPortSettingsBox(box);
      break;
    }
    case MenuEntry::kAbout:
      m_view.RunAboutBox();
      break;
  }
}

bool WindowModel::OnAltKey(char key, bool repeated) {
  for (const ItemHelp& help : ITEM_HELP) {
    if (key == 0 || help.alt_key != key) continue;
    if (repeated) return true;
    if (const auto* entry = std::get_if<MenuEntry>(&help.item)) {
      if (m_state.menu_offered) OnMenu(*entry);
    } else if (const Control control = std::get<Control>(help.item); m_state.Enabled(control)) {
      // A disabled control takes no click.
      if (const auto command = CommandOf(control)) OnCommand(*command);
    }
    return true;
  }
  return false;
}

void WindowModel::OnHelp() {
  if (m_console->Sending()) return;
  const std::string path = HelpPagePath();
  if (!IsFile(path)) {
    m_view.ShowAppMessage(msg::HelpNotShown(path, msg::kHelpPageMissing));
  } else if (!m_view.OpenHelpPage(path)) {
    m_view.ShowAppMessage(msg::HelpNotShown(path, msg::kHelpNoViewer));
  }
}

bool WindowModel::OnPortSettingsOk(PortSettingsBox& box) {
  if (const auto refusal = box.OnOk()) {
    m_view.ShowAppMessage(refusal->message);
    return false;
  }
  return OnPortSettingsOk(box.Names());
}

bool WindowModel::OnPortSettingsOk(const PortNames& names) {
  const PortSettingsResult result = m_console->ApplyPortSettings(names);
  if (m_console->PortInUse() != PORT_NONE) m_state.checked_port = m_console->PortInUse();
  Render();
  // A name refused has been told of: the box stays for it to be mended.
  return result.outcome != PortSettingsOutcome::kRefused;
}

std::string WindowModel::HelpPagePath() {
  const std::string page = ProgramTitle() + ".html";
  const std::string folder = ProgramFolder();
  std::string beside = SystemPath(folder.empty() ? page : folder + "/" + page);
  if (IsFile(beside)) return beside;
  std::string installed = InstalledDataFile(page);
  if (IsFile(installed)) return installed;
  return beside;
}

void WindowModel::SetPortLister(std::function<std::vector<SerialPort>()> lister) {
  m_listPorts = std::move(lister);
}

std::string WindowModel::ReadEditText() { return m_view.ReadEditText(); }

void WindowModel::ReplaceEditText(const std::string& text) {
  if (m_bOpened) {
    m_view.ReplaceEditTextUndoably(text);
  } else {
    m_view.ReplaceEditText(text);
  }
  OnTextChanged();
}

void WindowModel::ShowAppMessage(const std::string& text) { m_view.ShowAppMessage(text); }

void WindowModel::ShowConsoleMessage(const std::string& text) { m_view.ShowConsoleMessage(text); }

bool WindowModel::AskYesNo(const std::string& question) {
  m_bAsking = true;
  const bool yes = m_view.AskYesNo(question);
  m_bAsking = false;
  m_bDeclined = !yes;
  return yes;
}

void WindowModel::EndModal(ModalResult result) {
  m_bEnded = true;
  m_view.StopTimer(WindowTimer::kSendPoll);
  m_view.StopTimer(WindowTimer::kPreview);
  m_bPreviewDue = false;
  m_view.EndModal(result);
}

void WindowModel::BeginSendProgress(std::size_t total) {
  m_state.sending = true;
  m_state.progress = 0;
  m_state.progress_total = total;
  // A disabled control keeps no focus: it moves to Stop, what the operator
  // may want next, before the toolkit moves it anywhere.
  if (const auto focus = m_view.FocusedControl(); focus && IsIdleOnly(*focus)) {
    m_view.MoveFocus(Control::kStop);
  }
  SetIdle(false);
  m_view.StartTimer(WindowTimer::kSendPoll, SEND_POLL_INTERVAL);
}

void WindowModel::ShowSendProgress(std::size_t on_line, std::size_t total,
                                   const std::string& text) {
  m_state.progress = on_line;
  m_state.progress_total = total;
  m_state.status = text;
  Render();
}

void WindowModel::EndSendProgress(const std::string& outcome) {
  m_view.StopTimer(WindowTimer::kSendPoll);
  m_state.sending = false;
  m_state.status = outcome;
  SetIdle(true);
}

void WindowModel::SetIdle(bool idle) {
  for (const Control control : IDLE_ONLY_CONTROLS) {
    m_state.enabled[static_cast<std::size_t>(control)] = idle;
  }
  m_state.menu_offered = idle;
  Render();
}

void WindowModel::ClearStatus() {
  m_state.status.clear();
  m_state.progress = 0;
  m_state.progress_total = 0;
}

void WindowModel::Render() {
  if (m_bEnded) return;
  m_state.port_state = m_console->PortState();
  m_view.Render(m_state);
}

}  // namespace korvane
