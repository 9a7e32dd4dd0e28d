/*
 * Turns a port's frame record into a three-line text tied to this boot and back again:
 * "korvane-frame 1", then "boot" and the boot id, then the mark and its milliseconds. It names the
 * record's file after the device, and reads and writes that file through frame_record_steps.
 * Parsing turns down anything that does not match exactly, including a record from another boot,
 * so a time from another boot is never used. Writing replaces the whole file, through
 * ReplaceSmallFile.
 */
#include "platform/frame_record.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "frame_record_steps.h"

namespace korvane {

namespace {

constexpr std::string_view kFirstLine = "korvane-frame 1\n";
// A record is a few dozen bytes; anything longer is no record of ours.
constexpr std::size_t kRecordLimit = 256;

constexpr std::string_view MarkName(FrameMark mark) {
  switch (mark) {
    case FrameMark::kGoingOut:
      return "going-out";
    case FrameMark::kEnded:
      return "ended";
    case FrameMark::kCut:
      return "cut";
  }
  // This is reached by no listed mark; the fallback is going-out, which QuietNeeded takes as
  // telling nothing.
  return "going-out";
}

// Takes `prefix` off the front of `text`.
bool Take(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

}  // namespace

std::string FrameRecordText(const FrameRecord& record, const std::string& boot) {
  std::string text(kFirstLine);
  text.append("boot ").append(boot).append("\n").append(MarkName(record.mark)).append(" ");
  text.append(std::to_string(record.at.count())).append("\n");
  return text;
}

std::optional<FrameRecord> ParseFrameRecord(const std::string& text, const std::string& boot) {
  std::string_view rest = text;
  // Without a boot id, records from different boots could not be told apart, so none is accepted.
  if (boot.empty() || !Take(rest, kFirstLine) || !Take(rest, "boot ") || !Take(rest, boot) ||
      !Take(rest, "\n")) {
    return std::nullopt;
  }
  FrameRecord record;
  bool named = false;
  for (const FrameMark mark : {FrameMark::kGoingOut, FrameMark::kEnded, FrameMark::kCut}) {
    if (Take(rest, MarkName(mark)) && Take(rest, " ")) {
      record.mark = mark;
      named = true;
      break;
    }
  }
  // from_chars would accept a leading minus; checking for a leading digit turns down negative
  // times and any sign or space.
  if (!named || rest.empty() || rest.front() < '0' || rest.front() > '9') return std::nullopt;
  std::int64_t at = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), at);
  // The number must be followed by exactly one newline; a value too large for int64 makes
  // from_chars report an error, so it is turned down too.
  if (error != std::errc{} || std::string_view(end, rest.data() + rest.size()) != "\n") {
    return std::nullopt;
  }
  record.at = std::chrono::milliseconds(at);
  return record;
}

std::string FrameRecordName(const std::string& device) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name = "frame-";
  for (const char c : device) {
    const auto byte = static_cast<unsigned char>(c);
    // Every other byte becomes %XX, and '%' itself is escaped too, so each device gets a distinct,
    // single-part file name; e.g. "/dev/ttyS0" becomes "frame-%2Fdev%2FttyS0".
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || byte == '-' || byte == '_') {
      name += c;
    } else {
      name += '%';
      name += kHex[byte >> 4];
      name += kHex[byte & 0x0F];
    }
  }
  return name;
}

std::optional<std::string> FrameRecordPath(const std::string& device) {
  const auto folder = frame_record_steps::Folder();
  if (!folder) return std::nullopt;
  return frame_record_steps::Join(*folder, FrameRecordName(device));
}

std::optional<FrameRecord> ReadFrameRecord(const std::string& device) {
  const auto path = FrameRecordPath(device);
  // No folder, or no small regular file, reads as no record, and QuietNeeded then keeps the whole
  // gap.
  if (!path) return std::nullopt;
  const auto text = frame_record_steps::ReadSmallFile(*path, kRecordLimit);
  if (!text) return std::nullopt;
  return ParseFrameRecord(*text, frame_record_steps::BootId());
}

std::optional<SystemError> WriteFrameRecord(const std::string& device, const FrameRecord& record) {
  const auto folder = frame_record_steps::Folder();
  // No folder of the user's own for it: the next sender holds the quiet.
  if (!folder) return ErrnoError(EACCES, {});
  return frame_record_steps::ReplaceSmallFile(
      *folder, FrameRecordName(device), FrameRecordText(record, frame_record_steps::BootId()));
}

}  // namespace korvane
