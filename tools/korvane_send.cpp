// korvane-send: the console without a window. Runs the console's start-up,
// takes the message from a file or from --text and sends it to the board as
// Send does.
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "core/korvane_dlg.h"
#include "core/messages.h"
#include "link/port_names.h"
#include "store/gb2312.h"
#include "store/message_file.h"

namespace {

constexpr const char* kUsage =
    "usage: korvane-send [--com1 DEVICE] [--com2 DEVICE] [--text TEXT | FILE]\n"
    "Sends the message in FILE (default leddata.txt; GB2312 bytes), or TEXT (UTF-8,\n"
    "the two characters \\n for a line break), to the LED board on COM2, or on COM1\n"
    "when COM2 does not open, with the font hg16d.dat from the current folder.\n"
    "Prints \"ok!\" when the whole frame was written; exit status 0 then, 1 for\n"
    "every other message, 2 for a usage error.\n"
    "  --text TEXT    send TEXT instead of a file\n";

// The operator is a script here: the edit box holds what the file gave, and
// every message but "ok!" is a failure, reported on standard error.
class ScriptSurface : public korvane::OperatorSurface {
 public:
  korvane::EditTextRead ReadEditText(char* buffer, int limit) override {
    korvane::EditTextRead read;
    read.length = text_.size();
    read.copied = static_cast<int>(std::min<std::size_t>(text_.size(), static_cast<std::size_t>(limit - 1)));
    std::memcpy(buffer, text_.data(), static_cast<std::size_t>(read.copied));
    buffer[read.copied] = 0;
    return read;
  }
  void ReplaceEditText(const char* text) override { text_ = text; }
  void ShowAppMessage(const std::string& text) override { Show(text); }
  void ShowConsoleMessage(const std::string& text) override { Show(text); }
  bool AskYesNo(const std::string&) override { return false; }
  void EndModal(int) override {}

  bool Failed() const { return failed_; }
  bool Sent() const { return sent_; }

 private:
  void Show(const std::string& text) {
    if (text == korvane::msg::kOk) {
      sent_ = true;
      std::cout << text << "\n";
    } else {
      failed_ = true;
      std::cerr << "korvane-send: " << text << "\n";
    }
  }

  std::string text_;
  bool failed_ = false;
  bool sent_ = false;
};

// The message's GB2312 bytes, or nothing after the reason was shown.
std::optional<std::string> MessageBytes(const std::optional<std::string>& text,
                                        const std::string& file, ScriptSurface& surface) {
  if (text) {
    std::string utf8;
    for (std::size_t i = 0; i < text->size(); ++i) {
      if ((*text)[i] == '\\' && i + 1 < text->size() && (*text)[i + 1] == 'n') {
        utf8 += '\n';
        ++i;
      } else {
        utf8 += (*text)[i];
      }
    }
    korvane::Gb2312Encoding encoded = korvane::EncodeGb2312(utf8);
    if (!encoded.ok()) {
      surface.ShowAppMessage(encoded.problem);
      return std::nullopt;
    }
    return std::move(encoded.bytes);
  }
  korvane::MessageFileRead read = korvane::ReadMessageFile(file);
  switch (read.status) {
    case korvane::MessageFileStatus::kNotFound:
      surface.ShowAppMessage(korvane::msg::WithCause(korvane::msg::FileNotFound(file).c_str(), read.cause));
      return std::nullopt;
    case korvane::MessageFileStatus::kReadError:
      surface.ShowAppMessage(korvane::msg::WithCause(korvane::msg::FileReadFault(file).c_str(), read.cause));
      return std::nullopt;
    case korvane::MessageFileStatus::kRead:
      break;
  }
  // The bytes go to the board as they are, as Send composes them: with no
  // edit box to save from, bytes that are no GB2312 text need no warning.
  return std::move(read.bytes);
}

}  // namespace

int main(int argc, char** argv) {
  korvane::PortNames ports;
  std::string file = korvane::ConsoleFiles{}.message;
  std::optional<std::string> text;
  bool have_file = false;
  for (int i = 1; i < argc;) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage << korvane::PORT_OPTIONS_USAGE;
      return 0;
    }
    switch (korvane::TakePortOption(argc, argv, i, ports)) {
      case korvane::PortOption::kTaken:
        continue;
      case korvane::PortOption::kMissingValue:
        std::cerr << "korvane-send: " << arg << " needs a DEVICE\n" << kUsage;
        return 2;
      case korvane::PortOption::kNotPortOption:
        break;
    }
    if (arg == "--text" || arg.starts_with("--text=")) {
      if (text || have_file) {
        std::cerr << "korvane-send: give either --text or FILE, once\n" << kUsage;
        return 2;
      }
      if (arg == "--text" && i + 1 >= argc) {
        std::cerr << "korvane-send: --text needs a TEXT\n" << kUsage;
        return 2;
      }
      text = arg == "--text" ? std::string(argv[i + 1]) : arg.substr(7);
      i += arg == "--text" ? 2 : 1;
      continue;
    }
    if (arg.starts_with("-") || have_file || text) {
      std::cerr << "korvane-send: unexpected argument '" << arg << "'\n" << kUsage;
      return 2;
    }
    file = arg;
    have_file = true;
    ++i;
  }

  ScriptSurface surface;
  auto console = std::make_unique<korvane::CKorvaneDlg>(surface, ports);
  // A script never wants a blank board: any start-up problem, a missing font
  // included, ends the run before anything is sent.
  if (surface.Failed()) return 1;
  const std::optional<std::string> bytes = MessageBytes(text, file, surface);
  if (!bytes) return 1;
  surface.ReplaceEditText(bytes->c_str());
  console->OnSend();
  return surface.Sent() && !surface.Failed() ? 0 : 1;
}
