// The console's commands on the saved message: the load as the window opens,
// Display and Save.
#include <algorithm>

#include "core/korvane_dlg.h"
#include "store/message_file.h"
#include "text/gb2312.h"
#include "text/messages.h"

namespace korvane {

LoadOutcome CKorvaneDlg::OnInitDialog() {
  AwaitFont();  // its message comes before the saved message's
  return LoadMessage();
}

LoadOutcome CKorvaneDlg::OnDisplay() {
  if (Sending()) return LoadOutcome::kBusy;
  return LoadMessage();
}

SaveOutcome CKorvaneDlg::OnSave() {
  // Save reads the edit text into the buffer the frame is being sent from.
  if (Sending()) return SaveOutcome::kBusy;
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
  const ShownMessage shown = ShowLoadedMessage(read.bytes);
  m_surface.ReplaceEditText(shown.utf8);
  if (!shown.warning.empty()) m_surface.ShowAppMessage(shown.warning);
  return LoadOutcome::kLoaded;
}

SaveOutcome CKorvaneDlg::SaveMessage() {
  if (!m_surface.AskYesNo(msg::kConfirmOverwrite)) return SaveOutcome::kDeclined;
  // Only the bytes: what the board would make of them is Send's business.
  const Gb2312Encoding text = EncodeGb2312(m_surface.ReadEditText(), msg::Refusing::kSave);
  if (!text.ok()) {
    m_surface.ShowAppMessage(text.problem);
    return SaveOutcome::kUnmappable;
  }
  // Save keeps the text it read, as Send does, but leaves the text's length
  // to Send and Display: the next Send reads the edit box again anyway.
  const std::string_view kept(text.bytes.data(),
                              WholeCharacterPrefix(text.bytes, TEXT_BUF_SIZE - 1));
  KeepText(kept);
  if (text.bytes.size() > kept.size()) {
    m_surface.ShowAppMessage(msg::TooLongToSave(text.bytes.size(), TEXT_BUF_SIZE - 1));
    return SaveOutcome::kTooLong;
  }
  const auto error = ReplaceMessageFile(m_files.message, kept);
  if (error) {
    m_surface.ShowAppMessage(msg::WithCause(msg::kMessageWriteFailed, error->Describe()));
    return SaveOutcome::kWriteFailed;
  }
  return SaveOutcome::kSaved;
}

}  // namespace korvane
