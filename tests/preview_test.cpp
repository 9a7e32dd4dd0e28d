#include "core/preview.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console_support.h"
#include "core/korvane_dlg.h"
#include "link/board_frame.h"
#include "test_support.h"
#include "text/gb2312.h"
#include "text/messages.h"

namespace korvane {
namespace {

std::string Repeated(const std::string& unit, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += unit;
  return text;
}

TEST(TextPreview, FiguresAndProblems) {
  struct Case {
    const char* name;
    std::string utf8;
    std::size_t bytes, blocks;
    std::size_t problem_position;  // 0: none
    bool too_long;
    int columns;
    std::string shown;  // the GB2312 bytes composed
  };
  const std::string display = "\xCF\xD4\xCA\xBE";  // 显示
  const std::string kBlock = "\xA1\xF6";           // ■, what a character GB2312 lacks shows as
  const std::vector<Case> cases = {
      {"empty", "", 0, 1, 0, false, 16, ""},
      {"16 bytes fill block 0 and send block 1", "显示屏显示屏LED ", 16, 2, 0, false, 32,
       display + "\xC6\xC1" + display + "\xC6\xC1LED "},
      {"a line break is two bytes", "a\nb", 4, 1, 0, false, 16, "a\r\nb"},
      {"the largest text the board takes", std::string(12495, 'A'), 12495, 781, 0, false, 12496,
       std::string(12495, 'A')},
      {"one byte more", std::string(12496, 'A'), 12496, 782, 0, true, 12496,
       std::string(12495, 'A')},
      // The text is shown whole, each character GB2312 lacks as a block;
      // the position is the first's.
      {"a character GB2312 lacks, and the rest", "显示😀屏", 0, 1, 3, false, 16,
       display + kBlock + "\xC6\xC1"},
      {"two of them", "a們b😀", 0, 1, 2, false, 16, "a" + kBlock + "b" + kBlock},
      {"U+FFFD itself", "a\uFFFDb", 0, 1, 2, false, 16, "a" + kBlock + "b"},
      // Invalid UTF-8 is marked alike, a run of continuation bytes as one.
      {"a stray continuation byte", "显示\x80屏", 0, 1, 3, false, 16,
       display + kBlock + "\xC6\xC1"},
      {"a cut character", "显示\xE5\xB1", 0, 1, 3, false, 16, display + kBlock},
      {"a byte no UTF-8 has", "ab\xFF", 0, 1, 3, false, 16, "ab" + kBlock},
      {"marked past the first block", std::string(15, 'x') + "😀y", 0, 1, 16, false, 32,
       std::string(15, 'x') + kBlock + "y"},
      {"a page of them, shown as far as the image holds", Repeated("😀", 20000), 0, 1, 1, false,
       12496, Repeated(kBlock, 6247)},
  };
  const auto font = test::SyntheticFont();
  const auto console_image = std::make_unique<ImageBuffer>();
  TextPreview preview;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    preview.Update(*font, *console_image, c.utf8);
    EXPECT_EQ(preview.TextBytes(), c.bytes);
    EXPECT_EQ(preview.Blocks(), c.blocks);
    EXPECT_EQ(preview.ProblemPosition(), c.problem_position);
    EXPECT_EQ(preview.TooLong(), c.too_long);
    EXPECT_EQ(preview.Columns(), c.columns);
    const auto composed = std::make_unique<ImageBuffer>();
    ComposeImage(*font, (c.shown + '\0').c_str(), static_cast<int>(c.shown.size()), *composed);
    EXPECT_TRUE(preview.Image() == *composed);
    EXPECT_DOUBLE_EQ(
        preview.SendSeconds(),
        static_cast<double>(FrameSize(static_cast<int>(c.bytes))) / LINE_BYTES_PER_SECOND);
    if (c.problem_position > 0) {
      EXPECT_EQ(preview.Summary(), EncodeGb2312(c.utf8).problem);
    } else if (c.too_long) {
      EXPECT_EQ(preview.Summary(), msg::PreviewTooLong(c.bytes, MAX_IMAGE_TEXT_BYTES));
    } else {
      EXPECT_TRUE(preview.Problem().empty());
      EXPECT_EQ(preview.Summary(), msg::PreviewFigures(c.bytes, c.blocks, preview.SendSeconds()));
    }
  }
}

// A short font: the first character past its end is marked as a character
// GB2312 lacks is, with the message a Send would show.
TEST(TextPreview, MarksACharacterPastTheEndOfAShortFont) {
  auto font = test::SyntheticFont();
  font->loaded = 30000;  // every single-byte glyph, none of row 16's
  const auto console_image = std::make_unique<ImageBuffer>();
  TextPreview preview;
  preview.Update(*font, *console_image, "ab\n\u554A\u554A");
  EXPECT_EQ(preview.ProblemPosition(), 4u);
  EXPECT_EQ(preview.Problem(), msg::NotInFont("\u554A", 0x554A, 4, 30000));
  EXPECT_EQ(preview.Summary(), preview.Problem());
  EXPECT_EQ(preview.TextBytes(), 8u);

  preview.Update(*font, *console_image, "ab\n");
  EXPECT_EQ(preview.ProblemPosition(), 0u);
  EXPECT_TRUE(preview.Problem().empty());
}

// After a longer Send has left glyph bytes beyond the cleared part of the
// image, the preview of a shorter text still shows what its Send puts on the
// line, and leaves the console's image as it was.
TEST(TextPreview, ShowsTheBytesTheNextSendWrites) {
  test::TempDir dir;
  const auto font = test::SyntheticFont();
  test::WriteFile(dir / "hg16d.dat", std::string(font->begin(), font->end()));
  test::RecordingSurface surface;
  const auto wiring = std::make_shared<test::MemoryWiring>();
  wiring->devices = {"COM2"};
  CKorvaneDlg console(surface, PortNames{"COM1", "COM2"},
                      ConsoleFiles{dir / "hg16d.dat", "", dir / "leddata.txt"},
                      test::MemoryLinks(wiring));
  console.StartUp();
  const auto send = [&](const std::string& text) {
    surface.edit_text = text;
    wiring->written.clear();
    if (console.OnSend() == SendOutcome::kStarted) console.FinishSend();
    return wiring->written;
  };
  send(std::string(2000, 'W'));
  const ImageBuffer before = console.Image();

  const std::string shorter(1248, 'B');  // its last block, 78, reaches past byte 20000
  TextPreview preview;
  preview.Update(console.Font(), console.Image(), shorter);
  EXPECT_EQ(console.Image(), before);
  const std::vector<std::uint8_t> frame = send(shorter);
  ASSERT_EQ(frame.size(), FrameSize(1248));
  const std::vector<std::uint8_t> previewed(preview.Image().begin(),
                                            preview.Image().begin() + 16 * preview.Columns());
  EXPECT_EQ(std::vector<std::uint8_t>(frame.begin() + FRAME_HEADER_BYTES, frame.end()), previewed);
  EXPECT_NE(std::vector<std::uint8_t>(previewed.begin() + 20000, previewed.end()),
            std::vector<std::uint8_t>(previewed.size() - 20000, 0));
}

}  // namespace
}  // namespace korvane
