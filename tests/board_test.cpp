// The virtual board: decoding received bytes into frames, the strip's pixels
// and LED dots, its pace, what it prints and pictures, its line and link, and
// korvane-board end to end on a real pseudo-terminal with korvane-send and
// the real font.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "board/frame_receiver.h"
#include "board/line_pacer.h"
#include "board/png_picture.h"
#include "board/pty_line.h"
#include "board/stop_signals.h"
#include "board/terminal_view.h"
#include "link/board_frame.h"
#include "link/frame_writer.h"
#include "link/line_quiet.h"
#include "platform/files.h"
#include "platform/frame_record.h"
#include "platform/serial_line.h"
#include "render/board_image.h"
#include "render/strip.h"
#include "test_support.h"
#include "text/messages.h"

namespace korvane {
namespace {

using test::TempDir;

std::vector<std::uint8_t> Bytes(std::initializer_list<int> head, std::size_t zeros = 0) {
  std::vector<std::uint8_t> bytes(head.size() + zeros, 0);
  std::transform(head.begin(), head.end(), bytes.begin(),
                 [](int b) { return static_cast<std::uint8_t>(b); });
  return bytes;
}

std::vector<std::uint8_t> Joined(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct JudgeCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  FrameStatus status;
  std::size_t blocks;
  int text_bytes;
  std::string says;  // part of the problem or the note; "" when there should be neither
};

class JudgeFrameTest : public testing::TestWithParam<JudgeCase> {};

TEST_P(JudgeFrameTest, TellsGoodFromPartialDamagedAndNoise) {
  const JudgeCase& c = GetParam();
  FrameReceiver receiver;
  // Fed in two pieces, as reads from a line come.
  const std::size_t half = c.bytes.size() / 2;
  receiver.Feed(c.bytes.data(), half);
  receiver.Feed(c.bytes.data() + half, c.bytes.size() - half);
  const auto frame = receiver.EndOfLine();
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->status, c.status) << frame->problem;
  EXPECT_EQ(frame->byte_count, c.bytes.size());
  EXPECT_EQ(frame->bytes, c.bytes);
  EXPECT_EQ(frame->blocks, c.blocks);
  EXPECT_EQ(frame->text_bytes, c.text_bytes);
  EXPECT_EQ(frame->problem.empty(), c.status == FrameStatus::kGood);
  EXPECT_TRUE(frame->note.empty() || c.status == FrameStatus::kGood);
  const std::string said = frame->problem + frame->note;
  EXPECT_NE(said.find(c.says), std::string::npos) << said;
  EXPECT_EQ(frame->note.empty(), c.status != FrameStatus::kGood || c.says.empty()) << said;
  EXPECT_FALSE(receiver.EndOfLine().has_value());
}

// The header of a text of n bytes keeps (n / 16) % 256: n = 5000 has 313
// blocks and says 57, n = 4096 has 257 and says 1.
INSTANTIATE_TEST_SUITE_P(
    Frames, JudgeFrameTest,
    testing::Values(
        JudgeCase{"EmptyText", Bytes({1, 0, 0, 13}, 256), FrameStatus::kGood, 1, 0, ""},
        JudgeCase{"TwentyBytes", Bytes({1, 1, 4, 13}, 512), FrameStatus::kGood, 2, 20, ""},
        JudgeCase{"BlockCountWrapped", Bytes({1, 0, 0, 13}, 257 * 256), FrameStatus::kGood, 257,
                  4096, "帧头的块数有歧义（1、257……）：线路在257块后安静下来"},
        JudgeCase{"HeaderCutShort", Bytes({1, 2}), FrameStatus::kPartial, 0, -1,
                  "帧头的4个字节只收到2个"},
        JudgeCase{"DataCutShort", Bytes({1, 1, 4, 13}, 300), FrameStatus::kPartial, 1, -1,
                  "收到300个数据字节后中断，至少应有512个"},
        JudgeCase{"HeaderOnly", Bytes({1, 0, 0, 13}), FrameStatus::kPartial, 0, -1,
                  "收到0个数据字节后中断，至少应有256个"},
        JudgeCase{"LongTextStoppedMidBlock", Bytes({1, 56, 8, 13}, 100 * 256 + 17),
                  FrameStatus::kPartial, 100, -1, "不足313块（或者57块后多了11025个字节）"},
        JudgeCase{"LongTextStoppedOnABlock", Bytes({1, 0, 0, 13}, 2 * 256), FrameStatus::kPartial,
                  2, -1, "不足257块（或者1块后多了256个字节）"},
        JudgeCase{"FramesRanTogether", Joined(Bytes({1, 0, 5, 13}, 256), Bytes({1, 1, 4, 13}, 512)),
                  FrameStatus::kDamaged, 3, -1,
                  "1块之后是另一帧的帧头：不停顿发送的几帧连在了一起"},
        JudgeCase{"LongerThanTheHeaderAllows", Bytes({1, 0, 0, 13}, 3841 * 256 + 10),
                  FrameStatus::kDamaged, 3841, -1, "3841块又10个字节：比帧头允许的任何帧都长"},
        JudgeCase{"NoHeader", Bytes({'h', 'e', 'l', 'l', 'o'}), FrameStatus::kNoise, 0, -1,
                  "不以帧头01 .. .. 0D开始"},
        JudgeCase{"RestOf16", Bytes({1, 0, 16, 13}, 256), FrameStatus::kNoise, 0, -1, "帧头"},
        JudgeCase{"NoCarriageReturn", Bytes({1, 0, 0, 10}, 256), FrameStatus::kNoise, 0, -1,
                  "帧头"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameReceiverTest, KeepsNoMoreThanTheLongestFrameAndCallsItDamaged) {
  FrameReceiver receiver;
  const auto header = Bytes({1, 0, 0, 13});
  receiver.Feed(header.data(), header.size());
  const std::vector<std::uint8_t> block(BLOCK_BYTES, 0);
  const std::size_t blocks = (MAX_RECEIVED_FRAME_BYTES - 4) / BLOCK_BYTES + 256;  // agrees mod 256
  for (std::size_t i = 0; i < blocks + 1; ++i) receiver.Feed(block.data(), block.size());
  const auto frame = receiver.EndOfLine();
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->status, FrameStatus::kDamaged);
  EXPECT_EQ(frame->byte_count, 4 + (blocks + 1) * BLOCK_BYTES);
  EXPECT_LE(frame->bytes.size(), MAX_RECEIVED_FRAME_BYTES + 1);
}

TEST(StripTest, PixelsFollowTheImageLayoutMostSignificantBitLeftmost) {
  std::vector<std::uint8_t> image(2 * BLOCK_BYTES, 0);
  image[0] = 0x80;                         // column 0, row 0: pixel (0, 0)
  image[BLOCK_BYTES + 16 * 3 + 1] = 0x01;  // column 17, row 3: pixel (17 * 8 + 7, 3)
  const Strip strip = StripPixels(image.data(), image.size(), 32);
  ASSERT_EQ(strip.width, 256);
  std::vector<std::pair<int, int>> lit;
  for (int y = 0; y < STRIP_HEIGHT; ++y) {
    for (int x = 0; x < strip.width; ++x) {
      if (strip.Lit(x, y)) lit.emplace_back(x, y);
    }
  }
  EXPECT_EQ(lit, (std::vector<std::pair<int, int>>{{0, 0}, {143, 3}}));
  // Columns past the bytes given are dark, not read.
  const Strip short_strip = StripPixels(image.data(), 1, 32);
  EXPECT_TRUE(short_strip.Lit(0, 0));
  EXPECT_FALSE(short_strip.Lit(143, 3));
}

Rgba PixelAt(const LedRaster& raster, int x, int y) {
  const auto at = (static_cast<std::size_t>(y) * raster.width + x) * 4;
  return {raster.rgba[at], raster.rgba[at + 1], raster.rgba[at + 2], raster.rgba[at + 3]};
}

TEST(StripTest, LedsAreDotsWithMarksAtBlockBoundaries) {
  std::vector<std::uint8_t> image(2 * BLOCK_BYTES, 0);
  image[0] = 0x80;
  LedStyle style;
  style.pitch = 6;
  style.dot = 5;
  const LedRaster raster = RenderLeds(image.data(), image.size(), 32, style);
  ASSERT_EQ(raster.width, 256 * 6);
  ASSERT_EQ(raster.height, 16 * 6 + style.mark_band);
  ASSERT_EQ(raster.rgba.size(), static_cast<std::size_t>(raster.width) * raster.height * 4);
  EXPECT_EQ(PixelAt(raster, 2, 2), style.lit);         // centre of the lit dot
  EXPECT_EQ(PixelAt(raster, 0, 0), style.background);  // its corner is cut: round
  EXPECT_EQ(PixelAt(raster, 8, 2), style.unlit);       // the next LED, dark
  EXPECT_EQ(PixelAt(raster, 5, 2), style.background);  // the gap between them
  EXPECT_EQ(PixelAt(raster, 128 * 6 - 1, 2), style.block_mark);
  EXPECT_EQ(PixelAt(raster, 128 * 6 - 1, raster.height - 1), style.block_mark);
  EXPECT_EQ(PixelAt(raster, 64 * 6 - 1, 2), style.background);
}

// --- The line's pace, on a made-up clock ---

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;
using TimePoint = LinePacer::TimePoint;

// Far from the clock's start, as a real steady clock is.
const TimePoint kStart = TimePoint{} + std::chrono::hours(1000);

struct Reading {
  std::size_t bytes = 0;
  std::size_t most_at_once = 0;
};

// A board reading a sender that is always ahead of it: it reads what the
// pacer allows, and when it must wait it sleeps and wakes `late` after the
// time it was given. Reads from `now` for `how_long`; `now` moves on.
Reading ReadFor(LinePacer& pacer, TimePoint& now, nanoseconds how_long, nanoseconds late) {
  Reading reading;
  const TimePoint end = now + how_long;
  while (now < end) {
    if (pacer.MustWait(now)) {
      now = pacer.ReadAgainAt() + late;
      continue;
    }
    const std::size_t n = pacer.MayRead(now, false, 4096);
    pacer.Took(n, now, false);
    reading.bytes += n;
    reading.most_at_once = std::max(reading.most_at_once, n);
  }
  return reading;
}

struct PaceCase {
  const char* name;
  long baud;
  nanoseconds late;      // how late the board wakes each time it waited
  nanoseconds away;      // how long it is away after the frame's first byte
  std::size_t at_least;  // bytes in the second that follows
  std::size_t at_most;
};

class LinePacerTest : public testing::TestWithParam<PaceCase> {};

TEST_P(LinePacerTest, TakesNoMoreThanTheLineCarriesAndCatchesUpOnlyABurst) {
  const PaceCase& c = GetParam();
  LinePacer pacer(c.baud);
  TimePoint now = kStart;
  ASSERT_FALSE(pacer.MustWait(now));
  ASSERT_EQ(pacer.MayRead(now, true, 4096), 1u);
  pacer.Took(1, now, true);
  now += c.away;
  const Reading second = ReadFor(pacer, now, seconds(1), c.late);
  EXPECT_GE(second.bytes, c.at_least);
  EXPECT_LE(second.bytes, c.at_most);
  EXPECT_LE(second.most_at_once, LinePacer::kMostBytesAtOnce);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LinePacerTest,
    testing::Values(
        // A line at N baud carries N / 10 bytes a second.
        PaceCase{"WakingOnTimeAt9600", 9600, nanoseconds(0), nanoseconds(0), 959, 961},
        PaceCase{"WakingOnTimeAt1200", 1200, nanoseconds(0), nanoseconds(0), 119, 121},
        // A coarse timer: what the late wake-ups missed is read at once.
        PaceCase{"Waking3msLateAt9600", 9600, milliseconds(3), nanoseconds(0), 955, 961},
        PaceCase{"Waking1msLateAt115200", 115200, milliseconds(1), nanoseconds(0), 11505, 11521},
        // Away for long: one burst at most is made up, then the line's pace.
        PaceCase{"AfterFiveSecondsAwayAt9600", 9600, nanoseconds(0), seconds(5), 1020, 961 + 64},
        // Each wake-up later than a burst lasts: never more than a burst.
        PaceCase{"Waking100msLateAt9600", 9600, milliseconds(100), nanoseconds(0), 550, 961}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LinePacerTest, TheFirstByteOfAFrameEarnsNoCreditFromTheIdleLine) {
  const nanoseconds byte_time(10000000000LL / 9600);
  LinePacer pacer(9600);
  TimePoint now = kStart;
  pacer.Took(1, now, true);
  ReadFor(pacer, now, milliseconds(100), nanoseconds(0));
  // The frame ended; ten seconds later the next one begins.
  now += seconds(10);
  EXPECT_FALSE(pacer.MustWait(now));
  EXPECT_EQ(pacer.MayRead(now, true, 4096), 1u);
  pacer.Took(1, now, true);
  EXPECT_TRUE(pacer.MustWait(now));
  EXPECT_EQ(pacer.ReadAgainAt(), now + byte_time);
  EXPECT_EQ(pacer.MayRead(pacer.ReadAgainAt(), false, 4096), 1u);
  // Within a frame, the same ten seconds earn a burst.
  now = pacer.ReadAgainAt() + seconds(10);
  EXPECT_EQ(pacer.MayRead(now, false, 4096), LinePacer::kMostBytesAtOnce);
  EXPECT_EQ(pacer.MayRead(now, false, 10), 10u) << "never more than the room given";
}

TEST(LinePacerTest, NoPacingAtZeroBaud) {
  LinePacer pacer(0);
  TimePoint now = kStart;
  for (const bool frame_begins : {true, false, false}) {
    EXPECT_FALSE(pacer.MustWait(now));
    EXPECT_EQ(pacer.MayRead(now, frame_begins, 4096), 4096u);
    pacer.Took(4096, now, frame_begins);
    EXPECT_FALSE(pacer.MustWait(now)) << "read again at once";
  }
}

// --- What the board prints ---

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text.append(line).append("\n");
  return text;
}

std::string Blank(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Eight lines of the strip's dots: `first` on top, then blank ones of `width`.
std::vector<std::string> DotLines(const std::string& first, int width) {
  std::vector<std::string> lines(8, Blank(width));
  lines[0] = first;
  return lines;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Strip StripOf(int width, const std::vector<std::pair<int, int>>& lit) {
  Strip strip;
  strip.width = width;
  strip.lit.assign(static_cast<std::size_t>(width) * STRIP_HEIGHT, 0);
  for (const auto& [x, y] : lit) strip.lit[static_cast<std::size_t>(y) * width + x] = 1;
  return strip;
}

struct ViewCase {
  const char* name;
  Strip strip;
  int width;
  bool colour;
  std::string expected;
};

class StripViewTest : public testing::TestWithParam<ViewCase> {};

TEST_P(StripViewTest, DrawsTwoRowsACharacterWithARulerUnderEachPiece) {
  const ViewCase& c = GetParam();
  EXPECT_EQ(StripView(c.strip, c.width, c.colour), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Views, StripViewTest,
    testing::Values(
        ViewCase{"HalfBlocks", StripOf(4, {{0, 0}, {1, 1}, {2, 0}, {2, 1}}), 80, false,
                 Lines(Join(DotLines("▀▄█ ", 4), {"|0  "}))},
        ViewCase{"BottomRows", StripOf(2, {{0, 14}, {1, 15}}), 80, false,
                 Lines({"  ", "  ", "  ", "  ", "  ", "  ", "  ", "▀▄", "|0"})},
        ViewCase{"AmberOnATerminal", StripOf(2, {{0, 0}}), 80, true,
                 "\033[38;5;214m" + Lines(DotLines("▀ ", 2)) + "\033[0m" + Lines({"|0"})},
        // 256 pixels in pieces of 100: block 1 begins 28 into the second.
        ViewCase{"WrappedAtTheWidth", StripOf(256, {}), 100, false,
                 Lines(Join(Join(Join(DotLines(Blank(100), 100), {"|0" + Blank(98)}),
                                 Join(DotLines(Blank(100), 100), {Blank(28) + "|1" + Blank(70)})),
                            Join(DotLines(Blank(56), 56), {Blank(56)})))},
        ViewCase{"MarkCutAtThePieceEnd", StripOf(130, {}), 129, false,
                 Lines(Join(Join(DotLines(Blank(129), 129), {"|0" + Blank(126) + "|"}),
                            Join(DotLines(" ", 1), {" "})))},
        ViewCase{"NeverNarrowerThanEight", StripOf(10, {}), 3, false,
                 Lines(Join(Join(DotLines(Blank(8), 8), {"|0" + Blank(6)}),
                            Join(DotLines(Blank(2), 2), {Blank(2)})))}),
    [](const auto& info) { return std::string(info.param.name); });

struct StatusCase {
  const char* name;
  long number;
  std::vector<std::uint8_t> bytes;
  double seconds;
  std::string expected;  // before the problem or the note, if any
};

class FrameStatusLineTest : public testing::TestWithParam<StatusCase> {};

TEST_P(FrameStatusLineTest, SaysWhatCameAndHowFast) {
  const StatusCase& c = GetParam();
  const ReceivedFrame frame = JudgeFrame(c.bytes);
  const std::string detail = frame.problem + frame.note;
  EXPECT_EQ(FrameStatusLine(c.number, frame, std::chrono::duration<double>(c.seconds)),
            c.expected + (detail.empty() ? "" : "：" + detail));
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FrameStatusLineTest,
    testing::Values(
        StatusCase{"GoodOfOneBlock", 1, Bytes({1, 0, 0, 13}, 256), 0.26,
                   "第1帧：完好，260字节，1块，文字0字节，0.260秒，1000字节/秒"},
        StatusCase{"GoodOfTwoBlocks", 12, Bytes({1, 1, 4, 13}, 512), 0.5,
                   "第12帧：完好，516字节，2块，文字20字节，0.500秒，1032字节/秒"},
        StatusCase{"GoodWithTheCountWrapped", 5, Bytes({1, 0, 3, 13}, 257 * 256), 2.0,
                   "第5帧：完好，65796字节，257块，文字4099字节，2.000秒，32898字节/秒"},
        StatusCase{"PartialHasNoText", 2, Bytes({1, 2, 0, 13}, 300), 0.25,
                   "第2帧：不完整，304字节，1块，0.250秒，1216字节/秒"},
        StatusCase{"DamagedHasNoText", 3, Joined(Bytes({1, 0, 3, 13}, 256), Bytes({1, 0, 0, 13})),
                   0.0, "第3帧：损坏，264字节，1块，0.000秒，0字节/秒"},
        StatusCase{"Noise", 4, Bytes({'A', 'T', 13, 10}), 0.0,
                   "第4帧：噪声，4字节，0块，0.000秒，0字节/秒"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The picture file ---

LedRaster ReadPng(const std::filesystem::path& path) {
  LedRaster raster;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return raster;
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) return raster;
  raster.width = static_cast<int>(image.width);
  raster.height = static_cast<int>(image.height);
  raster.rgba = std::move(rgba);
  return raster;
}

std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A strip of `blocks` blocks in which every byte tells where it lies.
std::vector<std::uint8_t> PatternedImage(std::size_t blocks) {
  std::vector<std::uint8_t> image(blocks * BLOCK_BYTES);
  for (std::size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return image;
}

int Columns(std::size_t blocks) { return static_cast<int>(blocks * BLOCK_COLUMNS); }

TEST(PictureTest, RowsOfBlocksStackedTheLastFilledOutWithBackground) {
  // Every third block's top-left pixel is lit, so a row that began at the
  // wrong block would show it.
  std::vector<std::uint8_t> image(20 * BLOCK_BYTES, 0);
  for (std::size_t block = 1; block < 20; block += 3) image[block * BLOCK_BYTES] = 0x80;
  const LedStyle style;
  const int block_width = BLOCK_PIXELS * style.pitch;
  const int dot_centre = style.pitch / 2;
  ASSERT_EQ(LedRowCount(Columns(20), 8), 3);
  EXPECT_EQ(LedRowCount(0, 8), 1);
  for (int row = 0; row < 3; ++row) {
    const LedRaster drawn = RenderLedRow(image.data(), image.size(), Columns(20), 8, row, style);
    ASSERT_EQ(drawn.width, 8 * block_width) << row;
    ASSERT_EQ(drawn.height, STRIP_HEIGHT * style.pitch + style.mark_band) << row;
    for (int block = 0; block < 8; ++block) {
      const int x = block * block_width + dot_centre;
      const int number = row * 8 + block;
      EXPECT_EQ(PixelAt(drawn, x, dot_centre), number >= 20      ? style.background
                                               : number % 3 == 1 ? style.lit
                                                                 : style.unlit)
          << "row " << row << ", block " << block;
    }
  }
  const LedRaster all = RenderLedRows(image.data(), image.size(), Columns(20), 8, style);
  EXPECT_EQ(all.height, 3 * (STRIP_HEIGHT * style.pitch + style.mark_band));
  EXPECT_EQ(all.width, 8 * block_width);
}

TEST(PictureTest, IsTheStripInRowsOfBlocks) {
  TempDir dir;
  for (const std::size_t blocks : {1, 8, 9, 20}) {
    const auto image = PatternedImage(blocks);
    ASSERT_EQ(Describe(WritePicture((dir / "board.png").string(), image.data(), image.size(),
                                    Columns(blocks))),
              "");
    EXPECT_TRUE(ReadPng(dir / "board.png") == RenderLedRows(image.data(), image.size(),
                                                            Columns(blocks), PICTURE_BLOCKS_PER_ROW,
                                                            LedStyle{}))
        << blocks << " blocks";
  }
}

TEST(PictureTest, ReplacesTheOldPictureWithTheWholeNewOne) {
  TempDir dir;
  test::WriteFile(dir / "board.png", "an older picture");
  const auto image = PatternedImage(2);
  ASSERT_EQ(
      Describe(WritePicture((dir / "board.png").string(), image.data(), image.size(), Columns(2))),
      "");
  EXPECT_EQ(ReadPng(dir / "board.png").width, BLOCK_PIXELS * 2 * LedStyle{}.pitch);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"board.png"}) << "no temporary left";
}

// Links planted where a temporary would be looked for (the name of the
// process's id that it had, and names of the kind it has now) lead to a file
// of someone else's: that file is never written through, the picture is.
TEST(PictureTest, WritesThroughNoLinkPlantedAtATemporarysName) {
  TempDir dir;
  test::WriteFile(dir / "theirs", "not the board's");
  std::vector<std::string> planted = {"board.png.tmp-" + std::to_string(::getpid())};
  for (std::uint64_t salt = 0; salt < 64; ++salt) {
    planted.push_back(ReplacementName("board.png", salt));
    planted.push_back(
        ReplacementName("board.png", static_cast<std::uint64_t>(::getpid()) << 40 ^ salt));
  }
  for (const std::string& name : planted) {
    std::error_code ignored;
    std::filesystem::create_symlink(dir / "theirs", dir / name, ignored);
  }
  const auto image = PatternedImage(3);
  ASSERT_EQ(
      Describe(WritePicture((dir / "board.png").string(), image.data(), image.size(), Columns(3))),
      "");
  EXPECT_TRUE(ReadPng(dir / "board.png") == RenderLedRows(image.data(), image.size(), Columns(3),
                                                          PICTURE_BLOCKS_PER_ROW, LedStyle{}));
  EXPECT_EQ(test::ReadFile(dir / "theirs"), "not the board's");
  for (const std::string& name : planted) {
    EXPECT_TRUE(std::filesystem::is_symlink(dir / name)) << name;
  }
}

TEST(PictureTest, AFailedWriteLeavesTheOldPictureAndNoTemporary) {
  TempDir dir;
  test::WriteFile(dir / "board.png", "an older picture");
  // No columns, no pixels: the encoder refuses it.
  const auto refused = WritePicture((dir / "board.png").string(), nullptr, 0, 0);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->subject, (dir / "board.png").string());
  // Ours, then libpng's own words.
  EXPECT_EQ(refused->cause, msg::kBoardPictureNotEncoded);
  EXPECT_FALSE(refused->text.empty());
  EXPECT_EQ(test::ReadFile(dir / "board.png"), "an older picture");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"board.png"});

  const auto image = PatternedImage(1);
  std::filesystem::create_directory(dir / "a-folder");
  const auto problem =
      WritePicture((dir / "a-folder").string(), image.data(), image.size(), Columns(1));
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->Describe(), test::Said(dir / "a-folder", msg::kCauseIsFolder, EISDIR));
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"a-folder", "board.png"}));

  const auto no_folder = WritePicture((dir / "no-folder" / "board.png").string(), image.data(),
                                      image.size(), Columns(1));
  ASSERT_TRUE(no_folder.has_value());
  EXPECT_EQ(no_folder->kind, ErrorKind::kNotFound);
  EXPECT_EQ(no_folder->subject.rfind((dir / "no-folder").string(), 0), 0u) << no_folder->subject;
}

