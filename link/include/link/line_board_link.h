// A board on a serial line (a device, a pseudo-terminal, tcp: or rfc2217:):
// the line configured as the board needs, and each frame written to it by a
// FrameWriter of its own.
//
// A board on a byte line ends a frame after a quiet of FRAME_GAP with no
// byte, so the link keeps the line quiet that long before a frame's first
// byte, counted from the last moment a byte may have reached the board: from
// the open, unless the port's record (platform/frame_record.h) shows that the
// last sender's frame ended, whole or cut, longer ago; and from the end of
// every frame this link put on the line since, so that two frames never run
// into one.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "link/board_link.h"
#include "link/frame_writer.h"
#include "platform/frame_record.h"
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
  // The line's last open, and what the port's record said then of the frame
  // before it, on the record's clock.
  std::chrono::steady_clock::time_point opened_at_{};
  std::optional<FrameRecord> record_at_open_;
  std::chrono::milliseconds boot_clock_at_open_{0};
  // The end of the last frame since the open that put a byte on the line.
  std::optional<std::chrono::steady_clock::time_point> last_frame_end_;
};

// Makes the serial line that a board named `name` is reached by.
using LineMaker = std::function<std::unique_ptr<SerialLine>(const std::string& name)>;

// Links over the lines `make_line` makes.
LinkMaker LineLinks(LineMaker make_line);
// The system's links: every name on the system's serial line (a device or a
// network name). Another kind of board is told apart by its name here.
LinkMaker SystemLinks();

}  // namespace korvane
