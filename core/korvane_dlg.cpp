#include "core/korvane_dlg.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <thread>
#include <utility>

#include "core/font_check.h"
#include "link/line_quiet.h"
#include "link/port_problem.h"
#include "platform/frame_record.h"
#include "platform/program.h"
#include "store/port_names.h"
#include "text/gb2312.h"
#include "text/messages.h"

namespace korvane {

std::string InstalledDataFile(std::string_view name) {
  const std::string folder = ProgramFolder();
  if (folder.empty()) return {};
  return folder + "/" KORVANE_DATA_FROM_BIN "/" + std::string(name);
}

namespace {

bool AnyOpened(const std::vector<std::optional<SystemError>>& errors) {
  return std::any_of(errors.begin(), errors.end(), [](const auto& error) { return !error; });
}

// Every failure's cause, one after the other, as the start-up names them.
std::string Causes(const std::vector<std::optional<SystemError>>& errors) {
  std::string causes;
  for (const auto& error : errors) {
    if (!error) continue;
    if (!causes.empty()) causes += "\n";
    causes += DescribePortProblem(*error);
  }
  return causes;
}

// A cause as a line of a group's message says it: after the line's name, so
// without it, and on that one line.
std::string CauseOnOneLine(SystemError error) {
  error.subject.clear();
  std::string cause = DescribePortProblem(error);
  std::replace(cause.begin(), cause.end(), '\n', ' ');
  return cause;
}

// What a line of a group's message says of a fault: `text` and the cause.
std::string FaultText(const char* text, const SystemError& error) {
  return std::string(text) + " " + CauseOnOneLine(error);
}

// One line of a group's message: the line's name, `text` and the cause.
std::string LineFault(const std::string& device, const char* text, const SystemError& error) {
  return msg::OnBoardLine(device, FaultText(text, error));
}

}  // namespace

CKorvaneDlg::CKorvaneDlg(OperatorSurface& surface, PortNames ports, ConsoleFiles files,
                         std::unique_ptr<SerialLine> line, LineMaker more_lines)
    : m_surface(surface),
      m_ports(std::move(ports)),
      m_files(std::move(files)),
      m_hComm(std::move(line)),
      m_makeLine(std::move(more_lines)) {}

void CKorvaneDlg::StartUp() {
  StartUpReadingFont();
  AwaitFont();
}

void CKorvaneDlg::StartUpReadingFont() {
  // The font is read while the port opens and its messages are up, and
  // while the window is made; what came of it is told after them.
  m_fontRead = std::async(std::launch::async, [this] { return ReadFontFiles(); });
  m_nPort = PORT_COM2;
  const char* open_failed_message = msg::kCom2DoesNotOpen;
  auto errors = OpenLines(m_ports.com2);
  if (!AnyOpened(errors)) {
    const auto com2_errors = std::move(errors);
    m_nPort = PORT_COM1;
    open_failed_message = msg::kCom1DoesNotOpen;
    errors = OpenLines(m_ports.com1);
    if (!AnyOpened(errors)) {
      m_nPort = PORT_NONE;
      m_surface.ShowConsoleMessage(msg::WithCause(
          msg::kNeitherPortOpens,
          std::string(m_portChoice) + "\n" + Causes(errors) + "\n" + Causes(com2_errors)));
    }
  }
  m_nPortInUse = m_nPort;
  if (m_groupLines.empty()) {
    if (m_hComm->IsOpen()) Configure();
  } else if (m_nPort != PORT_NONE) {
    ConfigureGroup(errors, open_failed_message);
  }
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

std::optional<SystemError> CKorvaneDlg::OpenLine(SerialLine& line, const std::string& device) {
  auto error = line.Open(device);
  // After the open returned, whose flush ended whatever an earlier sender
  // left on its way: the quiet that the port's last frame still needs
  // counts from here, all of the gap unless its record tells otherwise.
  if (!error) {
    const auto quiet = QuietNeeded(line.LastFrame(), BootClockNow(), m_lineTimes.quiet_gap);
    m_quietFrom =
        std::max(m_quietFrom, std::chrono::steady_clock::now() + quiet - m_lineTimes.quiet_gap);
  }
  return error;
}

std::vector<std::optional<SystemError>> CKorvaneDlg::OpenLines(const std::string& name) {
  CloseLines();
  m_groupDevices = GroupLineNames(name);
  if (m_groupDevices.size() == 1) {
    m_groupLines.clear();
    return {OpenLine(*m_hComm, name)};
  }
  m_groupLines.resize(m_groupDevices.size() - 1);
  for (auto& line : m_groupLines) {
    if (!line) line = m_makeLine();
  }
  std::vector<std::optional<SystemError>> errors;
  const std::vector<SerialLine*> lines = Lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    errors.push_back(OpenLine(*lines[i], m_groupDevices[i]));
  }
  return errors;
}

std::vector<SerialLine*> CKorvaneDlg::Lines() const {
  std::vector<SerialLine*> lines{m_hComm.get()};
  for (const auto& line : m_groupLines) lines.push_back(line.get());
  return lines;
}

void CKorvaneDlg::CloseLines() {
  for (SerialLine* line : Lines()) line->Close();
  m_bPortConfigured = false;
}

bool CKorvaneDlg::PortOpen() const {
  const std::vector<SerialLine*> lines = Lines();
  return std::any_of(lines.begin(), lines.end(), [](SerialLine* line) { return line->IsOpen(); });
}

PortOutcome CKorvaneDlg::ConfigureGroup(const std::vector<std::optional<SystemError>>& open_errors,
                                        const char* open_failed_message) {
  std::string faults;
  std::optional<PortOutcome> first_fault;
  const auto fault = [&](std::size_t i, const char* text, const SystemError& error,
                         PortOutcome outcome) {
    if (!faults.empty()) faults += "\n";
    faults += LineFault(m_groupDevices[i], text, error);
    if (!first_fault) first_fault = outcome;
  };
  const std::vector<SerialLine*> lines = Lines();
  m_bPortConfigured = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (open_errors[i]) {
      fault(i, open_failed_message, *open_errors[i], PortOutcome::kOpenFailed);
    } else if (const auto read = lines[i]->ReadSettings()) {
      fault(i, msg::kReadSettingsFault, *read, PortOutcome::kReadSettingsFailed);
      lines[i]->Close();
    } else if (const auto write = lines[i]->WriteSettings()) {
      fault(i, msg::kWriteSettingsFault, *write, PortOutcome::kWriteSettingsFailed);
      lines[i]->Close();
    } else {
      m_bPortConfigured = true;
    }
  }
  if (!faults.empty()) m_surface.ShowConsoleMessage(faults);
  return m_bPortConfigured ? PortOutcome::kConfigured
                           : first_fault.value_or(PortOutcome::kOpenFailed);
}

