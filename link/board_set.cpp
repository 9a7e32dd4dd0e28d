/*
 * Drives the link of every board in step. Open rebuilds the records from the names, and Configure
 * and ReopenDropped act only on links that are open. Start marks each board that took the frame as
 * in_frame, and Stop, Finished, Slowest and Complete look only at those boards. End freezes each
 * link's outcome into its record, and after that ProgressOf reads from the record, not the link.
 */
#include "link/board_set.h"

#include <algorithm>
#include <utility>

namespace korvane {

BoardSet::BoardSet(LinkMaker make_link) : make_link_(std::move(make_link)) {}

BoardSet::~BoardSet() { Close(); }

bool BoardSet::Open(const std::vector<std::string>& names) {
  // The old links are closed before clear destroys their records.
  Close();
  boards_.clear();
  boards_.reserve(names.size());
  for (const std::string& name : names) {
    Board& board = boards_.emplace_back();
    board.name = name;
    board.link = make_link_(name);
    // A failed open still keeps its record, so Boards() stays in the order of the names.
    if (auto error = board.link->Open(name)) board.fault = LinkFault{LinkStep::kOpen, *error};
  }
  return AnyOpen();
}

bool BoardSet::Configure() {
  for (Board& board : boards_) {
    if (!board.link->IsOpen()) continue;
    // Each Configure replaces the fault, so a success clears a fault from before.
    board.fault = board.link->Configure();
    board.configured = !board.fault;
    // A lone board that failed stays open: AnyConfigured is then false, but Start still sends to
    // it, since Start checks only IsOpen.
    if (board.fault && boards_.size() > 1) board.link->Close();
  }
  return AnyConfigured();
}

void BoardSet::ReopenDropped() {
  for (Board& board : boards_) {
    if (!board.link->IsOpen()) continue;
    if (auto error = board.link->ReopenIfDropped()) {
      board.link->Close();
      board.fault = LinkFault{LinkStep::kReopen, *error};
    }
  }
}

void BoardSet::Close() {
  for (Board& board : boards_) board.link->Close();
  sending_ = false;
}

bool BoardSet::AnyOpen() const {
  return std::any_of(boards_.begin(), boards_.end(),
                     [](const Board& board) { return board.link->IsOpen(); });
}

bool BoardSet::AnyConfigured() const {
  return std::any_of(boards_.begin(), boards_.end(),
                     [](const Board& board) { return board.configured && board.link->IsOpen(); });
}

void BoardSet::Start(const std::vector<std::uint8_t>& frame, const LineTimes& times) {
  for (Board& board : boards_) {
    board.outcome.reset();
    // Boards closed now stay out of this frame for Stop, Finished, Slowest and Complete.
    board.in_frame = board.link->IsOpen();
    if (board.in_frame) board.link->Start(frame, times);
  }
  sending_ = true;
}

void BoardSet::Stop() {
  for (const Board& board : boards_) {
    if (board.in_frame) board.link->Stop();
  }
}

bool BoardSet::Finished() const {
  return std::all_of(boards_.begin(), boards_.end(), [](const Board& board) {
    // A board whose outcome End already took counts as finished without asking its link.
    return !board.in_frame || board.outcome || board.link->Finished();
  });
}

FrameProgress BoardSet::ProgressOf(const Board& board) {
  return board.outcome ? board.outcome->progress : board.link->Progress();
}

FrameProgress BoardSet::Slowest() const {
  std::optional<FrameProgress> slowest;
  for (const Board& board : boards_) {
    if (!board.in_frame) continue;
    const FrameProgress progress = ProgressOf(board);
    // The first board in the frame gives the total, and each field then takes the least. For
    // example, taken 10 with on_line 4, and taken 8 with on_line 6, give taken 8 and on_line 4.
    if (!slowest) {
      slowest = progress;
      continue;
    }
    slowest->taken = std::min(slowest->taken, progress.taken);
    slowest->on_line = std::min(slowest->on_line, progress.on_line);
  }
  return slowest.value_or(FrameProgress{});
}

std::size_t BoardSet::Complete() const {
  return static_cast<std::size_t>(
      std::count_if(boards_.begin(), boards_.end(), [](const Board& board) {
        if (!board.in_frame) return false;
        const FrameProgress progress = ProgressOf(board);
        return progress.on_line == progress.total;
      }));
}

void BoardSet::End() {
  for (Board& board : boards_) {
    // Start reset the outcome, so each link's Outcome is asked for only once per frame.
    if (board.in_frame && !board.outcome) board.outcome = board.link->Outcome();
  }
  sending_ = false;
}

}  // namespace korvane
