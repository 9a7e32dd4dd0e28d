#include "core/korvane_dlg.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <thread>
#include <utility>

#include "core/font_check.h"
#include "core/port_settings_box.h"
#include "link/port_problem.h"
#include "platform/files.h"
#include "platform/program.h"
#include "store/port_names.h"
#include "text/gb2312.h"
#include "text/messages.h"

namespace korvane {

std::string InstalledDataFile(std::string_view name) {
  const std::string folder = ProgramFolder();
  if (folder.empty()) return {};
  return SystemPath(folder + "/" KORVANE_DATA_FROM_BIN "/" + std::string(name));
}

namespace {

// A cause as a line of a group's message says it: after the board's name, so
// without it, and on that one line.
std::string CauseOnOneLine(SystemError error) {
  error.subject.clear();
  std::string cause = DescribePortProblem(error);
  std::replace(cause.begin(), cause.end(), '\n', ' ');
  return cause;
}

// What the operator reads of a board that failed at `step`, and what the
// port's command comes to when no board was configured.
struct StepFault {
  const char* text;
  PortOutcome outcome;
};

StepFault FailedAt(LinkStep step, const char* open_failed_message) {
  switch (step) {
    case LinkStep::kReadSettings:
      return {msg::kReadSettingsFault, PortOutcome::kReadSettingsFailed};
    case LinkStep::kWriteSettings:
      return {msg::kWriteSettingsFault, PortOutcome::kWriteSettingsFailed};
    case LinkStep::kOpen:
    case LinkStep::kReopen:
      break;
  }
  return {open_failed_message, PortOutcome::kOpenFailed};
}

}  // namespace

CKorvaneDlg::CKorvaneDlg(OperatorSurface& surface, PortNames ports, ConsoleFiles files,
                         LinkMaker links)
    : m_surface(surface),
      m_ports(std::move(ports)),
      m_files(std::move(files)),
      m_hComm(std::move(links)) {}

void CKorvaneDlg::StartUp() {
  StartUpReadingFont();
  AwaitFont();
}

void CKorvaneDlg::StartUpReadingFont() {
  // The font is read while the port opens and its messages are up, and
  // while the window is made; what came of it is told after them.
  m_fontRead = std::async(std::launch::async, [this] { return ReadFontFiles(); });
  // Every board's cause, one after the other, as the start-up names them.
  const auto causes = [this] {
    std::string causes;
    for (const Board& board : m_hComm.Boards()) {
      if (!board.fault) continue;
      if (!causes.empty()) causes += "\n";
      causes += DescribePortProblem(board.fault->error);
    }
    return causes;
  };
  m_nPort = PORT_COM2;
  m_nPortInUse = m_nPort;
  if (!OpenBoards(m_ports.com2)) {
    const std::string com2_causes = causes();
    m_nPort = PORT_COM1;
    m_nPortInUse = m_nPort;
    if (!OpenBoards(m_ports.com1)) {
      m_nPort = PORT_NONE;
      m_nPortInUse = m_nPort;
      m_surface.ShowConsoleMessage(
          msg::WithCause(msg::kNeitherPortOpens,
                         std::string(m_portChoice) + "\n" + causes() + "\n" + com2_causes));
      return;
    }
  }
  Configure(OpenFailedMessage());
}

void CKorvaneDlg::AwaitFont() {
  // The font is loaded whatever became of the port: the operator may switch
  // to a working port later, and must not then send blank glyphs.
  if (m_fontRead.valid()) TellFontLoad(m_fontRead.get());
}

const FontBuffer& CKorvaneDlg::Font() const {
  if (m_fontRead.valid()) m_fontRead.wait();
  return m_abFont;
}

CKorvaneDlg::~CKorvaneDlg() = default;

bool CKorvaneDlg::OpenBoards(const std::string& name) { return m_hComm.Open(GroupLineNames(name)); }

std::vector<std::string> CKorvaneDlg::LineNames() const {
  std::vector<std::string> names;
  for (const Board& board : m_hComm.Boards()) names.push_back(board.name);
  return names;
}

const std::string& CKorvaneDlg::NameInUse() const {
  return m_nPortInUse == PORT_COM1 ? m_ports.com1 : m_ports.com2;
}

namespace {

// A cause short enough to stand beside the port choice: our words for it,
// else the system's.
std::string ShortCause(const SystemError& error) {
  return error.cause.empty() ? error.text : error.cause;
}

}  // namespace

std::string CKorvaneDlg::PortState() const {
  if (m_nPortInUse == PORT_NONE) return msg::PortState(msg::kPortNotOpen, msg::kPortNotChosen);
  const std::vector<Board>& boards = m_hComm.Boards();
  const auto open = static_cast<std::size_t>(std::count_if(
      boards.begin(), boards.end(), [](const Board& board) { return board.link->IsOpen(); }));
  if (open > 0) {
    if (!OneBoard()) return msg::BoardsOpen(open, boards.size());
    return msg::PortState(msg::kPortOpen, PortConfigured() ? "" : msg::kPortNotConfigured);
  }
  for (const Board& board : boards) {
    if (board.fault) return msg::PortState(msg::kPortNotOpen, ShortCause(board.fault->error));
  }
  return msg::kPortNotOpen;
}

const char* CKorvaneDlg::OpenFailedMessage() const {
  return m_nPortInUse == PORT_COM1 ? msg::kCom1DoesNotOpen : msg::kCom2DoesNotOpen;
}

std::string CKorvaneDlg::BoardsMessage(
    const std::function<std::optional<BoardWords>(const Board& board)>& told) const {
  std::string message;
  for (const Board& board : m_hComm.Boards()) {
    const auto words = told(board);
    if (!words) continue;
    if (OneBoard()) {
      return msg::WithCause(words->text.c_str(),
                            words->cause ? DescribePortProblem(*words->cause) : std::string());
    }
    std::string text = words->text;
    if (words->cause) {
      text += ' ';
      text += CauseOnOneLine(*words->cause);
    }
    if (!message.empty()) message += "\n";
    message += msg::OnBoardLine(board.name, text);
  }
  return message;
}

PortOutcome CKorvaneDlg::Configure(const char* open_failed_message) {
  // A board that failed to open has its message here too: of one board, as
  // the open's own; of a group, a line among the others.
  const bool configured = m_hComm.Configure();
  std::optional<PortOutcome> first_fault;
  const std::string faults = BoardsMessage([&](const Board& board) -> std::optional<BoardWords> {
    if (!board.fault) return std::nullopt;
    const StepFault fault = FailedAt(board.fault->step, open_failed_message);
    if (!first_fault) first_fault = fault.outcome;
    return BoardWords{fault.text, board.fault->error};
  });
  if (!faults.empty()) m_surface.ShowConsoleMessage(faults);
  return configured ? PortOutcome::kConfigured : first_fault.value_or(PortOutcome::kOpenFailed);
}

FontLoad CKorvaneDlg::ReadFontFiles() {
  FontLoad load = LoadFont(m_files.font, m_abFont);
  if (load == FontLoad::kNotFound && !m_files.installed_font.empty()) {
    load = LoadFont(m_files.installed_font, m_abFont);
  }
  return load;
}

void CKorvaneDlg::TellFontLoad(FontLoad load) {
  switch (load) {
    case FontLoad::kLoaded:
      m_bFontLoaded = true;
      break;
    case FontLoad::kNotFound: {
      std::vector<std::string> folders{SystemFolderOf(m_files.font)};
      if (!m_files.installed_font.empty()) {
        std::string installed = SystemFolderOf(m_files.installed_font);
        if (installed != folders.front()) folders.push_back(std::move(installed));
      }
      m_surface.ShowAppMessage(msg::FontNotFoundIn(folders));
      break;
    }
    case FontLoad::kReadError:
      // Run on as without a font rather than with part of one.
      m_abFont.fill(0);
      m_abFont.loaded = 0;
      m_abFont.found = false;
      m_surface.ShowAppMessage(msg::kFontReadFault);
      break;
  }
}

ComposedText CKorvaneDlg::ComposeEdit() const {
  return ComposeEditText(m_surface.ReadEditText(), m_abFont, m_abImage);
}

void CKorvaneDlg::KeepText(std::string_view bytes) {
  const std::size_t kept = std::min<std::size_t>(bytes.size(), TEXT_BUF_SIZE - 1);
  std::memcpy(m_szText.data(), bytes.data(), kept);
  m_szText[kept] = 0;
}

SendOutcome CKorvaneDlg::OnSend() {
  AwaitFont();
  if (Sending()) return SendOutcome::kBusy;
  return SendComposed(ComposeEdit());
}

SendOutcome CKorvaneDlg::SendMessageBytes(std::string_view bytes) {
  AwaitFont();
  if (Sending()) return SendOutcome::kBusy;
  return SendComposed(ComposeMessageBytes(bytes, m_abFont, m_abImage));
}

SendOutcome CKorvaneDlg::SendComposed(ComposedText composed) {
  if (composed.problem == TextProblem::kUnmappable) {
    m_surface.ShowAppMessage(composed.message);
    return SendOutcome::kUnmappable;
  }
  // The text read counts from here on, also when the board cannot take it.
  KeepText(composed.bytes);
  m_nTextLen = static_cast<int>(composed.bytes.size());
  switch (composed.problem) {
    case TextProblem::kTooLong:
      m_surface.ShowAppMessage(composed.message);
      return SendOutcome::kTooLong;
    case TextProblem::kNotInFont:
      m_surface.ShowAppMessage(composed.message);
      return SendOutcome::kNotInFont;
    default:
      break;
  }
  m_abImage = *composed.image;
  if (m_nPortInUse == PORT_NONE) {
    m_surface.ShowAppMessage(msg::kNoPortNotSent);
    return SendOutcome::kNoPort;
  }
  if (!PortOpen()) {
    // The port in use is closed (its open failed, or a reopen did): it is
    // opened and configured again, once, so that a board that came back
    // simply takes the frame. Quiet when it opens; when it does not, the
    // Send's own message says it went nowhere, with why.
    OpenBoards(NameInUse());
    m_hComm.Configure();
    if (!PortOpen()) {
      m_surface.ShowAppMessage(BoardsMessage([](const Board& board) -> std::optional<BoardWords> {
        if (!board.fault) return std::nullopt;
        return BoardWords{msg::kNoPortNotSent, board.fault->error};
      }));
      return SendOutcome::kNoPort;
    }
  } else {
    // A connection dropped while idle is opened again, once, without a word
    // unless that fails; a board that does not open is named in the
    // outcome, and the others go on.
    m_hComm.ReopenDropped();
  }
  if (!PortOpen()) {
    const char* open_failed_message = OpenFailedMessage();
    m_surface.ShowConsoleMessage(
        BoardsMessage([&](const Board& board) -> std::optional<BoardWords> {
          if (!board.fault || board.fault->step != LinkStep::kReopen) return std::nullopt;
          return BoardWords{open_failed_message, board.fault->error};
        }));
    return SendOutcome::kNoPort;
  }
  return Transmit();
}

SendOutcome CKorvaneDlg::Transmit() {
  m_nAfterSend = AfterSend::kNothing;
  m_sendStart = std::chrono::steady_clock::now();
  m_surface.BeginSendProgress(FrameSize(m_nTextLen));
  // Every board that is open takes the frame; a lone one, as ever, whether
  // or not it was configured.
  m_hComm.Start(FrameBytes(m_abImage, m_nTextLen), m_lineTimes);
  return SendOutcome::kStarted;
}

FrameProgress CKorvaneDlg::SendProgress() const {
  return m_hComm.Sending() ? m_hComm.Slowest() : FrameProgress{};
}

std::optional<SendOutcome> CKorvaneDlg::PollSend() {
  if (!m_hComm.Sending()) return std::nullopt;
  if (m_hComm.Finished()) return EndTransmission();
  ShowProgress(m_hComm.Slowest());
  return std::nullopt;
}

void CKorvaneDlg::ShowProgress(const FrameProgress& progress) {
  const std::size_t blocks = (progress.total - FRAME_HEADER_BYTES) / BLOCK_BYTES;
  const std::size_t on_image = progress.on_line - std::min(progress.on_line, FRAME_HEADER_BYTES);
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - m_sendStart).count();
  std::string text = msg::SendProgress(
      std::min(blocks, on_image / BLOCK_BYTES + 1), blocks, progress.on_line, progress.total,
      elapsed, static_cast<double>(progress.total - progress.on_line) / LINE_BYTES_PER_SECOND);
  if (!OneBoard()) text += "；" + msg::BoardsReceived(m_hComm.Complete(), m_hComm.size());
  m_surface.ShowSendProgress(progress.on_line, progress.total, text);
}

