// The boards of one port: a port name leads to one board or to a group of
// them (store/port_names.h), and the set holds a record and a link for each,
// so that whoever drives the port has one path for one board and for many.
//
// Principles of operation. Open makes a link for every name (by the maker
// the set was given, so that each name may lead to its own kind of board)
// and opens it; Configure makes the open ones ready; ReopenDropped, before a
// Send, opens again what its far end dropped. A board that fails a step
// keeps the fault in its record. In a group it is then closed, so that the
// frame goes to the boards that are ready; a lone board stays open after a
// settings step failed, and takes the frame with the settings it has, as a
// single port always has. Start puts one frame on every open board at once,
// each on its own link, so that a slow or failing board never holds up the
// others; Stop ends them all; once Finished, End takes what came of it on
// each into its record. The set words nothing: its records tell the caller
// what to say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/board_link.h"

namespace korvane {

struct Board {
  std::string name;
  std::unique_ptr<BoardLink> link;
  // What kept the board from being ready: the last open, settings step or
  // reopen that failed since Open; none when none failed.
  std::optional<LinkFault> fault;
  bool configured = false;  // both settings steps went through since it opened
  bool in_frame = false;    // it took the frame going out, or the last one sent
  // Once End: what came of the last frame on the board; none when it was
  // not in that frame.
  std::optional<FrameOutcome> outcome;
};

class BoardSet {
 public:
  explicit BoardSet(LinkMaker make_link);
  ~BoardSet();  // a frame going out is stopped, and every board closed
  BoardSet(const BoardSet&) = delete;
  BoardSet& operator=(const BoardSet&) = delete;

  // Closes the boards held, then makes a link for each of `names` and opens
  // it. True when one of them opened.
  bool Open(const std::vector<std::string>& names);
  // Configures every open board. True when one of them is configured.
  bool Configure();
  // Before a Send: every open board whose connection was dropped is opened
  // again; one that fails is closed with a kReopen fault.
  void ReopenDropped();
  void Close();  // every board; the names and records stay

  bool AnyOpen() const;
  // Some board is open and configured.
  bool AnyConfigured() const;

  // Starts `frame` on every open board, within `times`; none must be going out.
  void Start(const std::vector<std::uint8_t>& frame, const LineTimes& times);
  void Stop();  // from any thread: every board of the frame going out
  // From any thread: every board of the frame has ended (true when none goes out).
  bool Finished() const;
  bool Sending() const { return sending_; }
  // The slowest board's progress: the least taken and on the board of any in
  // the frame (after End, as each ended); zero when none was.
  FrameProgress Slowest() const;
  // How many boards of the frame have the whole of it so far.
  std::size_t Complete() const;
  // Once Finished: takes each board's outcome into its record.
  void End();

  // The records, in the order of the names given to Open.
  const std::vector<Board>& Boards() const { return boards_; }
  std::size_t size() const { return boards_.size(); }

 private:
  // The progress of `board`, in the frame: as it ended, once it has.
  static FrameProgress ProgressOf(const Board& board);

  LinkMaker make_link_;
  std::vector<Board> boards_;
  bool sending_ = false;
};

}  // namespace korvane