PortOutcome CKorvaneDlg::Configure() {
  m_bPortConfigured = false;
  if (const auto error = m_hComm->ReadSettings()) {
    m_surface.ShowConsoleMessage(
        msg::WithCause(msg::kReadSettingsFault, DescribePortProblem(*error)));
    return PortOutcome::kReadSettingsFailed;
  }
  if (const auto error = m_hComm->WriteSettings()) {
    m_surface.ShowConsoleMessage(
        msg::WithCause(msg::kWriteSettingsFault, DescribePortProblem(*error)));
    return PortOutcome::kWriteSettingsFailed;
  }
  m_bPortConfigured = true;
  return PortOutcome::kConfigured;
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
    case FontLoad::kNotFound:
      m_surface.ShowAppMessage(msg::kFontNotFound);
      break;
    case FontLoad::kReadError:
      // Run on as without a font rather than with part of one.
      m_abFont.fill(0);
      m_abFont.loaded = 0;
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

void CKorvaneDlg::ShowTextInEditBox() {
  m_surface.ReplaceEditText(DecodeGb2312(m_szText.data()).utf8);
}

SendOutcome CKorvaneDlg::OnSend() {
  AwaitFont();
  if (m_bSending) return SendOutcome::kBusy;
  return SendComposed(ComposeEdit());
}

SendOutcome CKorvaneDlg::SendMessageBytes(std::string_view bytes) {
  AwaitFont();
  if (m_bSending) return SendOutcome::kBusy;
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
  if (!PortOpen()) {
    m_surface.ShowAppMessage(msg::kNoPortNotSent);
    return SendOutcome::kNoPort;
  }
  if (!m_groupLines.empty()) return TransmitToGroup();
  // A connection dropped while idle is opened again, once, without a word
  // unless that fails.
  if (const auto error = m_hComm->ReopenIfDropped()) {
    m_bPortConfigured = false;
    m_surface.ShowConsoleMessage(
        msg::WithCause(m_nPortInUse == PORT_COM1 ? msg::kCom1DoesNotOpen : msg::kCom2DoesNotOpen,
                       DescribePortProblem(*error)));
    return SendOutcome::kNoPort;
  }
  return Transmit();
}

SendOutcome CKorvaneDlg::TransmitToGroup() {
  // Each connection dropped while idle is opened again; a line that does not
  // open is closed and named in the outcome, and the others go on.
  const char* open_failed_message =
      m_nPortInUse == PORT_COM1 ? msg::kCom1DoesNotOpen : msg::kCom2DoesNotOpen;
  const std::vector<SerialLine*> lines = Lines();
  m_lineFaults.assign(lines.size(), {});
  std::string faults;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i]->IsOpen()) continue;
    if (const auto error = lines[i]->ReopenIfDropped()) {
      lines[i]->Close();
      m_lineFaults[i] = FaultText(open_failed_message, *error);
      if (!faults.empty()) faults += "\n";
      faults += msg::OnBoardLine(m_groupDevices[i], m_lineFaults[i]);
    }
  }
  if (!PortOpen()) {
    m_bPortConfigured = false;
    m_surface.ShowConsoleMessage(faults);
    return SendOutcome::kNoPort;
  }
  return Transmit();
}