TEST(PictureWriterTest, EndsWithThePictureOfTheLastFramePosted) {
  TempDir dir;
  PictureWriter writer((dir / "board.png").string());
  for (const std::size_t blocks : {40, 3, 30, 2}) {
    writer.Post(Joined(Bytes({1, 0, 0, 13}), PatternedImage(blocks)), 4, Columns(blocks));
  }
  writer.WaitUntilWritten();
  const auto last = PatternedImage(2);
  EXPECT_TRUE(ReadPng(dir / "board.png") == RenderLedRows(last.data(), last.size(), Columns(2),
                                                          PICTURE_BLOCKS_PER_ROW, LedStyle{}));
  EXPECT_TRUE(writer.TakeProblems().empty());
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"board.png"});
}

TEST(PictureWriterTest, TellsWhatWentWrongOnce) {
  TempDir dir;
  PictureWriter writer((dir / "no-folder" / "board.png").string());
  writer.Post(Joined(Bytes({1, 0, 0, 13}), PatternedImage(1)), 4, Columns(1));
  writer.WaitUntilWritten();
  const std::vector<SystemError> problems = writer.TakeProblems();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].kind, ErrorKind::kNotFound);
  EXPECT_EQ(problems[0].subject.rfind((dir / "no-folder").string(), 0), 0u)
      << problems[0].Describe();
  EXPECT_TRUE(writer.TakeProblems().empty());
}

