// Fixtures shared by the tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/operator_surface.h"
#include "render/board_image.h"

namespace korvane::test {

// An operator surface that records what the console shows and answers its
// questions from a script. The edit text is GB2312 bytes.
class RecordingSurface : public OperatorSurface {
 public:
  struct Shown {
    enum Kind { kApp, kConsole, kQuestion } kind;
    std::string text;
    bool operator==(const Shown&) const = default;
  };

  EditTextRead ReadEditText(char* buffer, int limit) override;
  void ReplaceEditText(const char* text) override { edit_text = text; }
  void ShowAppMessage(const std::string& text) override { shown.push_back({Shown::kApp, text}); }
  void ShowConsoleMessage(const std::string& text) override {
    shown.push_back({Shown::kConsole, text});
  }
  bool AskYesNo(const std::string& question) override;
  void EndModal(int result) override { ended_with = result; }
  void BeginSendProgress(std::size_t total) override { progress_total = total; }
  void ShowSendProgress(std::size_t written, std::size_t total) override {
    progress_written = written;
    if (on_progress) on_progress(written, total);
  }
  void EndSendProgress() override { ++sends_ended; }

  std::string edit_text;
  std::string unmappable;        // when set, ReadEditText reports it
  std::vector<bool> answers;     // answers to the questions, in order; yes when they run out
  std::vector<Shown> shown;
  int ended_with = 0;            // 0 while the run goes on
  // Called as each byte of a Send goes out, as an operator's clicks would come.
  std::function<void(std::size_t written, std::size_t total)> on_progress;
  std::size_t progress_total = 0;
  std::size_t progress_written = 0;
  int sends_ended = 0;
};

// A temporary folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A pseudo-terminal pair: the console writes to the slave by its path, and the
// test reads what arrived at the master.
class Pty {
 public:
  Pty();
  ~Pty();
  const std::string& slave_path() const { return slave_path_; }
  // Reads until `count` bytes came or the line was idle for `idle_ms`.
  std::vector<std::uint8_t> Read(std::size_t count, int idle_ms = 2000);
  void CloseMaster();
  int master() const { return master_; }

 private:
  int master_ = -1;
  int slave_ = -1;  // kept open so that the pty lives between the console's opens
  std::string slave_path_;
};

// A font whose byte at offset i is (i * 7 + i / 251) & 0xFF, so that any
// misplaced glyph byte shows; heap-allocated, as the buffers are large.
std::unique_ptr<FontBuffer> SyntheticFont();
std::uint8_t SyntheticFontByte(std::size_t offset);

// Writes `bytes` to `path`.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

// The expected frame for a text of n bytes over `image`.
std::vector<std::uint8_t> ExpectedFrame(const ImageBuffer& image, int n);

// Runs a program (argv[0] a path) with its output captured; returns the exit status.
struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& cwd);

}  // namespace korvane::test
