// The console's commands on the saved message: the load as the window opens,
// Display and Save.
#include <algorithm>

#include "core/korvane_dlg.h"
#include "store/message_file.h"
#include "text/messages.h"

namespace korvane {

LoadOutcome CKorvaneDlg::OnInitDialog() { return LoadMessage(); }

LoadOutcome CKorvaneDlg::OnDisplay() {
  if (m_bSending) return LoadOutcome::kBusy;
  return LoadMessage();
}

SaveOutcome CKorvaneDlg::OnSave() {
  // Save reads the edit text into the buffer the frame is being sent from.
  if (m_bSending) return SaveOutcome::kBusy;
  return SaveMessage();
}

LoadOutcome CKorvaneDlg::LoadMessage() {
  const MessageFileRead read = ReadMessageFile(m_files.message);
  switch (read.status) {
    case MessageFileStatus::kNotFound:
      m_surface.ShowAppMessage(msg::kMessageNotFound);
      return LoadOutcome::kNotFound;
    case MessageFileStatus::kReadError:
      m_surface.ShowAppMessage(msg::WithCause(msg::kMessageReadFault, Describe(read.error)));
      return LoadOutcome::kReadFailed;
    case MessageFileStatus::kRead:
      break;
  }
  std::copy(read.bytes.begin(), read.bytes.end(), m_szText.begin());
  m_szText[read.bytes.size()] = 0;
  m_nTextLen = static_cast<int>(read.bytes.size());
  ShowTextInEditBox();
  const std::string warning = LoadedMessageWarning(read.bytes);
  if (!warning.empty()) m_surface.ShowAppMessage(warning);
  return LoadOutcome::kLoaded;
}

SaveOutcome CKorvaneDlg::SaveMessage() {
  if (!m_surface.AskYesNo(msg::kConfirmOverwrite)) return SaveOutcome::kDeclined;
  // Save leaves the text's length to Send and Display.
  const int length_before = m_nTextLen;
  std::size_t length = 0;
  const bool read = ReadEditIntoText(length);
  const int copied = m_nTextLen;
  m_nTextLen = length_before;
  if (!read) return SaveOutcome::kUnmappable;
  if (length > static_cast<std::size_t>(TEXT_BUF_SIZE - 1)) {
    m_surface.ShowAppMessage(msg::TooLongToSave(length, TEXT_BUF_SIZE - 1));
    return SaveOutcome::kTooLong;
  }
  const auto error = ReplaceMessageFile(
      m_files.message, std::string_view(m_szText.data(), static_cast<std::size_t>(copied)));
  if (error) {
    m_surface.ShowAppMessage(msg::WithCause(msg::kMessageWriteFailed, error->Describe()));
    return SaveOutcome::kWriteFailed;
  }
  return SaveOutcome::kSaved;
}

}  // namespace korvane
