#include "core/korvane_dlg.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <thread>
#include <utility>

#include "core/font_check.h"
#include "link/port_problem.h"
#include "platform/program.h"
#include "text/gb2312.h"
#include "text/messages.h"

namespace korvane {

std::string InstalledDataFile(std::string_view name) {
  const std::string folder = ProgramFolder();
  if (folder.empty()) return {};
  return folder + "/" KORVANE_DATA_FROM_BIN "/" + std::string(name);
}

CKorvaneDlg::CKorvaneDlg(OperatorSurface& surface, PortNames ports, ConsoleFiles files,
                         std::unique_ptr<SerialLine> line)
    : m_surface(surface),
      m_ports(std::move(ports)),
      m_files(std::move(files)),
      m_hComm(std::move(line)) {}

void CKorvaneDlg::StartUp() {
  StartUpReadingFont();
  AwaitFont();
}

void CKorvaneDlg::StartUpReadingFont() {
  // The font is read while the port opens and its messages are up, and
  // while the window is made; what came of it is told after them.
  m_fontRead = std::async(std::launch::async, [this] { return ReadFontFiles(); });
  m_nPort = PORT_COM2;
  const auto com2_error = OpenLine(m_ports.com2);
  if (com2_error) {
    m_nPort = PORT_COM1;
    const auto com1_error = OpenLine(m_ports.com1);
    if (com1_error) {
      m_nPort = PORT_NONE;
      m_surface.ShowConsoleMessage(
          msg::WithCause(msg::kNeitherPortOpens, std::string(m_portChoice) + "\n" +
                                                     DescribePortProblem(*com1_error) + "\n" +
                                                     DescribePortProblem(*com2_error)));
    }
  }
  m_nPortInUse = m_nPort;
  if (m_hComm->IsOpen()) Configure();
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

std::optional<SystemError> CKorvaneDlg::OpenLine(const std::string& device) {
  auto error = m_hComm->Open(device);
  // After the open returned: the quiet counts from a moment after the board
  // saw its last byte from an earlier sender, even one killed with SIGKILL,
  // of which no record is left to read.
  if (!error) m_quietFrom = std::chrono::steady_clock::now();
  return error;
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
  if (!m_hComm->IsOpen()) {
    m_surface.ShowAppMessage(msg::kNoPortNotSent);
    return SendOutcome::kNoPort;
  }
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
  m_writer = std::make_unique<FrameWriter>(*m_hComm, FrameBytes(m_abImage, m_nTextLen), timing);
  return SendOutcome::kStarted;
}

FrameProgress CKorvaneDlg::SendProgress() const {
  return m_writer ? m_writer->Progress() : FrameProgress{};
}

std::optional<SendOutcome> CKorvaneDlg::PollSend() {
  if (!m_writer) return std::nullopt;
  if (m_writer->Finished()) return EndTransmission();
  ShowProgress(m_writer->Progress());
  return std::nullopt;
}

void CKorvaneDlg::ShowProgress(const FrameProgress& progress) {
  const std::size_t blocks = (progress.total - FRAME_HEADER_BYTES) / BLOCK_BYTES;
  const std::size_t on_image = progress.on_line - std::min(progress.on_line, FRAME_HEADER_BYTES);
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - m_sendStart).count();
  m_surface.ShowSendProgress(
      progress.on_line, progress.total,
      msg::SendProgress(
          std::min(blocks, on_image / BLOCK_BYTES + 1), blocks, progress.on_line, progress.total,
          elapsed, static_cast<double>(progress.total - progress.on_line) / LINE_BYTES_PER_SECOND));
}

SendOutcome CKorvaneDlg::FinishSend() {
  for (;;) {
    if (const auto outcome = PollSend()) return *outcome;
    std::this_thread::sleep_for(WRITER_WAIT);
  }
}

SendOutcome CKorvaneDlg::EndTransmission() {
  const FrameOutcome frame = m_writer->Outcome();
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
  return outcome;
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

PortOutcome CKorvaneDlg::SwitchPort(const std::string& device, const char* open_failed_message) {
  m_hComm->Close();
  m_bPortConfigured = false;
  if (const auto error = OpenLine(device)) {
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
  if (result == ModalResult::kOk) {
    m_hComm->Close();
    m_bPortConfigured = false;
  }
  m_surface.EndModal(result);
}

}  // namespace korvane
