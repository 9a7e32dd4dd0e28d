// korvane-send: the console without a window. Runs the console's start-up,
// takes the message from a file or from --text and sends it to the board as
// Send does.
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/command_line.h"
#include "core/korvane_dlg.h"
#include "platform/console_io.h"
#include "store/message_file.h"
#include "store/port_settings.h"
#include "text/messages.h"

namespace {

// What the sender says starts with its name, as its usage errors do.
constexpr const char* kSaid = "korvane-send：";

// The operator is a script here: the edit box holds what --text gave, and
// messages go to standard error, but for the outcome of a Send that went
// out whole, which goes to standard output.
class ScriptSurface : public korvane::OperatorSurface {
 public:
  std::string ReadEditText() override { return text_; }
  void ReplaceEditText(const std::string& text) override { text_ = text; }
  void ShowAppMessage(const std::string& text) override { Show(text); }
  void ShowConsoleMessage(const std::string& text) override { Show(text); }
  bool AskYesNo(const std::string&) override { return false; }
  void EndModal(korvane::ModalResult) override {}

  // One line, rewritten in place, on a terminal only.
  void ShowProgressLine(bool show) { progress_ = show; }
  void ShowSendProgress(std::size_t, std::size_t, const std::string& text) override {
    // Redrawn at a pace the eye follows; the console is polled far more often.
    const auto now = std::chrono::steady_clock::now();
    if (!progress_ || now - shown_ < std::chrono::milliseconds(100)) return;
    shown_ = now;
    std::cerr << "\r" << text << "\033[K" << std::flush;
  }
  void EndSendProgress(const std::string&) override {
    if (progress_) std::cerr << "\r\033[K" << std::flush;
  }

  // Messages shown from here on are held until ReportHeld.
  void HoldMessages() { holding_ = true; }
  // False when standard output would not take the outcome of a Send that
  // went out whole: a script must not read a silent "ok!" as success.
  bool ReportHeld(bool sent) {
    for (const std::string& text : held_) {
      if (sent) {
        std::cout << text << "\n";
      } else {
        std::cerr << kSaid << text << "\n";
      }
    }
    held_.clear();
    holding_ = false;
    if (sent && !(std::cout << std::flush)) {
      std::cerr << kSaid << korvane::msg::kOkNotWritten << "\n";
      return false;
    }
    return true;
  }

 private:
  void Show(const std::string& text) {
    if (holding_) {
      held_.push_back(text);
    } else {
      std::cerr << kSaid << text << "\n";
    }
  }

  std::string text_;
  bool progress_ = false;
  std::chrono::steady_clock::time_point shown_{};
  bool holding_ = false;
  std::vector<std::string> held_;
};

// --text as typed in a shell: the two characters \n stand for a line break.
std::string TypedText(const std::string& text) {
  std::string utf8;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      utf8 += '\n';
      ++i;
    } else {
      utf8 += text[i];
    }
  }
  return utf8;
}

// The file's bytes, or nothing after the reason was shown.
std::optional<std::string> FileBytes(const std::string& file) {
  korvane::MessageFileRead read = korvane::ReadMessageFile(file);
  switch (read.status) {
    case korvane::MessageFileStatus::kNotFound:
      std::cerr << kSaid
                << korvane::msg::WithCause(korvane::msg::FileNotFound(file).c_str(),
                                           korvane::Describe(read.error))
                << "\n";
      return std::nullopt;
    case korvane::MessageFileStatus::kReadError:
      std::cerr << kSaid
                << korvane::msg::WithCause(korvane::msg::FileReadFault(file).c_str(),
                                           korvane::Describe(read.error))
                << "\n";
      return std::nullopt;
    case korvane::MessageFileStatus::kRead:
      break;
  }
  if (const std::string warning = korvane::ZeroByteWarning(read.bytes); !warning.empty()) {
    std::cerr << kSaid << warning << "\n";
  }
  return std::move(read.bytes);
}

}  // namespace

int main(int argc, char** argv) {
  korvane::KeepStandardStreamsOpen();
  korvane::UseUtf8Console();
  // The options name the devices for this run, over korvane.ini's.
  korvane::SendOptions options;
  options.ports = korvane::ReadPortSettings(korvane::PORT_SETTINGS_FILE);
  if (const auto status = korvane::ParseSendCommandLine(korvane::CommandLineUtf8(argc, argv),
                                                        options, std::cout, std::cerr)) {
    return *status;
  }

  ScriptSurface surface;
  surface.ShowProgressLine(!options.quiet && korvane::StandardErrorIsTerminal());
  korvane::CatchStopSignals();
  auto console = std::make_unique<korvane::CKorvaneDlg>(surface, options.ports);
  console->SetPortChoice(korvane::msg::kChoosePortOnCommandLine);
  console->StartUp();
  // A script never wants a blank board: any start-up problem, a missing font
  // included, ends the run before anything is sent.
  if (!console->PortConfigured() || !console->FontLoaded()) return 1;
  // Stopped before anything went out.
  if (const int status = korvane::StopSignalStatus(); status != 0) return status;
  korvane::SendOutcome outcome;
  if (options.text) {
    surface.ReplaceEditText(TypedText(*options.text));
    surface.HoldMessages();
    outcome = console->OnSend();
  } else {
    // The bytes go to the board as they are, as Send composes them: with no
    // edit box to save from, bytes that are no GB2312 text need no warning.
    // The window's edit box holds a file up to its first zero byte, and so
    // much is sent here too, with the window's warning.
    const std::optional<std::string> bytes =
        FileBytes(options.file.value_or(korvane::ConsoleFiles{}.message));
    if (!bytes) return 1;
    surface.HoldMessages();
    outcome = console->SendMessageBytes(korvane::MessageText(*bytes));
  }
  // The frame goes out on the console's writer; a stop signal cuts it as the
  // window's Stop does.
  bool stopping = false;
  while (outcome == korvane::SendOutcome::kStarted) {
    if (!stopping && korvane::StopSignalStatus() != 0) {
      stopping = true;
      console->OnStop();
    }
    if (const auto ended = console->PollSend()) {
      outcome = *ended;
    } else {
      std::this_thread::sleep_for(korvane::SEND_POLL);
    }
  }
  if (!surface.ReportHeld(outcome == korvane::SendOutcome::kSent)) return 1;
  if (outcome == korvane::SendOutcome::kStopped && korvane::StopSignalStatus() != 0) {
    return korvane::StopSignalStatus();
  }
  return outcome == korvane::SendOutcome::kSent ? 0 : 1;
}
