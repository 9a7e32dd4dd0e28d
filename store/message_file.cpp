#include "store/message_file.h"

#include <algorithm>

#include "platform/files.h"
#include "text/gb2312.h"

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
  if (file.error) result.cause = file.error->Describe();
  return result;
}

std::string LoadedMessageWarning(std::string_view bytes) {
  // The edit box holds the text up to a zero byte; what follows it is not shown.
  return DecodeGb2312(bytes.substr(0, std::min(bytes.find('\0'), bytes.size()))).warning;
}

std::string MessageTemporaryPath(const std::string& path) { return ReplacementPath(path); }

std::string ReplaceMessageFile(const std::string& path, std::string_view bytes) {
  const auto error = ReplaceFile(path, bytes);
  return error ? error->Describe() : std::string();
}

}  // namespace korvane
