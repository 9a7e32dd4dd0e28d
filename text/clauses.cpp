#include "text/clauses.h"

#include <algorithm>
#include <array>

namespace korvane {
namespace {

constexpr std::array<std::string_view, 10> kClauseEnds{"，", "。", "；", "：", "、",
                                                       "！", "？", "）", " ",  "\n"};

bool ContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::vector<Clause> SplitClauses(std::string_view text) {
  std::vector<Clause> clauses;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto end = std::find_if(kClauseEnds.begin(), kClauseEnds.end(), [&](std::string_view e) {
      return text.substr(at, e.size()) == e;
    });
    if (end == kClauseEnds.end()) {
      ++at;
      continue;
    }
    clauses.push_back({text.substr(start, at - start), text.substr(at, end->size())});
    at += end->size();
    start = at;
  }
  if (start < text.size()) clauses.push_back({text.substr(start), {}});
  for (Clause& clause : clauses) {
    const auto characters =
        static_cast<std::size_t>(std::count_if(clause.words.begin(), clause.words.end(),
                                               [](char byte) { return !ContinuationByte(byte); }));
    clause.whole = characters <= LONGEST_WHOLE_CLAUSE;
  }
  return clauses;
}

}  // namespace korvane