// --- The board's line and its link ---

TEST(PtyLineTest, PassesEveryByteUnchanged) {
  PtyLine line;
  ASSERT_FALSE(line.Open().has_value());
  EXPECT_TRUE(line.slave_name().starts_with("/dev/pts/")) << line.slave_name();
  std::uint8_t got[64];
  EXPECT_EQ(line.Read(got, sizeof got), 0) << "nothing waiting, and it does not block";

  // What a terminal would turn into other bytes or signals: a newline, a
  // carriage return, ^C, ^D, ^S, DEL, and the frame header.
  const std::vector<std::uint8_t> sent = {'\n', '\r', 0x03, 0x04, 0x13,
                                          0x7F, 0x01, 0x00, 0x00, 0x0D};
  const int fd = ::open(line.slave_name().c_str(), O_WRONLY | O_NOCTTY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  ::close(fd);
  std::vector<std::uint8_t> received;
  while (received.size() < sent.size() &&
         WaitForLine(line.master(), seconds(5)) == LineWait::kBytes) {
    const long n = line.Read(got, sizeof got);
    ASSERT_GE(n, 0);
    received.insert(received.end(), got, got + n);
  }
  EXPECT_EQ(received, sent);
}

// A sender stopped mid-frame flushes its output queue: the board learns of
// it, and can lose what the pseudo-terminal kept of the queue.
TEST(PtyLineTest, TellsOfASendersFlushAndLosesWhatWaits) {
  PtyLine line;
  ASSERT_FALSE(line.Open().has_value());
  const int fd = ::open(line.slave_name().c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  const std::vector<std::uint8_t> old(20000, 0xAA);
  ASSERT_GT(::write(fd, old.data(), old.size()), 4096);
  std::uint8_t got[64];
  ASSERT_EQ(line.Read(got, sizeof got), 64);  // the board had begun to read
  EXPECT_FALSE(line.TakeSenderFlush());
  ASSERT_EQ(::tcflush(fd, TCOFLUSH), 0);
  EXPECT_EQ(line.Read(got, sizeof got), 0);
  EXPECT_TRUE(line.TakeSenderFlush());
  EXPECT_FALSE(line.TakeSenderFlush()) << "once a flush";
  line.LoseWaitingBytes();

  std::vector<std::uint8_t> received;
  const auto read_all = [&] {
    while (WaitForLine(line.master(), std::chrono::milliseconds(200)) == LineWait::kBytes) {
      const long n = line.Read(got, sizeof got);
      ASSERT_GE(n, 0);
      received.insert(received.end(), got, got + n);
    }
  };
  read_all();
  EXPECT_EQ(received.size(), 0u) << "bytes of the flushed frame reached the board";
  const std::vector<std::uint8_t> next = Bytes({1, 0, 3, 13}, 256);
  ASSERT_EQ(::write(fd, next.data(), next.size()), static_cast<ssize_t>(next.size()));
  read_all();
  EXPECT_EQ(received, next);
  ::close(fd);
}

const std::string kSlave = "/dev/pts/424242";  // the board's line; MakeLink never opens it

struct LinkCase {
  const char* name;
  std::function<void(const std::filesystem::path& dir)> before;  // puts something at dir/"tty"
  bool made;
  std::string replaced;  // the left-over link's target
  bool refused;          // not made: whatever is there is no link to a pseudo-terminal
};

// What is at `path`, down to a link's target.
std::string WhatIsAt(const std::filesystem::path& path) {
  const auto status = std::filesystem::symlink_status(path);
  if (std::filesystem::is_symlink(status))
    return "link to " + std::filesystem::read_symlink(path).string();
  if (std::filesystem::is_directory(status)) return "folder";
  if (std::filesystem::is_regular_file(status)) return "file of " + test::ReadFile(path);
  return "nothing";
}

class MakeLinkTest : public testing::TestWithParam<LinkCase> {};

TEST_P(MakeLinkTest, ReplacesOnlyALeftOverLinkToAPty) {
  const LinkCase& c = GetParam();
  TempDir dir;
  const auto path = dir / "tty";
  c.before(dir.path());
  const std::string was = WhatIsAt(path);
  const LinkOutcome outcome = MakeLink(path.string(), kSlave);
  EXPECT_EQ(outcome.made, c.made);
  EXPECT_EQ(outcome.replaced, c.replaced);
  EXPECT_EQ(outcome.error.has_value(), !c.made) << Describe(outcome.error);
  if (c.refused) {
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.error->Describe(), path.string() + "：" + msg::kBoardNotPtyLink);
  }
  EXPECT_EQ(WhatIsAt(path), c.made ? "link to " + kSlave : was);
  for (const auto& name : Names(dir.path())) {
    EXPECT_TRUE(name == "tty" || name == "notes") << "left behind: " << name;
  }
}

void Nothing(const std::filesystem::path&) {}
void LinkTo(const std::filesystem::path& dir, const std::string& target) {
  std::filesystem::create_symlink(target, dir / "tty");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MakeLinkTest,
    testing::Values(
        LinkCase{"NothingThere", Nothing, true, "", false},
        LinkCase{"ALeftOverLink", [](const auto& dir) { LinkTo(dir, "/dev/pts/999999"); }, true,
                 "/dev/pts/999999", false},
        LinkCase{"AFile", [](const auto& dir) { test::WriteFile(dir / "tty", "keep me"); }, false,
                 "", true},
        LinkCase{"AFolder", [](const auto& dir) { std::filesystem::create_directory(dir / "tty"); },
                 false, "", true},
        LinkCase{"ALinkToAFile",
                 [](const auto& dir) {
                   test::WriteFile(dir / "notes", "keep me");
                   LinkTo(dir, (dir / "notes").string());
                 },
                 false, "", true},
        LinkCase{"ALinkOutsideThePtyFolder", [](const auto& dir) { LinkTo(dir, "/dev/pts-old/3"); },
                 false, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MakeLinkTest, SaysWhyItCouldNotMakeOne) {
  TempDir dir;
  const auto nowhere = dir / "no-folder" / "tty";
  const LinkOutcome outcome = MakeLink(nowhere.string(), kSlave);
  EXPECT_FALSE(outcome.made);
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_EQ(outcome.error->Describe(), test::Said(nowhere, msg::kCauseNoSuchFile, ENOENT));
}

// A link to a pseudo-terminal that is still there: taken over when no board
// serves it (a board's number now given to another terminal), refused while
// a board's line serves it, and taken over again once that line is gone.
TEST(MakeLinkTest, ReplacesALinkToALivePtyOnlyWhenNoBoardServesIt) {
  TempDir dir;
  const auto path = dir / "tty";
  test::Pty terminal;
  std::filesystem::create_symlink(terminal.slave_path(), path);
  LinkOutcome outcome = MakeLink(path.string(), kSlave);
  EXPECT_TRUE(outcome.made) << Describe(outcome.error);
  EXPECT_EQ(outcome.replaced, terminal.slave_path());

  std::string served;
  {
    PtyLine board;
    ASSERT_FALSE(board.Open().has_value());
    served = board.slave_name();
    std::filesystem::remove(path);
    std::filesystem::create_symlink(served, path);
    outcome = MakeLink(path.string(), kSlave);
    EXPECT_FALSE(outcome.made);
    EXPECT_TRUE(outcome.replaced.empty());
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.error->code, 0);
    EXPECT_EQ(outcome.error->Describe(), path.string() + "：" + msg::BoardLinkServed(served));
    EXPECT_EQ(WhatIsAt(path), "link to " + served);
    // Its own link, left over from before, is the board's to take.
    outcome = MakeLink(path.string(), served);
    EXPECT_TRUE(outcome.made) << Describe(outcome.error);
  }
  std::filesystem::remove(path);
  std::filesystem::create_symlink(served, path);
  outcome = MakeLink(path.string(), kSlave);
  EXPECT_TRUE(outcome.made) << Describe(outcome.error);
  EXPECT_EQ(WhatIsAt(path), "link to " + kSlave);
}

TEST(RemoveLinkTest, RemovesOnlyItsOwnLink) {
  TempDir dir;
  std::filesystem::create_symlink(kSlave, dir / "ours");
  std::filesystem::create_symlink("/dev/pts/7", dir / "taken-over");
  test::WriteFile(dir / "a-file", "keep me");
  for (const char* name : {"ours", "taken-over", "a-file"})
    RemoveLink((dir / name).string(), kSlave);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"a-file", "taken-over"}));
}

