#include "store/message_file.h"

#include <algorithm>

#include "platform/files.h"
#include "text/gb2312.h"
#include "text/messages.h"

namespace korvane {

MessageFileRead ReadMessageFile(const std::string& path) {
  FileStart file = ReadFileStart(path, TEXT_BUF_SIZE);
  MessageFileRead result;
  switch (file.status) {
    case FileReadStatus::kRead:
      result.status = MessageFileStatus::kRead;
      result.bytes = std::move(file.bytes);
      return result;
    case FileReadStatus::kNotFound:
      result.status = MessageFileStatus::kNotFound;
      break;
    case FileReadStatus::kReadError:
      result.status = MessageFileStatus::kReadError;
      break;
  }
  result.error = std::move(file.error);
  return result;
}

std::string_view MessageText(std::string_view bytes) {
  return bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
}

std::string ZeroByteWarning(std::string_view bytes) {
  const std::string_view text = MessageText(bytes);
  if (text.size() == bytes.size()) return {};
  return msg::ZeroByteEndsText(
      text.size() + 1, static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
}

std::string LoadedMessageWarning(std::string_view bytes) {
  const std::string invalid = DecodeGb2312(MessageText(bytes)).warning;
  const std::string zero = ZeroByteWarning(bytes);
  if (invalid.empty() || zero.empty()) return invalid + zero;
  return zero + "\n" + invalid;
}

std::optional<SystemError> ReplaceMessageFile(const std::string& path, std::string_view bytes) {
  return ReplaceFile(path, bytes);
}

std::optional<SystemError> StartMessageFile(const std::string& path) {
  return CreateEmptyFileIfNone(path);
}

}  // namespace korvane
