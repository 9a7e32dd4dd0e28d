#include "control_text.h"

#include <vector>

#include "text/clauses.h"
#include "win32/wide_text.h"

namespace korvane {

using win32::Utf8;
using win32::Wide;

std::wstring ControlText(HWND control) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::string FromEditControl(std::wstring_view text) {
  std::wstring plain;
  plain.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
    plain += text[i];
  }
  return Utf8(plain);
}

std::wstring ToEditControl(std::string_view utf8) {
  const std::wstring plain = Wide(utf8);
  std::wstring text;
  text.reserve(plain.size() + plain.size() / 8);
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (plain[i] == L'\n' && (i == 0 || plain[i - 1] != L'\r')) text += L'\r';
    text += plain[i];
  }
  return text;
}

namespace {

struct Line {
  std::wstring text;
  bool own_break = false;  // it ends at a line break of the text's own
};

// `piece`, the clause's words and the end it keeps, in lines that `fits`,
// the first of them `lines`' last: each line ends at the best rank of break
// that still fills some of it, and one begun by another clause only at a
// word's edge.
template <typename Fits>
void BreakInside(const Clause& clause, const std::wstring& piece, const Fits& fits,
                 std::vector<Line>& lines) {
  struct Atom {
    std::wstring text;
    InnerBreak before;  // the rank of a break before it; the first's is not used
  };
  std::vector<Atom> atoms;
  std::size_t from = 0;
  InnerBreak before = InnerBreak::kWordEdge;
  for (const InnerBreakPoint& point : InnerBreaks(clause.words)) {
    atoms.push_back({Wide(clause.words.substr(from, point.at - from)), before});
    before = point.rank;
    from = point.at;
  }
  atoms.push_back({Wide(clause.words.substr(from)), before});
  // The clause's end, where the line keeps it, goes with its last character.
  atoms.back().text += piece.substr(Wide(clause.words).size());

  for (std::size_t first = 0; first < atoms.size();) {
    const bool fresh = lines.back().text.empty();
    std::size_t end = first;
    for (const InnerBreak rank :
         {InnerBreak::kWordEdge, InnerBreak::kChinese, InnerBreak::kAnywhere}) {
      std::wstring line = lines.back().text;
      for (std::size_t i = first; i < atoms.size(); ++i) {
        line += atoms[i].text;
        if (!fits(line)) break;
        if (i + 1 == atoms.size() || atoms[i + 1].before <= rank) end = i + 1;
      }
      if (end > first || !fresh) break;
    }
    if (end == first) {
      if (!fresh) {
        lines.emplace_back();
        continue;
      }
      end = first + 1;  // a character wider than the line has one to itself
    }
    for (; first < end; ++first) lines.back().text += atoms[first].text;
    if (first < atoms.size()) lines.emplace_back();
  }
}

}  // namespace

std::wstring BreakAtClauses(HDC dc, std::string_view utf8, int width, int most_lines) {
  // A space at a line's end hangs past the edge, as the control draws it.
  const auto fits = [&](std::wstring_view line) {
    const std::size_t end = line.find_last_not_of(L' ');
    if (end == std::wstring_view::npos) return true;
    SIZE size{};
    ::GetTextExtentPoint32W(dc, line.data(), static_cast<int>(end + 1), &size);
    return size.cx <= width;
  };
  std::vector<Line> lines(1);
  for (const Clause& clause : SplitClauses(utf8)) {
    const bool line_break = clause.end == "\n";
    const std::wstring piece = Wide(clause.words) + (line_break ? L"" : Wide(clause.end));
    if (fits(lines.back().text + piece)) {
      lines.back().text += piece;
    } else if (clause.whole && fits(piece)) {
      lines.push_back({piece});
    } else {
      BreakInside(clause, piece, fits, lines);
    }
    if (line_break) {
      lines.back().own_break = true;
      lines.emplace_back();
    }
  }
  if (most_lines > 0 && lines.size() > static_cast<std::size_t>(most_lines)) {
    lines.resize(static_cast<std::size_t>(most_lines));
    std::wstring& last = lines.back().text;
    while (!last.empty() && !fits(last + L"\u2026")) {
      last.pop_back();
      if (!last.empty() && last.back() >= 0xD800 && last.back() <= 0xDBFF) last.pop_back();
    }
    last += L"\u2026";
  }
  std::wstring text;
  for (const Line& line : lines) {
    text += line.text;
    if (&line != &lines.back()) text += line.own_break ? L"\n" : L"\r\n";
  }
  return text;
}

}  // namespace korvane