// --- korvane-board end to end ---

// A program running beside the test, with its output in a file; killed at the
// end of the test if it is still running, so that no test can hang on it.
class Background {
 public:
  Background(const std::vector<std::string>& argv, const std::filesystem::path& out,
             const std::filesystem::path& cwd = {}) {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
      const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
  }
  ~Background() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The exit status, or -1 when it has not ended within `seconds`.
  int Wait(int seconds = 20) {
    for (int i = 0; i < seconds * 100; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  void Signal(int signal) { ::kill(pid_, signal); }

 private:
  pid_t pid_ = -1;
};

bool WaitForLink(const std::filesystem::path& link) {
  for (int i = 0; i < 1000; ++i) {
    if (std::filesystem::is_symlink(link)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string Board() { return std::string(KORVANE_BIN_DIR) + "/korvane-board"; }

// The gap that ends a frame where a test need not wait for a board's own:
// well above a writer's hiccups, and far below a board's half second.
constexpr milliseconds kTestGap{150};
// The gap for a frame that korvane-send writes, pacing itself over seconds:
// a board's own, since on a loaded machine the sender can be held off the
// processor for longer than kTestGap in mid-frame.
constexpr milliseconds kSenderGap{500};

struct SendCase {
  const char* name;
  std::string text;  // GB2312 bytes
};

class BoardShowsTest : public testing::TestWithParam<SendCase> {};

TEST_P(BoardShowsTest, WhatKorvaneSendComposed) {
  const std::string& text = GetParam().text;
  TempDir dir;
  test::WriteFile(dir / "message.txt", text);
  Background board({Board(), "--link", (dir / "tty").string(), "--baud", "0", "--gap",
                    std::to_string(kSenderGap.count()), "--frames", "1", "--dump",
                    (dir / "dump").string(), "--png", (dir / "board.png").string()},
                   dir / "board.out");
  ASSERT_TRUE(WaitForLink(dir / "tty"));
  const auto sent = test::RunProgram(
      {std::string(KORVANE_BIN_DIR) + "/korvane-send", "--com1", (dir / "no-com1").string(),
       "--com2", (dir / "tty").string(), (dir / "message.txt").string()},
      KORVANE_BIN_DIR);
  ASSERT_EQ(sent.status, 0) << sent.err;
  ASSERT_EQ(board.Wait(), 0) << test::ReadFile(dir / "board.out");
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "tty"));

  auto font = std::make_unique<FontBuffer>();
  ASSERT_EQ(LoadFont(KORVANE_FONT_FILE, *font), FontLoad::kLoaded);
  auto image = std::make_unique<ImageBuffer>();
  const int n = static_cast<int>(text.size());
  ComposeImage(*font, text.c_str(), n, *image);
  const std::string dump = test::ReadFile(dir / "dump");
  const auto expected = test::ExpectedFrame(*image, n);
  ASSERT_EQ(std::vector<std::uint8_t>(dump.begin(), dump.end()), expected);

  const std::string out = test::ReadFile(dir / "board.out");
  EXPECT_NE(out.find("第1帧：完好，" + std::to_string(expected.size()) + "字节"), std::string::npos)
      << out;
  EXPECT_NE(out.find("文字" + std::to_string(n) + "字节"), std::string::npos) << out;

  // The board shows every block it got, the text's columns and the rest.
  const int columns = static_cast<int>((FrameSize(n) - 4) / BLOCK_BYTES * BLOCK_COLUMNS);
  ASSERT_GE(columns, ComposedColumns(text.c_str(), n));
  const ReceivedFrame frame = JudgeFrame(expected);
  ASSERT_EQ(frame.shown_columns(), columns);
  EXPECT_EQ(StripPixels(frame.image(), frame.image_bytes(), columns),
            StripPixels(image->data(), image->size(), columns));
  const LedRaster picture = ReadPng(dir / "board.png");
  const LedRaster composed =
      RenderLedRows(image->data(), FrameSize(n) - 4, columns, PICTURE_BLOCKS_PER_ROW, LedStyle{});
  EXPECT_EQ(picture.width, composed.width);
  EXPECT_EQ(picture.height, composed.height);
  EXPECT_TRUE(picture.rgba == composed.rgba);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BoardShowsTest,
    testing::Values(SendCase{"Empty", ""}, SendCase{"Latin", "Korvane"},
                    SendCase{"SixteenBytesBlankBlock", "0123456789abcdef"},
                    // "欢" astride the boundary of blocks 0 and 1.
                    SendCase{"CharacterAcrossBlocks", "fifteen bytes..\xBB\xB6"},
                    SendCase{"NineBlocksWrapThePicture", std::string(16 * 8 + 3, 'x')},
                    SendCase{"Sample",
                             test::ReadFile(std::string(KORVANE_SOURCE_DIR) + "/res/leddata.txt")}),
    [](const auto& info) { return std::string(info.param.name); });

// A line that came at 38400 baud with echo, as a terminal has it, goes back
// to that once korvane-send has sent its frame at 9600 raw and closed it.
TEST(BoardLineSettingsTest, KorvaneSendLeavesTheLineAsItCame) {
  TempDir dir;
  Background board({Board(), "--link", (dir / "tty").string(), "--baud", "0", "--gap",
                    std::to_string(kSenderGap.count()), "--frames", "1"},
                   dir / "board.out");
  ASSERT_TRUE(WaitForLink(dir / "tty"));
  const int line = ::open((dir / "tty").c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(line, 0);
  termios came{};
  ASSERT_EQ(::tcgetattr(line, &came), 0);
  came.c_lflag |= ECHO | ECHOE | ICANON | ISIG;
  came.c_iflag |= ICRNL | IXON;
  came.c_oflag |= OPOST | ONLCR;
  ASSERT_EQ(::cfsetspeed(&came, B38400), 0);
  ASSERT_EQ(::tcsetattr(line, TCSANOW, &came), 0);
  ASSERT_EQ(::tcgetattr(line, &came), 0);

  const auto sent = test::RunProgram(
      {std::string(KORVANE_BIN_DIR) + "/korvane-send", "--com1", (dir / "no-com1").string(),
       "--com2", (dir / "tty").string(), "--text", "Hi"},
      KORVANE_BIN_DIR);
  termios left{};
  const int got = ::tcgetattr(line, &left);
  ::close(line);
  ASSERT_EQ(sent.status, 0) << sent.err;
  ASSERT_EQ(board.Wait(), 0) << test::ReadFile(dir / "board.out");
  EXPECT_NE(test::ReadFile(dir / "board.out").find("第1帧：完好，260字节"), std::string::npos)
      << test::ReadFile(dir / "board.out");
  ASSERT_EQ(got, 0);
  EXPECT_EQ(::cfgetospeed(&left), B38400);
  EXPECT_EQ(::cfgetispeed(&left), B38400);
  EXPECT_EQ(left.c_lflag, came.c_lflag);
  EXPECT_EQ(left.c_iflag, came.c_iflag);
  EXPECT_EQ(left.c_oflag, came.c_oflag);
  EXPECT_EQ(left.c_cflag, came.c_cflag);
  EXPECT_NE(left.c_lflag & ECHO, 0U);
}

// korvane-send held still (SIGSTOP, as Ctrl+Z does) for 1.5 s in mid-frame on
// the board's pseudo-terminal, and let go: the board ended the frame in the
// pause, and korvane-send says that the line paused, not "ok!", and fails.
TEST(SuspendedSenderTest, SaysTheLinePausedWhereTheBoardSplitTheFrame) {
  TempDir dir;
  const std::string tty = (dir / "tty").string();
  Background board(
      {Board(), "--link", tty, "--baud", "0", "--gap", std::to_string(kSenderGap.count()),
       "--frames", "2", "--quiet", "--dump", (dir / "dump").string()},
      dir / "board.out");
  ASSERT_TRUE(WaitForLink(tty));
  test::ProgramOptions options;
  options.while_running = [&](int pid) {
    // Past the writer's lead: it paces itself to the line.
    for (int i = 0; i < 1000 && !(std::filesystem::exists(dir / "dump") &&
                                  std::filesystem::file_size(dir / "dump") >= 700);
         ++i) {
      std::this_thread::sleep_for(milliseconds(5));
    }
    ::kill(pid, SIGSTOP);
    std::this_thread::sleep_for(milliseconds(1500));
    ::kill(pid, SIGCONT);
  };
  const auto sent = test::RunProgram(
      {std::string(KORVANE_BIN_DIR) + "/korvane-send", "--com1", (dir / "no-com1").string(),
       "--com2", tty, "--quiet", "--text", std::string(16 * 7, 'A')},
      KORVANE_BIN_DIR, options);
  EXPECT_EQ(sent.status, 1) << sent.err;
  EXPECT_EQ(sent.out, "");
  EXPECT_NE(sent.err.find(msg::kLinePaused), std::string::npos) << sent.err;
  // Two frames where one was sent: the board ends after the second.
  EXPECT_EQ(board.Wait(), 0);
  const std::string out = test::ReadFile(dir / "board.out");
  EXPECT_EQ(out.find("第1帧：完好"), std::string::npos) << out;
  EXPECT_NE(out.find("第2帧"), std::string::npos) << out;
}

// korvane-board at full speed, drawing nothing but picturing into board.png,
// with its line open for the test to write frames to.
class BoardLineTest : public testing::Test {
 protected:
  void Start(int frames, int baud = 0) {
    board_ = std::make_unique<Background>(
        std::vector<std::string>{Board(), "--link", (dir_ / "tty").string(), "--baud",
                                 std::to_string(baud), "--gap", std::to_string(kTestGap.count()),
                                 "--frames", std::to_string(frames), "--quiet", "--png",
                                 (dir_ / "board.png").string()},
        dir_ / "board.out");
    ASSERT_TRUE(WaitForLink(dir_ / "tty"));
    line_ = ::open((dir_ / "tty").c_str(), O_WRONLY | O_NOCTTY);
    ASSERT_GE(line_, 0);
  }
  void Write(const std::vector<std::uint8_t>& bytes) { ASSERT_TRUE(WriteAll(line_, bytes)); }
  // Closes the line; the board's exit status, or -1 when it has not ended in time.
  int End(int seconds = 20) {
    ::close(std::exchange(line_, -1));
    return board_->Wait(seconds);
  }
  void TearDown() override {
    if (line_ >= 0) ::close(line_);
  }
  std::string Out() const { return test::ReadFile(dir_ / "board.out"); }

  TempDir dir_;
  std::unique_ptr<Background> board_;
  int line_ = -1;
};

TEST_F(BoardLineTest, ReportsDamagedAndPartialFramesWrittenStraightToTheLink) {
  ASSERT_NO_FATAL_FAILURE(Start(4));
  const std::vector<std::vector<std::uint8_t>> frames = {
      // Two frames with no pause between them.
      Joined(Bytes({1, 0, 3, 13}, 256), Bytes({1, 1, 4, 13}, 512)),
      // A text of 5000 bytes, 313 blocks whose count the header keeps as 57,
      // stopped after 100 blocks.
      Bytes({1, 56, 8, 13}, 100 * 256 + 17),
      Bytes({1, 2, 0, 13}, 100),  // stopped short of the header's count
      Bytes({'A', 'T', 13, 10}),  // not a frame at all
  };
  for (const auto& bytes : frames) {
    ASSERT_NO_FATAL_FAILURE(Write(bytes));
    // Well past the gap that ends a frame.
    std::this_thread::sleep_for(3 * kTestGap);
  }
  ASSERT_EQ(End(), 0);
  const std::string out = Out();
  EXPECT_NE(out.find("第1帧：损坏，776字节"), std::string::npos) << out;
  EXPECT_NE(out.find("第2帧：不完整，25621字节，100块"), std::string::npos) << out;
  EXPECT_NE(out.find("第3帧：不完整，104字节"), std::string::npos) << out;
  EXPECT_NE(out.find("第4帧：噪声，4字节"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "board.png")) << "only a good frame is pictured";
}

// At 9600 baud the board reads a frame for seconds after the sender wrote
// it. A sender that stops it flushes, and keeps quiet before its next frame;
// one that opens the port flushes too, and may write at once.
TEST_F(BoardLineTest, ASendersFlushEndsTheFrameUnderWayAndNoOther) {
  ASSERT_NO_FATAL_FAILURE(Start(3, 9600));
  ::fcntl(line_, F_SETFL, ::fcntl(line_, F_GETFL) | O_NONBLOCK);
  const std::vector<std::uint8_t> long_frame = Bytes({1, 79, 8, 13}, 80 * 256);
  ASSERT_GT(::write(line_, long_frame.data(), long_frame.size()), 4096);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(::tcflush(line_, TCOFLUSH), 0);
  std::this_thread::sleep_for(kTestGap + milliseconds(100));
  ::fcntl(line_, F_SETFL, ::fcntl(line_, F_GETFL) & ~O_NONBLOCK);
  const std::vector<std::uint8_t> frame = Bytes({1, 0, 3, 13}, 256);
  ASSERT_NO_FATAL_FAILURE(Write(frame));
  // Its end, and the gap after it.
  std::this_thread::sleep_for(milliseconds(300) + 2 * kTestGap);
  ASSERT_EQ(::tcflush(line_, TCOFLUSH), 0);
  ASSERT_NO_FATAL_FAILURE(Write(frame));
  ASSERT_EQ(End(30), 0);
  const std::string out = Out();
  EXPECT_NE(out.find("第1帧：不完整"), std::string::npos) << out;
  EXPECT_NE(out.find("第2帧：完好，260字节"), std::string::npos) << out;
  EXPECT_NE(out.find("第3帧：完好，260字节"), std::string::npos) << out;
}

TEST_F(BoardLineTest, ReadsOnWhileItPicturesALongFrame) {
  ASSERT_NO_FATAL_FAILURE(Start(3));
  // A frame of 2048 blocks takes seconds to picture. While it is pictured,
  // two short frames, each past the gap after the one before.
  ASSERT_NO_FATAL_FAILURE(Write(Joined(Bytes({1, 255, 0, 13}), PatternedImage(2048))));
  std::this_thread::sleep_for(2 * kTestGap);
  ASSERT_NO_FATAL_FAILURE(Write(Bytes({1, 0, 0, 13}, 256)));
  std::this_thread::sleep_for(2 * kTestGap);
  const auto last = PatternedImage(2);
  ASSERT_NO_FATAL_FAILURE(Write(Joined(Bytes({1, 1, 0, 13}), last)));
  ASSERT_EQ(End(60), 0);
  const std::string out = Out();
  EXPECT_NE(out.find("第1帧：完好，524292字节"), std::string::npos) << out;
  EXPECT_NE(out.find("第2帧：完好，260字节"), std::string::npos) << out;
  EXPECT_NE(out.find("第3帧：完好，516字节"), std::string::npos) << out;
  // It waited for the last good frame's picture before it ended.
  EXPECT_TRUE(ReadPng(dir_ / "board.png") == RenderLedRows(last.data(), last.size(), Columns(2),
                                                           PICTURE_BLOCKS_PER_ROW, LedStyle{}));
  EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"board.out", "board.png"}));
}

// Two korvane-send one after the other on korvane-board at the board's own
// gap: the first's frame is far more than the pseudo-terminal holds (301
// blocks, 20 s at 38400 baud), so that it is still being written.
class TwoSendersTest : public testing::Test {
 protected:
  void StartBoard(int frames) {
    board_ = std::make_unique<Background>(
        std::vector<std::string>{Board(), "--link", Tty(), "--baud", "38400", "--frames",
                                 std::to_string(frames), "--quiet", "--dump",
                                 (dir_ / "dump").string()},
        dir_ / "board.out");
    ASSERT_TRUE(WaitForLink(Tty()));
  }
  std::string Tty() const { return (dir_ / "tty").string(); }
  std::vector<std::string> Send(const std::string& text) const {
    return {std::string(KORVANE_BIN_DIR) + "/korvane-send",
            "--com1",
            (dir_ / "no-com1").string(),
            "--com2",
            Tty(),
            "--quiet",
            "--text",
            text};
  }
  static std::string LongText() { return std::string(4800, 'A'); }
  // Once the board has the first frame's first bytes.
  void WaitForTheFrame() const {
    for (int i = 0; i < 1000 && !(std::filesystem::exists(dir_ / "dump") &&
                                  std::filesystem::file_size(dir_ / "dump") > 0);
         ++i) {
      std::this_thread::sleep_for(milliseconds(5));
    }
  }
  std::string BoardOut() const { return test::ReadFile(dir_ / "board.out"); }