SendOutcome CKorvaneDlg::Transmit() {
  m_bSending = true;
  m_nAfterSend = AfterSend::kNothing;
  m_sendStart = std::chrono::steady_clock::now();
  m_surface.BeginSendProgress(FrameSize(m_nTextLen));
  FrameTiming timing;
  if (const auto quiet_until = m_quietFrom + m_lineTimes.quiet_gap; quiet_until > m_sendStart) {
    timing.quiet_before = std::chrono::ceil<std::chrono::milliseconds>(quiet_until - m_sendStart);
  }
  timing.drain_deadline = LineDeadline(FrameSize(m_nTextLen), m_lineTimes.drain_extra);
  timing.stall = m_lineTimes.stall_limit;
  timing.paced = m_lineTimes.paced;
  // Of a group, every line that is open takes the frame; of one line, as ever,
  // the line whether or not it was configured.
  std::vector<SerialLine*> lines;
  m_writerLines.clear();
  const std::vector<SerialLine*> all = Lines();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!all[i]->IsOpen()) continue;
    lines.push_back(all[i]);
    m_writerLines.push_back(i);
  }
  m_writer = std::make_unique<GroupWriter>(lines, FrameBytes(m_abImage, m_nTextLen), timing);
  return SendOutcome::kStarted;
}

FrameProgress CKorvaneDlg::SendProgress() const {
  return m_writer ? m_writer->Slowest() : FrameProgress{};
}

std::optional<SendOutcome> CKorvaneDlg::PollSend() {
  if (!m_writer) return std::nullopt;
  if (m_writer->Finished()) return EndTransmission();
  ShowProgress(m_writer->Slowest());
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
  if (m_groupDevices.size() > 1) {
    text += "，" + msg::BoardsReceived(m_writer ? m_writer->Complete() : 0, m_groupDevices.size());
  }
  m_surface.ShowSendProgress(progress.on_line, progress.total, text);
}

SendOutcome CKorvaneDlg::FinishSend() {
  for (;;) {
    if (const auto outcome = PollSend()) return *outcome;
    std::this_thread::sleep_for(WRITER_WAIT);
  }
}

