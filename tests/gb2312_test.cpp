// The text boundary: Unicode in the window and the terminal, GB2312 bytes on
// the board and in leddata.txt; and where the operator's texts break a line.
#include "text/gb2312.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/board_image.h"
#include "test_support.h"
#include "text/clauses.h"
#include "text/messages.h"

namespace korvane {
namespace {

TEST(Gb2312Test, EncodesGb2312AsCodePage936Does) {
  struct Case {
    const char* name;
    std::string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"ASCII", "Korvane 1.0", "Korvane 1.0"},
      {"middle dot A1A4", "\u00B7", "\xA1\xA4"},
      {"em dash A1AA", "\u2014", "\xA1\xAA"},
      {"mixed with line breaks", "\u6B22\u8FCE Korvane\n\u4E0B\u4E00\u7AD9\n",
       "\xBB\xB6\xD3\xAD Korvane\r\n\xCF\xC2\xD2\xBB\xD5\xBE\r\n"},
      {"CR LF is one line break", "a\r\nb", "a\r\nb"},
      {"last cell F7FE", "\u9F44", "\xF7\xFE"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Gb2312Encoding encoded = EncodeGb2312(c.text);
    EXPECT_TRUE(encoded.ok()) << encoded.problem;
    EXPECT_EQ(encoded.bytes, c.bytes);
  }
}

TEST(Gb2312Test, RefusesWhatGb2312CannotHoldNamingItAndItsPosition) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t position;
    char32_t character;
  };
  const Case cases[] = {
      {"traditional-only", "ab\u5011", 3, 0x5011},
      {"emoji", "\u4E2D\n\U0001F600", 3, 0x1F600},
      {"GB2312's own katakana dot, as glibc maps A1A4", "\u30FB", 1, 0x30FB},
      {"horizontal bar, as glibc maps A1AA", "\u2015", 1, 0x2015},
      {"GBK-only 8140", "\u4E02", 1, 0x4E02},
      {"GBK-only A2A1", "\u2170", 1, 0x2170},
      {"CP936 euro sign 80", "\u20AC", 1, 0x20AC},
      {"replacement character from an invalid byte", "x\uFFFD", 2, 0xFFFD},
      {"lone carriage return", "a\rb", 2, '\r'},
      {"zero", std::string("a\0b", 3), 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Gb2312Encoding encoded = EncodeGb2312(c.text);
    EXPECT_FALSE(encoded.ok());
    EXPECT_EQ(encoded.bytes, "");
    EXPECT_EQ(encoded.position, c.position);
    EXPECT_EQ(encoded.character, c.character);
  }
  EXPECT_NE(msg::UnmappableCharacter("\u5011", 0x5011, 3, msg::Refusing::kSend)
                .find("第3个字符“們”(U+5011)"),
            std::string::npos);
}

// The refusal names the command it stops, and only that one.
TEST(Gb2312Test, RefusalNamesItsCommand) {
  struct Case {
    const char* text;
    msg::Refusing refusing;
    const char* ending;
  };
  const Case cases[] = {
      {"ab\u5011", msg::Refusing::kSend, "不是GB2312字符，不能发送!!!"},
      {"ab\u5011", msg::Refusing::kSave, "不是GB2312字符，不能保存!!!"},
      {"a\xFF", msg::Refusing::kSend, "不是有效的UTF-8编码，不能发送!!!"},
      {"a\xFF", msg::Refusing::kSave, "不是有效的UTF-8编码，不能保存!!!"},
  };
  for (const Case& c : cases) {
    const std::string problem = EncodeGb2312(c.text, c.refusing).problem;
    EXPECT_TRUE(problem.ends_with(c.ending)) << problem;
  }
  EXPECT_EQ(EncodeGb2312("ab\u5011").problem,
            msg::UnmappableCharacter("\u5011", 0x5011, 3, msg::Refusing::kSend));
}

TEST(Gb2312Test, RefusesInvalidUtf8) {
  for (const std::string text : {"a\xFF", "a\xC0\xAF", "a\xED\xA0\x80", "a\xE4\xB8"}) {
    const Gb2312Encoding encoded = EncodeGb2312(text);
    EXPECT_EQ(encoded.problem, msg::InvalidUtf8(2, msg::Refusing::kSend)) << text;
    EXPECT_EQ(encoded.character, 0xFFFDu);
  }
}

TEST(Gb2312Test, DecodesAndMarksEveryInvalidByte) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
    std::size_t invalid;
    std::size_t first_invalid;
  };
  const Case cases[] = {
      {"CP936 points", "\xA1\xA4\xA1\xAA", "\u00B7\u2014", 0, 0},
      {"mixed with line breaks", "\xBB\xB6\xD3\xAD Korvane\r\n\xCF\xC2",
       "\u6B22\u8FCE Korvane\n\u4E0B", 0, 0},
      {"lone first byte at the end", "AB\xD6", "AB\uFFFD", 1, 3},
      {"first byte before ASCII", "\xD6z", "\uFFFDz", 1, 1},
      {"GBK lead byte 81", "\x81\xA1", "\uFFFD\uFFFD", 2, 1},
      {"GBK trail byte below A1", "\xB0\x80", "\uFFFD\uFFFD", 2, 1},
      {"GBK addition A2A1", "x\xA2\xA1", "x\uFFFD\uFFFD", 2, 2},
      {"user-defined row AA", "\xAA\xA1", "\uFFFD\uFFFD", 2, 1},
      {"user-defined row F8", "\xF8\xA1", "\uFFFD\uFFFD", 2, 1},
      {"empty cell A2E3", "\xA2\xE3", "\uFFFD\uFFFD", 2, 1},
      {"byte 80 alone", "\x80", "\uFFFD", 1, 1},
      {"FF FF", "\xFF\xFF", "\uFFFD\uFFFD", 2, 1},
      {"lone CR", "a\rb", "a\uFFFDb", 1, 2},
      {"lone LF", "a\nb", "a\uFFFDb", 1, 2},
      {"LF CR", "\n\r", "\uFFFD\uFFFD", 2, 1},
      {"CR CR LF", "\r\r\n", "\uFFFD\n", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Gb2312Decoding decoded = DecodeGb2312(c.bytes);
    EXPECT_EQ(decoded.utf8, c.text);
    EXPECT_EQ(decoded.invalid, c.invalid);
    EXPECT_EQ(decoded.first_invalid, c.first_invalid);
    EXPECT_EQ(decoded.warning,
              c.invalid == 0 ? "" : msg::InvalidGb2312(c.invalid, c.first_invalid));
    // What was marked cannot be saved back as something else.
    EXPECT_EQ(EncodeGb2312(decoded.utf8).ok(), c.invalid == 0);
  }
}

