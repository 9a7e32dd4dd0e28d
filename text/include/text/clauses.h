// Where a line of an operator's text may break, in both windows: after a
// clause's punctuation (，。；：、！？）), a space or a line break, never
// inside a clause short enough to keep whole (还需0:49, 21764字节). A clause
// too long for any line (a long path) may break between any two characters.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace korvane {

struct Clause {
  std::string_view words;  // up to its end
  std::string_view end;    // the punctuation, space or "\n" after it; empty at the text's end
  // No more than LONGEST_WHOLE_CLAUSE characters: no line break inside.
  bool whole = true;
};
inline constexpr std::size_t LONGEST_WHOLE_CLAUSE = 24;

// The clauses of the UTF-8 `text`, in order; their words and ends, one after
// the other, are the text. An empty text has none.
std::vector<Clause> SplitClauses(std::string_view text);

}  // namespace korvane