SendOutcome CKorvaneDlg::EndTransmission() {
  if (m_groupDevices.size() > 1) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_sendStart).count();
    return EndGroupTransmission(m_writer->Outcomes(), elapsed);
  }
  const FrameOutcome frame = m_writer->Outcomes().front();
  m_writer.reset();
  // A frame cut short leaves the board holding its head: the next one must
  // wait out the same quiet as after an open.
  if (frame.result != FrameResult::kComplete && frame.progress.taken > 0) {
    m_quietFrom = std::chrono::steady_clock::now();
  }
  ShowProgress(frame.progress);  // the figures it ended on
  // Over before anything is shown: a message box's own event loop may poll
  // again, and must find no frame going out.
  m_bSending = false;
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - m_sendStart).count();
  switch (frame.result) {
    case FrameResult::kComplete:
      m_surface.EndSendProgress(msg::SentStatus(frame.progress.total, elapsed));
      break;
    case FrameResult::kWriteFailed:
      m_surface.EndSendProgress(
          msg::WriteFailedStatus(frame.progress.on_line, frame.progress.total));
      break;
    case FrameResult::kStopped:
      m_surface.EndSendProgress(msg::StoppedStatus(frame.progress.on_line, frame.progress.total));
      break;
    case FrameResult::kStalled:
      m_surface.EndSendProgress(msg::StalledStatus(frame.progress.on_line, frame.progress.total));
      break;
    case FrameResult::kHeldUp:
      m_surface.EndSendProgress(msg::kHeldUpStatus);
      break;
  }
  SendOutcome outcome = SendOutcome::kSent;
  switch (frame.result) {
    case FrameResult::kComplete:
      m_surface.ShowAppMessage(msg::kOk);
      break;
    case FrameResult::kWriteFailed:
      outcome = SendOutcome::kWriteFailed;
      m_surface.ShowAppMessage(msg::WithCause(
          frame.progress.taken == 0 ? msg::kWriteFailedNothingSent : msg::kWriteFailedPartSent,
          frame.error ? DescribePortProblem(*frame.error) : std::string()));
      break;
    case FrameResult::kStopped:
      outcome = SendOutcome::kStopped;
      m_surface.ShowAppMessage(
          msg::SendStopped(frame.progress.on_line, frame.progress.total) +
          (m_hComm->DiscardReachesAll() ? "" : std::string("\n") + msg::kStopLeavesServerData));
      break;
    case FrameResult::kStalled:
      outcome = SendOutcome::kStalled;
      m_surface.ShowAppMessage(msg::LineStalled(frame.progress.on_line, frame.progress.total));
      break;
    case FrameResult::kHeldUp:
      outcome = SendOutcome::kHeldUp;
      m_surface.ShowAppMessage(msg::kLineHeldUp);
      break;
  }
  RunAfterSend();
  return outcome;
}

