// Fixtures for the console's tests: an operator surface that records what the
// console shows and answers its questions.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/operator_surface.h"

namespace korvane::test {

// Records what the console shows and answers its questions from a script.
// The edit text is Unicode (UTF-8), as in the window.
class RecordingSurface : public OperatorSurface {
 public:
  struct Shown {
    enum Kind { kApp, kConsole, kQuestion } kind;
    std::string text;
    bool operator==(const Shown&) const = default;
  };

  std::string ReadEditText() override { return edit_text; }
  void ReplaceEditText(const std::string& text) override { edit_text = text; }
  void ShowAppMessage(const std::string& text) override { shown.push_back({Shown::kApp, text}); }
  void ShowConsoleMessage(const std::string& text) override {
    shown.push_back({Shown::kConsole, text});
  }
  bool AskYesNo(const std::string& question) override;
  void EndModal(ModalResult result) override { ended_with = static_cast<int>(result); }
  void BeginSendProgress(std::size_t total) override { progress_total = total; }
  void ShowSendProgress(std::size_t on_line, std::size_t total, const std::string& text) override {
    progress_on_line = on_line;
    progress_text = text;
    if (on_progress) on_progress(on_line, total);
  }
  void EndSendProgress(const std::string& outcome) override {
    ++sends_ended;
    send_outcome = outcome;
  }

  std::string edit_text;
  std::vector<bool> answers;  // answers to the questions, in order; yes when they run out
  std::vector<Shown> shown;
  int ended_with = 0;  // 0 while the run goes on
  // Called at each poll of a Send's progress, as an operator's clicks would come.
  std::function<void(std::size_t on_line, std::size_t total)> on_progress;
  std::size_t progress_total = 0;
  std::size_t progress_on_line = 0;
  std::string progress_text;
  int sends_ended = 0;
  std::string send_outcome;  // the last Send's line for the status
};

}  // namespace korvane::test