SendOutcome CKorvaneDlg::FinishSend() {
  for (;;) {
    if (const auto outcome = PollSend()) return *outcome;
    std::this_thread::sleep_for(SEND_POLL);
  }
}

namespace {

// What the operator reads of a frame that did not reach a board whole.
struct FrameWords {
  SendOutcome outcome;
  std::string status;   // the status line of one board; a group's line for the board
  std::string message;  // what one board's message box says
  std::optional<SystemError> cause;
};

FrameWords WordsFor(const FrameOutcome& frame, bool discard_reaches_all) {
  const std::size_t reached = frame.progress.on_line;
  const std::size_t total = frame.progress.total;
  switch (frame.result) {
    case FrameResult::kWriteFailed:
      return {SendOutcome::kWriteFailed, msg::WriteFailedStatus(reached, total),
              frame.progress.taken == 0 ? msg::kWriteFailedNothingSent : msg::kWriteFailedPartSent,
              frame.error};
    case FrameResult::kStopped: {
      FrameWords words{SendOutcome::kStopped, msg::StoppedStatus(reached, total),
                       msg::SendStopped(reached, total), std::nullopt};
      if (!discard_reaches_all) {
        words.status += ' ';
        words.status += msg::kStopLeavesServerData;
        words.message += '\n';
        words.message += msg::kStopLeavesServerData;
      }
      return words;
    }
    case FrameResult::kStalled:
      return {SendOutcome::kStalled, msg::StalledStatus(reached, total),
              msg::LineStalled(reached, total), std::nullopt};
    case FrameResult::kHeldUp:
      return {SendOutcome::kHeldUp, msg::kHeldUpStatus, msg::kLineHeldUp, std::nullopt};
    case FrameResult::kPaused:
      return {SendOutcome::kPaused, msg::kPausedStatus, msg::kLinePaused, std::nullopt};
    case FrameResult::kComplete:
      break;
  }
  return {SendOutcome::kSent, msg::kBoardSent, msg::kOk, std::nullopt};
}

}  // namespace

