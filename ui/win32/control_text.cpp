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

// UTF-16 units of the character that starts at `at`.
std::size_t CharacterLength(std::wstring_view text, std::size_t at) {
  return text[at] >= 0xD800 && text[at] <= 0xDBFF && at + 1 < text.size() ? 2 : 1;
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
  struct Line {
    std::wstring text;
    bool own_break = false;  // it ends at a line break of the text's own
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
      // Too long to keep whole: it breaks between any two characters.
      for (std::size_t at = 0; at < piece.size();) {
        const std::size_t length = CharacterLength(piece, at);
        const std::wstring character = piece.substr(at, length);
        if (!lines.back().text.empty() && !fits(lines.back().text + character)) {
          lines.emplace_back();
        }
        lines.back().text += character;
        at += length;
      }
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
