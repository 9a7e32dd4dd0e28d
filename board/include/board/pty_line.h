// The virtual board's line: a pseudo-terminal, and the symbolic link by which
// the console finds it (started with --com2 LINK).
//
// The seam has no pseudo-terminals (a console only ever opens the other end,
// as a serial line), so this calls openpty and its ioctls itself; its
// failures still come back as the seam's SystemError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/system_error.h"

namespace korvane {

class PtyLine {
 public:
  PtyLine() = default;  // no line until Open
  ~PtyLine();
  PtyLine(const PtyLine&) = delete;
  PtyLine& operator=(const PtyLine&) = delete;

  // Makes the pseudo-terminal, raw (bytes pass unchanged, no line editing or
  // signals), and marks it as served by a board until this line is gone, so
  // that no other board's MakeLink takes a link to it over. Returns why, when
  // it cannot.
  std::optional<SystemError> Open();

  // The path a sender opens, such as /dev/pts/3.
  const std::string& slave_name() const { return slave_name_; }
  // The board's end, read without blocking; for waiting on it.
  int master() const { return master_; }

  // Reads up to `most` bytes: the count read, 0 when none are waiting, or -1
  // when reading failed (errno tells why). 0 too when the read found instead
  // that a sender threw its output queue away (tcflush): TakeSenderFlush.
  long Read(std::uint8_t* into, std::size_t most);
  // True once for each such flush found.
  bool TakeSenderFlush();
  // Reads and drops all that waits on the line now. After a sender's flush
  // in mid-frame, that is what a serial line would have lost: the flush keeps
  // up to 4 KB in the pseudo-terminal, which a board at 9600 baud would read
  // for seconds, into the sender's next frame.
  void LoseWaitingBytes();

  // Lets the next sender open the line, between frames: see the .cpp.
  void AllowNextSender();

 private:
  int master_ = -1;
  int slave_ = -1;    // held open, so that the line stays up between senders
  int serving_ = -1;  // the name by which MakeLink finds the line served (see the .cpp)
  std::string slave_name_;
  std::vector<std::uint8_t> packet_;  // a read's status byte, then its bytes
  bool sender_flushed_ = false;
};

struct LinkOutcome {
  bool made = false;
  // Where the left-over link that was (or was to be) replaced led; empty when
  // there was none.
  std::string replaced;
  // Why it was not made: the system's error, or a refusal (code 0) of
  // whatever else stands at the path.
  std::optional<SystemError> error;
};

// Puts a symbolic link at `path` to `slave_name`. A path that exists is
// replaced only when it is itself a link into /dev/pts/ (a board's left-over
// link), never a user's file (refused: "exists and is not a link to a
// pseudo-terminal"), nor the link of a board that still serves its
// pseudo-terminal (refused: kBoardLinkServed), and then in one step, so that
// the path is never missing.
LinkOutcome MakeLink(const std::string& path, const std::string& slave_name);

// Removes the link at `path` if it still leads to `slave_name`: another board
// may have taken the path over since.
void RemoveLink(const std::string& path, const std::string& slave_name);

}  // namespace korvane
