// Fixtures of the tests that run on Linux only: pseudo-terminals and
// programs run as child processes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace korvane::test {

// A pseudo-terminal pair: the console writes to the slave by its path, and the
// test reads what arrived at the master.
class Pty {
 public:
  Pty();
  ~Pty();
  const std::string& slave_path() const { return slave_path_; }
  // Reads until `count` bytes came or the line was idle for `idle_ms`.
  std::vector<std::uint8_t> Read(std::size_t count, int idle_ms = 2000);
  // Reads every byte written until no one but the test holds the line open
  // (the programs that wrote it have ended), however long they were quiet:
  // the end of the line, not a pause, ends the read. Gives up after
  // `limit_ms` without a byte, should a writer never close it.
  std::vector<std::uint8_t> ReadToEnd(int limit_ms = 10000);
  void CloseMaster();
  int master() const { return master_; }
  int slave() const { return slave_; }

 private:
  int master_ = -1;
  int slave_ = -1;  // kept open so that the pty lives between the console's opens
  std::string slave_path_;
};

// Runs a program (argv[0] a path) with its output captured; returns the exit status.
struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};
struct ProgramOptions {
  // Run on a thread of its own while the program runs, with its process id.
  std::function<void(int pid)> while_running;
  // Run in the program's own process before it starts (namespaces of its
  // own, say); a failure ends it with status 126.
  std::function<bool()> in_child;
  // Standard error on a pseudo-terminal, as a person at a terminal has it.
  bool stderr_on_terminal = false;
  // Standard output captured, closed, or on /dev/full, where every write fails.
  enum class Output { kCaptured, kClosed, kFull } out = Output::kCaptured;
};
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                      const ProgramOptions& options = {});
// RunProgram while the test reads `pty` as a board does: `received` gets every
// byte that came until the program ended and the line had given up all it
// wrote (Pty::ReadToEnd), however long the program kept the line quiet first.
ProgramRun RunProgramReading(Pty& pty, std::vector<std::uint8_t>& received,
                             const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                             const ProgramOptions& options = {});

}  // namespace korvane::test