// A cut at a limit never splits a character and never passes the text's end.
TEST(Gb2312Test, WholeCharacterPrefixStopsBetweenCharacters) {
  struct Case {
    std::string bytes;
    std::size_t limit;
    std::size_t prefix;
  };
  const Case cases[] = {
      // A lone first byte is a character of its own, also at the limit.
      {"\xFF", 4, 1},
      {"ab\xD6", 3, 3},
      {"ab\xD6", 100, 3},
      // A two-byte character is not split, nor a line break.
      {"\xB0\xA1", 1, 0},
      {"\xB0\xA1", 2, 2},
      {"a\xB0\xA1"
       "b",
       2, 1},
      {"a\r\nb", 2, 1},
      {"a\r\nb", 3, 3},
      {"a\r", 5, 2},
      {"", 5, 0},
      {"abc", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WholeCharacterPrefix(c.bytes, c.limit), c.prefix) << c.bytes << " " << c.limit;
  }
}

// The preview's cut: what comes before invalid UTF-8 encodes.
TEST(Gb2312Test, ProblemOffsetIsWhereTheGoodTextEnds) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"ab\x80", 2}, {"\u4E2D\xFF", 3}, {"a\r\n\U0001F600", 3}, {"\xE4\xB8", 0}, {"ok", 0}};
  for (const auto& [text, offset] : cases) {
    const Gb2312Encoding encoded = EncodeGb2312(text);
    EXPECT_EQ(encoded.offset, offset) << text;
    if (!encoded.ok()) {
      EXPECT_TRUE(EncodeGb2312(text.substr(0, offset)).ok()) << text;
    }
  }
}

// Every code the table calls a character encodes back to itself, and there
// are exactly GB2312's 7445 of them: the window, the file and the font agree.
TEST(Gb2312Test, EveryCharacterRoundTrips) {
  int characters = 0;
  for (int first = 0x80; first <= 0xFF; ++first) {
    for (int second = 0x80; second <= 0xFF; ++second) {
      const auto c =
          Gb2312Character(static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second));
      if (!c) continue;
      ++characters;
      const std::string bytes{static_cast<char>(first), static_cast<char>(second)};
      const Gb2312Decoding decoded = DecodeGb2312(bytes);
      ASSERT_EQ(decoded.invalid, 0u) << std::hex << first << second;
      ASSERT_EQ(EncodeGb2312(decoded.utf8).bytes, bytes) << std::hex << first << second;
    }
  }
  EXPECT_EQ(characters, 7445);
  EXPECT_FALSE(Gb2312Character(0xA1, 0xA0));
  EXPECT_EQ(Gb2312Character(0xB0, 0xA1), U'\u554A');
}

