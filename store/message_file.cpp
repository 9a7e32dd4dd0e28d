/*
 * Reads and writes leddata.txt through the platform's file calls, and works out what the edit box
 * shows of loaded bytes. ReadMessageFile yields the bytes, and MessageText cuts them at the first
 * zero byte. ShowLoadedMessage decodes that text as GB2312, or as UTF-8 when GB2312 fails and
 * UTF-8 fits, and joins the warnings the operator must see.
 */
#include "store/message_file.h"

#include <algorithm>
#include <optional>
#include <utility>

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
  // Only a failed read carries the system's error; a file that was read has none.
  result.error = std::move(file.error);
  return result;
}

std::string_view MessageText(std::string_view bytes) {
  // find gives npos when there is no zero byte, and min turns that into the whole length.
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
  // With only one warning the sum is that warning; with both, the zero byte's warning comes first
  // on its own line.
  if (invalid.empty() || zero.empty()) return invalid + zero;
  return zero + "\n" + invalid;
}

namespace {

// The length of the UTF-8 sequence at the start of `text`, or 0 when it is
// none (overlong forms, surrogates and codes past U+10FFFF included).
std::size_t Utf8Sequence(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  // text is never empty here, because byte(0) is read without a check.
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // The second byte's range shuts out the forms named above. E0 below A0 and F0 below 90 would be
  // overlong, ED above 9F a surrogate, and F4 above 8F past U+10FFFF. Other leads, such as C0, C1,
  // F5 and up and stray continuation bytes, fall to the else.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// `text` as the edit box takes UTF-8 from a file: nothing when it is no
// UTF-8, or ASCII alone, which GB2312 reads the same.
std::optional<std::string> Utf8Text(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // A byte order mark alone is enough to take the text as UTF-8.
  bool beyond_ascii = text.starts_with(kByteOrderMark);
  if (beyond_ascii) text.remove_prefix(kByteOrderMark.size());
  std::string utf8;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8Sequence(text.substr(i));
    if (length == 0) return std::nullopt;
    if (length > 1) beyond_ascii = true;
    // A 13 right before a 10 is dropped, leaving the edit box's "\n"; a lone 13 is kept.
    if (text.substr(i, 2) != "\r\n") utf8.append(text.substr(i, length));
    i += length;
  }
  if (!beyond_ascii) return std::nullopt;
  return utf8;
}

}  // namespace

ShownMessage ShowLoadedMessage(std::string_view bytes) {
  const std::string_view text = MessageText(bytes);
  Gb2312Decoding decoded = DecodeGb2312(text);
  // UTF-8 is tried only when GB2312 fails, so text that reads as both, such as plain ASCII, stays
  // GB2312.
  if (decoded.invalid > 0) {
    if (std::optional<std::string> utf8 = Utf8Text(text)) {
      const std::string zero = ZeroByteWarning(bytes);
      // The invalid-byte warning is left out here because the whole text was read as UTF-8; only
      // the zero byte's warning still applies.
      return {std::move(*utf8), zero.empty() ? std::string(msg::kMessageWasUtf8)
                                             : zero + "\n" + msg::kMessageWasUtf8};
    }
  }
  return {std::move(decoded.utf8), LoadedMessageWarning(bytes)};
}

std::optional<SystemError> ReplaceMessageFile(const std::string& path, std::string_view bytes) {
  return ReplaceFile(path, bytes);
}

std::optional<SystemError> StartMessageFile(const std::string& path) {
  return CreateEmptyFileIfNone(path);
}

}  // namespace korvane