  TempDir dir_;
  std::unique_ptr<Background> board_;
};

// Stopped or killed in mid-frame, and a second sender started as soon as the
// first has ended: the second's frame reaches the board whole and apart, as
// the port's record shows the first frame cut, or still going out for one
// killed, and the second keeps the line quiet for the board's gap first.
TEST_F(TwoSendersTest, AFrameAfterAStoppedOrKilledSenderIsGood) {
  struct Case {
    int signal;
    int status;  // the first's; -1: killed, it ends with none
  };
  const Case cases[] = {{SIGTERM, 143}, {SIGINT, 130}, {SIGKILL, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    std::filesystem::remove(dir_ / "dump");
    ASSERT_NO_FATAL_FAILURE(StartBoard(2));
    test::ProgramOptions options;
    options.while_running = [&](int pid) {
      WaitForTheFrame();
      ::kill(pid, c.signal);
    };
    const auto first = test::RunProgram(Send(LongText()), KORVANE_BIN_DIR, options);
    EXPECT_EQ(first.status, c.status) << first.err;
    const auto second = test::RunProgram(Send("Hi"), KORVANE_BIN_DIR);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, "ok!\n");
    EXPECT_EQ(board_->Wait(), 0);
    const std::string out = BoardOut();
    EXPECT_NE(out.find("第1帧：不完整"), std::string::npos) << out;
    EXPECT_NE(out.find("第2帧：完好，260字节"), std::string::npos) << out;
  }
}

// A second sender right after one whose frame went out whole: the port's
// record shows that frame ended only just now, so the second still keeps the
// line quiet for the board's gap, and the board tells the two frames apart.
// Once the gap has passed, the record asks for no quiet at all.
TEST_F(TwoSendersTest, AFrameRightAfterAWholeOneIsApartAndLongAfterItNeedsNoQuiet) {
  ASSERT_NO_FATAL_FAILURE(StartBoard(2));
  const auto first = test::RunProgram(Send("Hi"), KORVANE_BIN_DIR);
  EXPECT_EQ(first.status, 0) << first.err;
  const auto second = test::RunProgram(Send("Ho"), KORVANE_BIN_DIR);
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(board_->Wait(), 0);
  const std::string out = BoardOut();
  EXPECT_NE(out.find("第1帧：完好，260字节"), std::string::npos) << out;
  EXPECT_NE(out.find("第2帧：完好，260字节"), std::string::npos) << out;

  const auto record = ReadFrameRecord(Tty());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->mark, FrameMark::kEnded);
  EXPECT_GT(QuietNeeded(record, record->at, FRAME_GAP), milliseconds(0));
  while (BootClockNow() < record->at + FRAME_GAP) std::this_thread::sleep_for(milliseconds(10));
  EXPECT_EQ(QuietNeeded(record, BootClockNow(), FRAME_GAP), milliseconds(0));
}

