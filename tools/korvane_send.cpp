// korvane-send: the console without a window. Runs the console's start-up,
// takes the message from a file and sends it to the board as Send does.
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "core/korvane_dlg.h"
#include "core/messages.h"
#include "link/port_names.h"

namespace {

constexpr const char* kUsage =
    "usage: korvane-send [--com1 DEVICE] [--com2 DEVICE] [FILE]\n"
    "Sends the message in FILE (default leddata.txt; GB2312 bytes) to the LED board\n"
    "on COM2, or on COM1 when COM2 does not open, with the font hg16d.dat from the\n"
    "current folder. Prints \"ok!\" when the whole frame was written.\n";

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

}  // namespace

int main(int argc, char** argv) {
  korvane::PortNames ports;
  korvane::ConsoleFiles files;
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
    if (arg.starts_with("-") || have_file) {
      std::cerr << "korvane-send: unexpected argument '" << arg << "'\n" << kUsage;
      return 2;
    }
    files.message = arg;
    have_file = true;
    ++i;
  }

  ScriptSurface surface;
  auto console = std::make_unique<korvane::CKorvaneDlg>(surface, ports, files);
  // A script never wants a blank board: any start-up problem, a missing font
  // included, ends the run before anything is sent.
  if (surface.Failed()) return 1;
  console->OnDisplay();
  if (surface.Failed()) return 1;
  console->OnSend();
  return surface.Sent() && !surface.Failed() ? 0 : 1;
}
