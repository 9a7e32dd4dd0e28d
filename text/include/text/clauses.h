// Where a line of an operator's text may break, in both windows: after a
// clause's punctuation (，。；：、！？）), a space or a line break, never
// inside a clause short enough to keep whole (还需0:49, 21764字节). A clause
// too long or too wide for a line breaks inside at its words' edges first
// (InnerBreaks), between Chinese characters only where those do not fill the
// line, and inside a run of Latin letters and digits (a long path) only where
// nothing else does.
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

// How readily a line breaks between two characters inside a clause, best
// first: at a word's edge, before "（" or "“", after "”" and where Chinese
// meets Latin letters or digits (显示信息第|2|个字符|“€”|（U+20AC, 不是|GB2312|字符);
// between two Chinese characters (字|符); anywhere else, inside a run of
// Latin letters, digits and signs (GB|2312, U+|20AC) or inside quotes (“|€).
enum class InnerBreak { kWordEdge, kChinese, kAnywhere };

struct InnerBreakPoint {
  std::size_t at;  // the byte offset in the words of the character after it
  InnerBreak rank;
};

// A point before each character of the UTF-8 `words` but the first, in order.
std::vector<InnerBreakPoint> InnerBreaks(std::string_view words);

}  // namespace korvane
