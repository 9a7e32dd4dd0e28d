#include "core/korvane_dlg.h"

#include <algorithm>
#include <utility>

#include "core/messages.h"
#include "store/message_file.h"

namespace korvane {

CKorvaneDlg::CKorvaneDlg(OperatorSurface& surface, PortNames ports, ConsoleFiles files)
    : m_surface(surface), m_ports(std::move(ports)), m_files(std::move(files)) {
  m_nPort = PORT_COM2;
  int com2_error = m_hComm.Open(m_ports.com2);
  if (com2_error != 0) {
    m_nPort = PORT_COM1;
    const int com1_error = m_hComm.Open(m_ports.com1);
    if (com1_error != 0) {
      m_nPort = PORT_NONE;
      m_surface.ShowConsoleMessage(
          msg::WithCause(msg::kNeitherPortOpens, DescribeOpenError(m_ports.com1, com1_error) +
                                                     "\n" +
                                                     DescribeOpenError(m_ports.com2, com2_error)));
    }
  }
  if (m_hComm.IsOpen()) {
    if (!m_hComm.ReadSettings(m_dcb)) {
      m_surface.ShowConsoleMessage(msg::kReadSettingsFault);
    } else if (!m_hComm.WriteSettings(m_dcb)) {
      m_surface.ShowConsoleMessage(msg::kWriteSettingsFault);
    }
  }
  // The font is loaded whatever became of the port: the operator may switch
  // to a working port later, and must not then send blank glyphs.
  LoadFontAtStartUp();
}

void CKorvaneDlg::LoadFontAtStartUp() {
  switch (LoadFont(m_files.font, m_abFont)) {
    case FontLoad::kLoaded:
      m_bFontLoaded = true;
      break;
    case FontLoad::kNotFound:
      m_surface.ShowAppMessage(msg::kFontNotFound);
      break;
    case FontLoad::kReadError:
      // Run on as without a font rather than with part of one.
      m_abFont.fill(0);
      m_surface.ShowAppMessage(msg::kFontReadFault);
      break;
  }
}

void CKorvaneDlg::OnSend() {
  if (m_bSending) return;
  const EditTextRead read = m_surface.ReadEditText(m_szText.data(), TEXT_BUF_SIZE);
  if (!read.unmappable.empty()) {
    m_surface.ShowAppMessage(read.unmappable);
    return;
  }
  m_nTextLen = read.copied;
  if (m_nTextLen > MAX_IMAGE_TEXT_BYTES) {
    m_surface.ShowAppMessage(msg::TooLongForBoard(read.length, MAX_IMAGE_TEXT_BYTES));
    return;
  }
  ComposeImage(m_abFont, m_szText.data(), m_nTextLen, m_abImage);
  if (!m_hComm.IsOpen()) {
    m_surface.ShowAppMessage(msg::kNoPortNotSent);
    return;
  }
  Transmit();
}

void CKorvaneDlg::Transmit() {
  m_bSending = true;
  m_bStopRequested = false;
  m_nAfterSend = 0;
  m_surface.BeginSendProgress(FrameSize(m_nTextLen));
  const SendOutcome outcome = SendFrame(m_hComm, m_abImage, m_nTextLen, this);
  m_surface.EndSendProgress();
  m_bSending = false;
  switch (outcome.result) {
    case SendResult::kComplete:
      m_surface.ShowAppMessage(msg::kOk);
      break;
    case SendResult::kWriteFailed:
      m_surface.ShowAppMessage(outcome.written == 0 ? msg::kWriteFailedNothingSent
                                                    : msg::kWriteFailedPartSent);
      break;
    case SendResult::kStopped:
      m_surface.ShowAppMessage(msg::kSendStopped);
      break;
  }
  if (m_nAfterSend == IDOK) OnOK();
  if (m_nAfterSend == IDCANCEL) OnCancel();
}

void CKorvaneDlg::OnProgress(std::size_t written, std::size_t total) {
  m_surface.ShowSendProgress(written, total);
}

void CKorvaneDlg::OnStop() {
  // Outside a Send there is nothing to stop.
  if (m_bSending) m_bStopRequested = true;
}

void CKorvaneDlg::OnClear() {
  if (!m_bSending) m_surface.ReplaceEditText("");
}

void CKorvaneDlg::OnCom1() {
  if (!m_bSending) SwitchPort(m_ports.com1, msg::kCom1DoesNotOpen);
}

void CKorvaneDlg::OnCom2() {
  if (!m_bSending) SwitchPort(m_ports.com2, msg::kCom2DoesNotOpen);
}

void CKorvaneDlg::SwitchPort(const std::string& device, const char* open_failed_message) {
  m_hComm.Close();
  const int error = m_hComm.Open(device);
  if (error != 0) {
    m_surface.ShowConsoleMessage(msg::WithCause(open_failed_message, DescribeOpenError(device, error)));
    return;
  }
  if (!m_hComm.ReadSettings(m_dcb)) {
    m_surface.ShowConsoleMessage(msg::kReadSettingsFault);
    return;
  }
  if (!m_hComm.WriteSettings(m_dcb)) m_surface.ShowConsoleMessage(msg::kWriteSettingsFault);
}

void CKorvaneDlg::OnInitDialog() { LoadMessage(m_files.message, m_surface, m_szText, m_nTextLen); }

void CKorvaneDlg::OnDisplay() {
  if (!m_bSending) LoadMessage(m_files.message, m_surface, m_szText, m_nTextLen);
}

void CKorvaneDlg::OnSave() {
  // Save reads the edit text into the buffer the frame is being sent from.
  if (!m_bSending) SaveMessage(m_files.message, m_surface, m_szText);
}

void CKorvaneDlg::OnOK() {
  if (m_bSending) {
    m_bStopRequested = true;
    m_nAfterSend = IDOK;
    return;
  }
  if (!m_surface.AskYesNo(msg::kConfirmExit)) return;
  m_hComm.Close();
  m_surface.EndModal(IDOK);
}

void CKorvaneDlg::OnCancel() {
  if (m_bSending) {
    m_bStopRequested = true;
    m_nAfterSend = IDCANCEL;
    return;
  }
  m_surface.EndModal(IDCANCEL);
}

}  // namespace korvane