SendOutcome CKorvaneDlg::EndTransmission() {
  // Over before anything is shown: a message box's own event loop may poll
  // again, and must find no frame going out.
  m_hComm.End();
  ShowProgress(m_hComm.Slowest());  // the figures it ended on
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - m_sendStart).count();
  const std::size_t total = FrameSize(m_nTextLen);
  const std::vector<Board>& boards = m_hComm.Boards();
  const auto complete =
      static_cast<std::size_t>(std::count_if(boards.begin(), boards.end(), [](const Board& board) {
        return board.outcome && board.outcome->result == FrameResult::kComplete;
      }));
  const std::string received = msg::BoardsReceived(complete, boards.size());
  SendOutcome outcome = SendOutcome::kSent;
  if (complete == boards.size()) {
    m_surface.EndSendProgress(msg::SentStatus(total, elapsed) +
                              (OneBoard() ? std::string() : "；" + received));
    m_surface.ShowAppMessage(msg::kOk);
  } else if (OneBoard()) {
    const FrameWords words =
        WordsFor(*boards.front().outcome, boards.front().link->DiscardReachesAll());
    outcome = words.outcome;
    m_surface.EndSendProgress(words.status);
    m_surface.ShowAppMessage(msg::WithCause(
        words.message.c_str(), words.cause ? DescribePortProblem(*words.cause) : std::string()));
  } else {
    // What came of it on every board of the group, those that were not open too.
    const char* open_failed_message = OpenFailedMessage();
    outcome = SendOutcome::kNotAllSent;
    const std::string lines = BoardsMessage([&](const Board& board) -> std::optional<BoardWords> {
      if (!board.outcome) {
        if (board.fault && board.fault->step == LinkStep::kReopen) {
          return BoardWords{open_failed_message, board.fault->error};
        }
        return BoardWords{msg::kNoPortNotSent, std::nullopt};
      }
      const FrameWords words = WordsFor(*board.outcome, board.link->DiscardReachesAll());
      if (words.outcome == SendOutcome::kStopped) outcome = SendOutcome::kStopped;
      return BoardWords{words.status, words.cause};
    });
    m_surface.EndSendProgress(msg::kSendEnded + received);
    m_surface.ShowAppMessage(std::string(msg::kNotEveryBoardSent) + "\n" + lines);
  }
  RunAfterSend();
  return outcome;
}