// korvane-send --text: the terminal's UTF-8, "\\n" for a line break. On a
// pseudo-terminal, so on Linux only; tests/wine_ports.py checks the Windows
// program against this one.
#ifndef _WIN32
TEST(Gb2312Test, SendToolConvertsItsText) {
  test::TempDir dir;
  std::filesystem::copy_file(KORVANE_FONT_FILE, dir / "hg16d.dat");
  test::Pty board;
  const auto send = [&](const std::vector<std::string>& args, std::vector<std::uint8_t>& received) {
    std::vector<std::string> argv = {std::string(KORVANE_BIN_DIR) + "/korvane-send", "--com1",
                                     dir / "no-com1", "--com2", board.slave_path()};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::RunProgramReading(board, received, argv, dir.path());
  };

  std::vector<std::uint8_t> received;
  auto run = send({"--text", "\u6B22\u8FCE\\nKorvane \u00B7"}, received);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "ok!\n");
  const std::string bytes = "\xBB\xB6\xD3\xAD\r\nKorvane \xA1\xA4";
  const auto font_bytes = test::ReadFile(KORVANE_FONT_FILE);
  auto font = std::make_unique<FontBuffer>();
  std::copy(font_bytes.begin(), font_bytes.end(), font->begin());
  auto image = std::make_unique<ImageBuffer>();
  ComposeImage(*font, (bytes + '\0').c_str(), static_cast<int>(bytes.size()), *image);
  EXPECT_EQ(received, test::ExpectedFrame(*image, static_cast<int>(bytes.size())));

  run = send({"--text", "ab\u5011"}, received);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(msg::UnmappableCharacter("\u5011", 0x5011, 3, msg::Refusing::kSend)),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("保存"), std::string::npos) << "korvane-send saves nothing: " << run.err;
  EXPECT_TRUE(received.empty());

  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--text"}, {"--text", "a", "leddata.txt"}, {"leddata.txt", "--text", "a"}}) {
    run = send(args, received);
    EXPECT_EQ(run.status, 2) << args.size();
    EXPECT_TRUE(received.empty());
  }
}
#endif

// A line breaks after a clause's punctuation, a space or a line break, never
// inside a clause kept whole; one longer than that may break anywhere.
TEST(ClausesTest, SplitsAfterPunctuationAndSpacesKeepingShortClausesWhole) {
  const std::string long_path = "C:\\" + std::string(30, 'a');
  const struct Case {
    std::string text;
    std::vector<std::string> clauses;  // words|end
    std::vector<bool> whole;
  } cases[] = {
      {"", {}, {}},
      {"还需0:49", {"还需0:49|"}, {true}},
      {"已发送：21764字节，还需0:49",
       {"已发送|：", "21764字节|，", "还需0:49|"},
       {true, true, true}},
      {"ok! 好", {"ok!| ", "好|"}, {true, true}},
      {"不能发送。\n原因）", {"不能发送|。", "|\n", "原因|）"}, {true, true, true}},
      {"😀字、", {"😀字|、"}, {true}},
      {"打开" + long_path + "失败", {"打开" + long_path + "失败|"}, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> clauses;
    std::vector<bool> whole;
    std::string joined;
    for (const Clause& clause : SplitClauses(c.text)) {
      clauses.push_back(std::string(clause.words) + "|" + std::string(clause.end));
      whole.push_back(clause.whole);
      joined += std::string(clause.words) + std::string(clause.end);
    }
    EXPECT_EQ(clauses, c.clauses);
    EXPECT_EQ(whole, c.whole);
    EXPECT_EQ(joined, c.text);
  }
}

// Inside a clause too wide for its line, a line breaks at a word's edge
// first, between Chinese characters next, and inside a run of Latin letters
// and digits or inside quotes last: "|" marks the first, "/" the second and
// "." the last, between each two characters.
TEST(ClausesTest, RanksTheBreaksInsideAClause) {
  const struct Case {
    std::string words;
    std::string ranked;
  } cases[] = {
      {"", ""},
      {"字", "字"},
      {"不是GB2312字符", "不/是|G.B.2.3.1.2|字/符"},
      {"显示信息第2个字符“€”（U+20AC", "显/示/信/息/第|2|个/字/符|“.€.”|（.U.+.2.0.A.C"},
      {"打开C:\\a失败", "打/开|C.:.\\.a|失/败"},
      {"😀字€", "😀/字/€"},
      {"《甲》乙", "《.甲.》|乙"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    std::string ranked;
    std::size_t from = 0;
    for (const InnerBreakPoint& point : InnerBreaks(c.words)) {
      ranked += c.words.substr(from, point.at - from);
      ranked += point.rank == InnerBreak::kWordEdge  ? "|"
                : point.rank == InnerBreak::kChinese ? "/"
                                                     : ".";
      from = point.at;
    }
    ranked += c.words.substr(from);
    EXPECT_EQ(ranked, c.ranked);
  }
}

}  // namespace
}  // namespace korvane
