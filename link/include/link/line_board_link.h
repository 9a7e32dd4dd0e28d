// A board on a serial line (a device, a pseudo-terminal, tcp: or rfc2217:):
// the line configured as the board needs, and each frame written to it by a
// FrameWriter of its own.
//
// A board on a byte line ends a frame after a quiet of FRAME_GAP with no
// byte, so the link keeps the line quiet that long before the first byte of
// a frame that follows an open (no open can tell whether a sender stopped or
// killed just before left the board in mid-frame) or a frame cut short.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "link/board_link.h"
#include "link/frame_writer.h"
#include "platform/serial_line.h"

namespace korvane {

class LineBoardLink final : public BoardLink {
 public:
  explicit LineBoardLink(std::unique_ptr<SerialLine> line);
  LineBoardLink(const LineBoardLink&) = delete;
  LineBoardLink& operator=(const LineBoardLink&) = delete;

  std::optional<SystemError> Open(const std::string& name) override;
  void Close() override;
  bool IsOpen() const override;
  std::optional<LinkFault> Configure() override;
  std::optional<SystemError> ReopenIfDropped() override;
  bool DiscardReachesAll() const override;

  void Start(std::vector<std::uint8_t> frame, const LineTimes& times) override;
  void Stop() override;
  FrameProgress Progress() const override;
  bool Finished() const override;
  FrameOutcome Outcome() override;

 private:
  // How long the line must stay quiet yet before a frame's first byte, for
  // a board's gap of `gap`.
  std::chrono::milliseconds QuietBefore(std::chrono::milliseconds gap) const;

  std::unique_ptr<SerialLine> line_;
  std::unique_ptr<FrameWriter> writer_;  // the frame going out; goes before the line
  // The line's last open, or the end of a frame cut short, whichever came
  // later: the quiet counts from there.
  std::chrono::steady_clock::time_point quiet_from_{};
};

// Makes the serial line that a board named `name` is reached by.
using LineMaker = std::function<std::unique_ptr<SerialLine>(const std::string& name)>;

// Links over the lines `make_line` makes.
LinkMaker LineLinks(LineMaker make_line);
// The system's links: every name on the system's serial line (a device or a
// network name). Another kind of board is told apart by its name here.
LinkMaker SystemLinks();

}  // namespace korvane