SendOutcome CKorvaneDlg::EndGroupTransmission(std::vector<FrameOutcome> frames, double elapsed) {
  // The figures it ended on: the slowest line's, and how many had it all.
  ShowProgress(m_writer->Slowest());
  m_writer.reset();
  const std::size_t total = FrameSize(m_nTextLen);
  // What came of it on every line of the group, those that were not open too.
  std::vector<std::string> lines(m_groupDevices.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool fault = i < m_lineFaults.size() && !m_lineFaults[i].empty();
    lines[i] = msg::OnBoardLine(m_groupDevices[i], fault ? m_lineFaults[i] : msg::kNoPortNotSent);
  }
  std::size_t complete = 0;
  bool stopped = false;
  for (std::size_t w = 0; w < frames.size(); ++w) {
    const FrameOutcome& frame = frames[w];
    const std::size_t reached = frame.progress.on_line;
    std::string text;
    switch (frame.result) {
      case FrameResult::kComplete:
        ++complete;
        text = msg::kBoardSent;
        break;
      case FrameResult::kWriteFailed:
        text = msg::WriteFailedStatus(reached, total);
        if (frame.error) {
          text += ' ';
          text += CauseOnOneLine(*frame.error);
        }
        break;
      case FrameResult::kStopped:
        stopped = true;
        text = msg::StoppedStatus(reached, total);
        if (!Lines()[m_writerLines[w]]->DiscardReachesAll()) {
          text += ' ';
          text += msg::kStopLeavesServerData;
        }
        break;
      case FrameResult::kStalled:
        text = msg::StalledStatus(reached, total);
        break;
      case FrameResult::kHeldUp:
        text = msg::kHeldUpStatus;
        break;
    }
    // A line cut short leaves its board holding a frame's head.
    if (frame.result != FrameResult::kComplete && frame.progress.taken > 0) {
      m_quietFrom = std::chrono::steady_clock::now();
    }
    lines[m_writerLines[w]] = msg::OnBoardLine(m_groupDevices[m_writerLines[w]], text);
  }
  m_bSending = false;
  const std::string received = msg::BoardsReceived(complete, m_groupDevices.size());
  SendOutcome outcome = SendOutcome::kSent;
  if (complete == m_groupDevices.size()) {
    m_surface.EndSendProgress(msg::SentStatus(total, elapsed) + "，" + received);
    m_surface.ShowAppMessage(msg::kOk);
  } else {
    outcome = stopped ? SendOutcome::kStopped : SendOutcome::kNotAllSent;
    m_surface.EndSendProgress(msg::kSendEnded + received);
    std::string text = msg::kNotEveryBoardSent;
    for (const std::string& line : lines) text += "\n" + line;
    m_surface.ShowAppMessage(text);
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
  if (m_writer) m_writer->Stop();
}

void CKorvaneDlg::OnClear() {
  if (!m_bSending) m_surface.ReplaceEditText("");
}

PortOutcome CKorvaneDlg::OnCom1() {
  if (m_bSending) return PortOutcome::kBusy;
  m_nPortInUse = PORT_COM1;
  return SwitchPort(m_ports.com1, msg::kCom1DoesNotOpen);
}

PortOutcome CKorvaneDlg::OnCom2() {
  if (m_bSending) return PortOutcome::kBusy;
  m_nPortInUse = PORT_COM2;
  return SwitchPort(m_ports.com2, msg::kCom2DoesNotOpen);
}

PortSettingsResult CKorvaneDlg::ApplyPortSettings(const PortNames& ports) {
  if (m_bSending) return {PortSettingsOutcome::kBusy, std::nullopt};
  const PortNames names{TrimmedPortName(ports.com1), TrimmedPortName(ports.com2)};
  for (const auto& [number, name] : {std::pair{1, &names.com1}, std::pair{2, &names.com2}}) {
    switch (CheckPortName(*name)) {
      case PortNameProblem::kNone:
        continue;
      case PortNameProblem::kEmpty:
        m_surface.ShowAppMessage(msg::PortNameEmpty(number));
        break;
      case PortNameProblem::kControlCharacter:
        m_surface.ShowAppMessage(msg::PortNameControlCharacter(number));
        break;
      case PortNameProblem::kMalformedNetworkName:
        m_surface.ShowAppMessage(msg::PortNameMalformed(number, *name));
        break;
    }
    return {PortSettingsOutcome::kRefused, std::nullopt};
  }
  PortSettingsResult result;
  if (const auto error = WritePortSettings(m_files.settings, names)) {
    result.outcome = PortSettingsOutcome::kNotSaved;
    m_surface.ShowAppMessage(msg::WithCause(msg::kPortSettingsWriteFailed, error->Describe()) +
                             "\n" + msg::kPortSettingsThisRunOnly);
  }
  const PortNames before = std::exchange(m_ports, names);
  if (m_nPortInUse == PORT_COM1 && m_ports.com1 != before.com1) result.reopened = OnCom1();
  if (m_nPortInUse == PORT_COM2 && m_ports.com2 != before.com2) result.reopened = OnCom2();
  return result;
}

PortOutcome CKorvaneDlg::SwitchPort(const std::string& name, const char* open_failed_message) {
  const auto errors = OpenLines(name);
  if (!m_groupLines.empty()) return ConfigureGroup(errors, open_failed_message);
  if (const auto& error = errors.front()) {
    m_surface.ShowConsoleMessage(msg::WithCause(open_failed_message, DescribePortProblem(*error)));
    return PortOutcome::kOpenFailed;
  }
  return Configure();
}

void CKorvaneDlg::OnOK() {
  if (m_bSending && m_nAfterSend != AfterSend::kNothing) return;  // already on its way out
  if (!m_surface.AskYesNo(msg::kConfirmExit)) return;  // a frame going out goes on, untouched
  // The frame may have ended while the question was asked.
  if (m_bSending) {
    OnStop();
    m_nAfterSend = AfterSend::kExit;
    return;
  }
  EndRun(ModalResult::kOk);
}

void CKorvaneDlg::OnCancel() {
  if (m_bSending) {
    OnStop();
    m_nAfterSend = AfterSend::kCancel;
    return;
  }
  EndRun(ModalResult::kCancel);
}

void CKorvaneDlg::EndRun(ModalResult result) {
  // Exit closes the port itself; Cancel leaves it to the end of the process.
  if (result == ModalResult::kOk) CloseLines();
  m_surface.EndModal(result);
}

}  // namespace korvane