// A pseudo-terminal tells nothing of what it holds, and takes a short frame
// at once: the frame is out, and the console says "ok!", only once the line
// has had the time to carry it since its first byte, whether the board reads
// at the line rate or as fast as the bytes come.
TEST(BoardTest, OnAPseudoTerminalAFrameIsOutNoEarlierThanItsTimeOnTheLine) {
  auto image = std::make_unique<ImageBuffer>();
  const std::vector<std::uint8_t> frame = FrameBytes(*image, 20);  // 516 bytes, 538 ms
  const std::chrono::duration<double> line_time(static_cast<double>(frame.size()) /
                                                LINE_BYTES_PER_SECOND);
  for (const char* baud : {"9600", "0"}) {
    SCOPED_TRACE(baud);
    TempDir dir;
    Background board({Board(), "--link", (dir / "tty").string(), "--baud", baud, "--gap",
                      std::to_string(kTestGap.count()), "--frames", "1", "--quiet"},
                     dir / "board.out");
    ASSERT_TRUE(WaitForLink(dir / "tty"));
    {
      const auto line = MakeSerialLine();
      ASSERT_FALSE(line->Open((dir / "tty").string()));
      ASSERT_FALSE(line->ReadSettings());
      ASSERT_FALSE(line->WriteSettings());
      EXPECT_FALSE(line->TellsQueue());
      const auto start = std::chrono::steady_clock::now();
      const FrameOutcome outcome = WriteFrame(*line, frame);
      EXPECT_GE(std::chrono::steady_clock::now() - start, line_time);
      EXPECT_EQ(outcome.result, FrameResult::kComplete);
      EXPECT_EQ(outcome.progress.on_line, frame.size());
    }
    ASSERT_EQ(board.Wait(), 0);
    const std::string out = test::ReadFile(dir / "board.out");
    EXPECT_NE(out.find("第1帧：完好，516字节，2块"), std::string::npos) << out;
  }
}

