// One board, however it is reached: the console and the board set speak to
// every board through this and never ask which kind it is.
//
// Principles of operation. A link is opened by the board's name, configured,
// and then takes one whole frame at a time: Start hands it the frame, the
// link carries it to the board on its own (a thread, an agent) and says how
// far it got until it has finished; Stop ends it early. Nothing here speaks
// of bytes handed over one by one or of a driver's queue: a serial line under
// a FrameWriter is one kind of link (link/line_board_link.h), a board behind
// a broker that takes the frame whole and reports back is another. Every call
// but Stop, Progress and Finished comes from the one thread that owns the
// link, and none of them waits longer than an open or a settings step takes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/frame_outcome.h"
#include "platform/system_error.h"

namespace korvane {

// The step at which a board could not be made ready for a frame.
enum class LinkStep {
  kOpen,           // Open
  kReadSettings,   // Configure's first step: reading the board's settings
  kWriteSettings,  // Configure's second step: writing them
  kReopen,         // ReopenIfDropped before a Send
};

struct LinkFault {
  LinkStep step = LinkStep::kOpen;
  SystemError error;
};

class BoardLink {
 public:
  virtual ~BoardLink() = default;  // a frame still going out is stopped first

  // Opens the board named `name`; closes what was open before, also when
  // this fails.
  virtual std::optional<SystemError> Open(const std::string& name) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // Reads the board's settings, then writes 9600 8N1 on them: the fault
  // names the step that failed (kReadSettings or kWriteSettings), and the
  // second is not tried after the first failed. The link stays open.
  virtual std::optional<LinkFault> Configure() = 0;
  // Before a Send: a connection its far end dropped while idle is opened and
  // configured again, once. Returns why that failed; the link is then closed.
  virtual std::optional<SystemError> ReopenIfDropped() = 0;
  // Whether a Stop takes back everything the board has not yet received;
  // false where a server in between still delivers what it already holds.
  virtual bool DiscardReachesAll() const = 0;

  // On an open link with no frame going out: starts `frame` on its way to
  // the board, within what `times` allows.
  virtual void Start(std::vector<std::uint8_t> frame, const LineTimes& times) = 0;
  // From any thread: ends the frame going out as soon as the link can.
  virtual void Stop() = 0;
  // From any thread: how far the frame going out has got; zero when none.
  virtual FrameProgress Progress() const = 0;
  // From any thread: whether the frame started last has ended (true when
  // none was started).
  virtual bool Finished() const = 0;
  // Once Finished(), once a frame: how it ended. The link is then ready for
  // the next Start.
  virtual FrameOutcome Outcome() = 0;
};

// Makes the link of the board named `name`, with nothing open yet.
using LinkMaker = std::function<std::unique_ptr<BoardLink>(const std::string& name)>;

}  // namespace korvane