void CKorvaneDlg::RunAfterSend() {
  // The operator's Exit (already answered) or Cancel, asked for meanwhile.
  switch (std::exchange(m_nAfterSend, AfterSend::kNothing)) {
    case AfterSend::kExit:
      EndRun(ModalResult::kOk);
      break;
    case AfterSend::kCancel:
      EndRun(ModalResult::kCancel);
      break;
    case AfterSend::kNothing:
      break;
  }
}

void CKorvaneDlg::OnStop() {
  // Outside a Send there is nothing to stop.
  if (m_hComm.Sending()) m_hComm.Stop();
}

void CKorvaneDlg::OnClear() {
  if (!Sending()) m_surface.ReplaceEditText("");
}

PortOutcome CKorvaneDlg::OnCom1() {
  if (Sending()) return PortOutcome::kBusy;
  m_nPortInUse = PORT_COM1;
  return SwitchPort(m_ports.com1, msg::kCom1DoesNotOpen);
}

PortOutcome CKorvaneDlg::OnCom2() {
  if (Sending()) return PortOutcome::kBusy;
  m_nPortInUse = PORT_COM2;
  return SwitchPort(m_ports.com2, msg::kCom2DoesNotOpen);
}

PortSettingsResult CKorvaneDlg::ApplyPortSettings(const PortNames& ports) {
  if (Sending()) return {PortSettingsOutcome::kBusy, std::nullopt};
  const PortNames names{TrimmedPortName(ports.com1), TrimmedPortName(ports.com2)};
  for (const auto& [number, name] : {std::pair{1, &names.com1}, std::pair{2, &names.com2}}) {
    const PortNameProblem problem = CheckPortName(*name);
    if (problem == PortNameProblem::kNone) continue;
    m_surface.ShowAppMessage(PortNameRefusal(problem, number, *name));
    return {PortSettingsOutcome::kRefused, std::nullopt};
  }
  PortSettingsResult result;
  if (const auto error = WritePortSettings(m_files.settings, names)) {
    result.outcome = PortSettingsOutcome::kNotSaved;
    m_surface.ShowAppMessage(msg::WithCause(msg::kPortSettingsWriteFailed, error->Describe()) +
                             "\n" + msg::kPortSettingsThisRunOnly);
  }
  const PortNames before = std::exchange(m_ports, names);
  const bool com1_changed = m_ports.com1 != before.com1;
  const bool com2_changed = m_ports.com2 != before.com2;
  switch (m_nPortInUse) {
    case PORT_COM1:
      if (com1_changed) result.reopened = OnCom1();
      break;
    case PORT_COM2:
      if (com2_changed) result.reopened = OnCom2();
      break;
    default:
      // No port in use (neither opened at start-up): the one just named is
      // what the operator wants used, COM2 first, as the start-up tries it.
      if (com2_changed) {
        result.reopened = OnCom2();
      } else if (com1_changed) {
        result.reopened = OnCom1();
      }
      break;
  }
  return result;
}

PortOutcome CKorvaneDlg::SwitchPort(const std::string& name, const char* open_failed_message) {
  OpenBoards(name);
  return Configure(open_failed_message);
}

void CKorvaneDlg::OnOK() {
  if (Sending() && m_nAfterSend != AfterSend::kNothing) return;  // already on its way out
  if (!m_surface.AskYesNo(msg::kConfirmExit)) return;  // a frame going out goes on, untouched
  // The frame may have ended while the question was asked.
  if (Sending()) {
    OnStop();
    m_nAfterSend = AfterSend::kExit;
    return;
  }
  EndRun(ModalResult::kOk);
}

void CKorvaneDlg::OnCancel() {
  if (Sending()) {
    OnStop();
    m_nAfterSend = AfterSend::kCancel;
    return;
  }
  EndRun(ModalResult::kCancel);
}

void CKorvaneDlg::EndRun(ModalResult result) {
  // Exit closes the port itself; Cancel leaves it to the end of the process.
  if (result == ModalResult::kOk) m_hComm.Close();
  m_surface.EndModal(result);
}

}  // namespace korvane