using MakeFiles = std::function<void(const std::filesystem::path& dir)>;

struct RefusalCase {
  const char* name;
  MakeFiles before;  // puts files in `dir` beside the file "old"
  // After --frames 1, apart by spaces, with `dir` the board's current folder;
  // a leading "@/" stands for `dir`'s own path.
  std::string arguments;
  int status;
  std::string message;  // part of it
};

class BoardRefusesTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(BoardRefusesTest, BeforeItWritesAnything) {
  const RefusalCase& c = GetParam();
  TempDir files;
  const std::filesystem::path& dir = files.path();
  test::WriteFile(dir / "old", "keep me");
  c.before(dir);
  std::vector<std::string> argv = {Board(), "--frames", "1"};
  std::istringstream arguments(c.arguments);
  for (std::string argument; arguments >> argument;) {
    argv.push_back(argument.starts_with("@/") ? (dir / argument.substr(2)).string() : argument);
  }
  const std::vector<std::string> before = Names(dir);
  TempDir elsewhere;
  Background board(argv, elsewhere / "board.out", dir);
  EXPECT_EQ(board.Wait(10), c.status);
  const std::string out = test::ReadFile(elsewhere / "board.out");
  EXPECT_NE(out.find(c.message), std::string::npos) << out;
  EXPECT_EQ(Names(dir), before) << "nothing made, nothing removed";
  EXPECT_EQ(test::ReadFile(dir / "old"), "keep me");
}

