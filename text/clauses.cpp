/*
 * Splits UTF-8 text into clauses, each ending at a mark from a fixed list, and marks a clause
 * whole when its words hold at most LONGEST_WHOLE_CLAUSE characters. For one clause's words, it
 * then steps character by character and gives each boundary a break kind chosen from the kinds of
 * the characters on either side.
 */
#include "text/clauses.h"

#include <algorithm>
#include <array>
#include <optional>

namespace korvane {
namespace {

// A matched end is kept apart as the clause's end, not in its words; a space or newline ends a
// clause too.
constexpr std::array<std::string_view, 10> kClauseEnds{"，", "。", "；", "：", "、",
                                                       "！", "？", "）", " ",  "\n"};

// Continuation bytes look like 10xxxxxx, so counting the bytes that are not one counts characters.
bool ContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

enum class Kind { kLatin, kChinese, kOpening, kClosing, kOther };

Kind KindOf(std::string_view character) {
  constexpr std::array<std::string_view, 6> kOpenings{"（", "“", "‘", "《", "「", "【"};
  constexpr std::array<std::string_view, 5> kClosings{"”", "’", "》", "」", "】"};
  const auto first = static_cast<unsigned char>(character.front());
  // Every single-byte character is Latin, digits and ASCII punctuation included.
  if (first < 0x80) return Kind::kLatin;
  if (std::find(kOpenings.begin(), kOpenings.end(), character) != kOpenings.end()) {
    return Kind::kOpening;
  }
  if (std::find(kClosings.begin(), kClosings.end(), character) != kClosings.end()) {
    return Kind::kClosing;
  }
  // Three bytes from U+3400 (E3 90 80) to U+9FFF (E9 BF BF): the ideographs
  // GB2312 has and their extension A; four from U+20000 (F0 A0 80 80) on.
  if (character.size() == 3 && character >= "\xE3\x90\x80" && character <= "\xE9\xBF\xBF") {
    return Kind::kChinese;
  }
  if (character.size() == 4 && character >= "\xF0\xA0\x80\x80" && character <= "\xF0\xBF\xBF\xBF") {
    return Kind::kChinese;
  }
  return Kind::kOther;
}

// Tests run in order: (Chinese, Latin) reaches the third and gives kWordEdge, while (Chinese,
// Chinese) and (kOther, Chinese) both fall through to kChinese.
InnerBreak Between(Kind before, Kind after) {
  if (before == Kind::kOpening || after == Kind::kClosing) return InnerBreak::kAnywhere;
  if (after == Kind::kOpening || before == Kind::kClosing) return InnerBreak::kWordEdge;
  if ((before == Kind::kLatin) != (after == Kind::kLatin)) return InnerBreak::kWordEdge;
  return before == Kind::kLatin ? InnerBreak::kAnywhere : InnerBreak::kChinese;
}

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
  // Trailing text with no end mark keeps an empty end; empty input gives no clauses.
  if (start < text.size()) clauses.push_back({text.substr(start), {}});
  for (Clause& clause : clauses) {
    const auto characters =
        static_cast<std::size_t>(std::count_if(clause.words.begin(), clause.words.end(),
                                               [](char byte) { return !ContinuationByte(byte); }));
    clause.whole = characters <= LONGEST_WHOLE_CLAUSE;
  }
  return clauses;
}

std::vector<InnerBreakPoint> InnerBreaks(std::string_view words) {
  std::vector<InnerBreakPoint> breaks;
  std::optional<Kind> before;
  for (std::size_t at = 0; at < words.size();) {
    std::size_t next = at + 1;
    while (next < words.size() && ContinuationByte(words[next])) ++next;
    const Kind kind = KindOf(words.substr(at, next - at));
    // Each break sits at the byte where the later character starts, so n characters give n−1
    // breaks.
    if (before) breaks.push_back({at, Between(*before, kind)});
    before = kind;
    at = next;
  }
  return breaks;
}

}  // namespace korvane