void Fifo(const std::filesystem::path& dir) {
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
}
void Folder(const std::filesystem::path& dir) { std::filesystem::create_directory(dir / "folder"); }
MakeFiles SymlinkTo(const std::string& target, const std::string& name) {
  return [=](const auto& dir) { std::filesystem::create_symlink(target, dir / name); };
}
void HardLinkToOld(const std::filesystem::path& dir) {
  std::filesystem::create_hard_link(dir / "old", dir / "also-old");
}

const char kSameFile[] = "”是同一个文件\n用法：korvane-board [";

INSTANTIATE_TEST_SUITE_P(
    Options, BoardRefusesTest,
    testing::Values(RefusalCase{"DumpToAFifo", Fifo, "--link tty --dump fifo", 2,
                                "korvane-board：--dump fifo：是FIFO，不是普通文件\n"},
                    RefusalCase{"NoGap", Nothing, "--link tty --gap 0", 2,
                                "选项 --gap 的值“0”不是1到60000之间的整数"},
                    RefusalCase{"DumpToAFolder", Folder, "--link tty --dump folder", 2,
                                "korvane-board：--dump folder：是文件夹，不是普通文件\n"},
                    RefusalCase{"DumpToAMissingFolder", Nothing, "--link tty --dump no-folder/dump",
                                1,
                                "korvane-board：不能写入no-folder/dump："
                                "找不到文件或设备（No such file or directory）\n"},
                    RefusalCase{"PictureToAFolder", Folder, "--link tty --png folder", 2,
                                "korvane-board：--png folder：是文件夹，不是普通文件\n"},
                    RefusalCase{"PictureInAMissingFolder", Nothing,
                                "--link tty --png no-folder/board.png", 1,
                                "korvane-board：不能写入no-folder/board.png："
                                "找不到文件或设备（No such file or directory）\n"},
                    RefusalCase{"PictureInAFile", Nothing, "--link tty --png old/board.png", 1,
                                "korvane-board：不能写入old/board.png："
                                "路径中有一项不是文件夹（Not a directory）\n"},
                    RefusalCase{"LinkInAMissingFolder", Nothing, "--link no-folder/tty", 1,
                                "korvane-board：不能建立链接no-folder/tty："
                                "找不到文件或设备（No such file or directory）\n"},
                    RefusalCase{"PictureAndDumpByRelativeAndAbsoluteName", Nothing,
                                "--link tty --png old --dump @/old", 2, kSameFile},
                    RefusalCase{"LinkAndDumpNotMadeYet", Nothing, "--link x --dump ./x", 2,
                                "korvane-board：--link “x”和 --dump “./x”是同一个文件\n"},
                    RefusalCase{"LinkAndPictureThroughAFolder", Folder,
                                "--link tty --png folder/../tty", 2, kSameFile},
                    RefusalCase{"DumpThroughALinkToThePicture", SymlinkTo("old", "to-old"),
                                "--link tty --png old --dump to-old", 2, kSameFile},
                    RefusalCase{"DumpThroughALinkToNothingAtTheLink", SymlinkTo("tty", "to-tty"),
                                "--link tty --dump to-tty", 2, kSameFile},
                    RefusalCase{"PictureAndDumpHardLinked", HardLinkToOld,
                                "--link tty --png old --dump also-old", 2, kSameFile}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoardTest, RemovesItsLinkWhenStopped) {
  TempDir dir;
  for (int signal : {SIGTERM, SIGINT}) {
    Background board({Board(), "--link", (dir / "tty").string(), "--quiet"}, dir / "board.out");
    ASSERT_TRUE(WaitForLink(dir / "tty"));
    board.Signal(signal);
    EXPECT_EQ(board.Wait(), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "tty")) << signal;
  }
}

TEST(BoardTest, NeverReplacesAFileThatIsNotALinkToAPty) {
  TempDir dir;
  test::WriteFile(dir / "notes", "keep me");
  std::filesystem::create_symlink(dir / "notes", dir / "link-to-notes");
  for (const char* name : {"notes", "link-to-notes"}) {
    const auto run =
        test::RunProgram({Board(), "--link", (dir / name).string(), "--frames", "1"}, dir.path());
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_NE(run.err.find("korvane-board：" + (dir / name).string() +
                           "：已经存在，且不是指向伪终端的链接，没有替换它"
                           "（请用 --link 选项另给一个路径）\n"),
              std::string::npos)
        << run.err;
  }
  EXPECT_EQ(test::ReadFile(dir / "notes"), "keep me");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link-to-notes"));
}

TEST(BoardTest, TakesOverALeftOverLinkToAPty) {
  TempDir dir;
  std::filesystem::create_symlink("/dev/pts/999999", dir / "tty");
  Background board({Board(), "--link", (dir / "tty").string(), "--quiet"}, dir / "board.out");
  for (int i = 0; i < 1000 && std::filesystem::read_symlink(dir / "tty") == "/dev/pts/999999";
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_NE(std::filesystem::read_symlink(dir / "tty"), "/dev/pts/999999");
  board.Signal(SIGTERM);
  EXPECT_EQ(board.Wait(), 0);
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "tty"));
  const std::string out = test::ReadFile(dir / "board.out");
  EXPECT_NE(out.find("korvane-board：已替换旧链接" + (dir / "tty").string() +
                     "（原来指向/dev/pts/999999）\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("korvane-board：显示屏在" + (dir / "tty").string() + "（/dev/pts/"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("）上，9600波特；请用 --com2 " + (dir / "tty").string() + " 启动控制台\n"),
            std::string::npos)
      << out;
}

// A second board started on the first one's link while the first runs: it
// is refused before it touches the link, and the first goes on receiving.
TEST(BoardTest, NeverTakesOverTheLinkOfARunningBoard) {
  TempDir dir;
  const std::string tty = (dir / "tty").string();
  Background first({Board(), "--link", tty, "--baud", "0", "--gap",
                    std::to_string(kSenderGap.count()), "--frames", "1", "--quiet"},
                   dir / "board.out");
  ASSERT_TRUE(WaitForLink(tty));
  const std::string served = std::filesystem::read_symlink(tty).string();

  const auto second = test::RunProgram({Board(), "--link", tty, "--frames", "1"}, dir.path());
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "korvane-board：" + tty + "：" + msg::BoardLinkServed(served) +
                            "，没有替换它（请用 --link 选项另给一个路径）\n");
  EXPECT_EQ(std::filesystem::read_symlink(tty), served);

  const auto sent =
      test::RunProgram({std::string(KORVANE_BIN_DIR) + "/korvane-send", "--com1",
                        (dir / "no-com1").string(), "--com2", tty, "--quiet", "--text", "Hi"},
                       KORVANE_BIN_DIR);
  EXPECT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(first.Wait(), 0);
  const std::string out = test::ReadFile(dir / "board.out");
  EXPECT_NE(out.find("第1帧：完好，260字节"), std::string::npos) << out;
}

}  // namespace
}  // namespace korvane
