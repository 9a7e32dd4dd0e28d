// The virtual board: decoding received bytes into frames, the strip's pixels
// and LED dots, and korvane-board end to end on a real pseudo-terminal with
// korvane-send and the real font.
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "link/board_frame.h"
#include "link/frame_receiver.h"
#include "render/board_image.h"
#include "render/strip.h"
#include "tests/support/test_support.h"

namespace korvane {
namespace {

using test::TempDir;

std::vector<std::uint8_t> Bytes(std::initializer_list<int> head, std::size_t zeros = 0) {
  std::vector<std::uint8_t> bytes;
  for (int b : head) bytes.push_back(static_cast<std::uint8_t>(b));
  bytes.resize(bytes.size() + zeros, 0);
  return bytes;
}

struct JudgeCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  FrameStatus status;
  std::size_t blocks;
  int text_bytes;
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
  EXPECT_FALSE(receiver.EndOfLine().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Frames, JudgeFrameTest,
    testing::Values(
        JudgeCase{"EmptyText", Bytes({1, 0, 0, 13}, 256), FrameStatus::kGood, 1, 0},
        JudgeCase{"TwentyBytes", Bytes({1, 1, 4, 13}, 512), FrameStatus::kGood, 2, 20},
        // 4096 bytes: 257 blocks, whose count the header keeps as 0.
        JudgeCase{"BlockCountWrapped", Bytes({1, 0, 0, 13}, 257 * 256), FrameStatus::kGood, 257,
                  4096},
        JudgeCase{"HeaderCutShort", Bytes({1, 2}), FrameStatus::kPartial, 0, -1},
        JudgeCase{"DataCutShort", Bytes({1, 1, 4, 13}, 300), FrameStatus::kPartial, 1, -1},
        JudgeCase{"HeaderOnly", Bytes({1, 0, 0, 13}), FrameStatus::kPartial, 0, -1},
        JudgeCase{"NotWholeBlocks", Bytes({1, 0, 0, 13}, 300), FrameStatus::kDamaged, 1, -1},
        JudgeCase{"MoreBlocksThanHeader", Bytes({1, 0, 0, 13}, 512), FrameStatus::kDamaged, 2, -1},
        JudgeCase{"NoHeader", Bytes({'h', 'e', 'l', 'l', 'o'}), FrameStatus::kNoise, 0, -1},
        JudgeCase{"RestOf16", Bytes({1, 0, 16, 13}, 256), FrameStatus::kNoise, 0, -1},
        JudgeCase{"NoCarriageReturn", Bytes({1, 0, 0, 10}, 256), FrameStatus::kNoise, 0, -1}),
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
  image[0] = 0x80;                     // column 0, row 0: pixel (0, 0)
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

// A program running beside the test, with its output in a file; killed at the
// end of the test if it is still running, so that no test can hang on it.
class Background {
 public:
  Background(const std::vector<std::string>& argv, const std::filesystem::path& out) {
    pid_ = ::fork();
    if (pid_ == 0) {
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

std::string Board() { return std::string(KORVANE_BIN_DIR) + "/korvane-board"; }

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

struct SendCase {
  const char* name;
  std::string text;  // GB2312 bytes
};

class BoardShowsTest : public testing::TestWithParam<SendCase> {};

TEST_P(BoardShowsTest, WhatKorvaneSendComposed) {
  const std::string& text = GetParam().text;
  TempDir dir;
  test::WriteFile(dir / "message.txt", text);
  Background board({Board(), "--link", (dir / "tty").string(), "--baud", "0", "--frames", "1",
                    "--dump", (dir / "dump").string(), "--png", (dir / "board.png").string()},
                   dir / "board.out");
  ASSERT_TRUE(WaitForLink(dir / "tty"));
  const auto sent = test::RunProgram({std::string(KORVANE_BIN_DIR) + "/korvane-send", "--com1",
                                      (dir / "no-com1").string(), "--com2", (dir / "tty").string(),
                                      (dir / "message.txt").string()},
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
  EXPECT_NE(out.find("frame 1: good, " + std::to_string(expected.size()) + " bytes"),
            std::string::npos) << out;
  EXPECT_NE(out.find("text of " + std::to_string(n) + " bytes"), std::string::npos) << out;

  // The board shows every block it got, the text's columns and the rest.
  const int columns = static_cast<int>((FrameSize(n) - 4) / BLOCK_BYTES * BLOCK_COLUMNS);
  ASSERT_GE(columns, ComposedColumns(text.c_str(), n));
  const ReceivedFrame frame = JudgeFrame(expected);
  ASSERT_EQ(frame.shown_columns(), columns);
  EXPECT_EQ(StripPixels(frame.image(), frame.image_bytes(), columns),
            StripPixels(image->data(), image->size(), columns));
  const LedRaster picture = ReadPng(dir / "board.png");
  const LedRaster composed = RenderLedRows(image->data(), FrameSize(n) - 4, columns,
                                           PICTURE_BLOCKS_PER_ROW, LedStyle{});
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
                    SendCase{"Sample", test::ReadFile(std::string(KORVANE_SOURCE_DIR) +
                                                      "/res/leddata.txt")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoardTest, ReportsDamagedAndPartialFramesWrittenStraightToTheLink) {
  TempDir dir;
  Background board({Board(), "--link", (dir / "tty").string(), "--baud", "0", "--frames", "3",
                    "--quiet", "--png", (dir / "board.png").string()},
                   dir / "board.out");
  ASSERT_TRUE(WaitForLink(dir / "tty"));
  const int fd = ::open((dir / "tty").c_str(), O_WRONLY | O_NOCTTY);
  ASSERT_GE(fd, 0);
  const std::vector<std::vector<std::uint8_t>> frames = {
      Bytes({1, 0, 3, 13}, 300),  // wrong length
      Bytes({1, 2, 0, 13}, 100),  // the sender stopped
      Bytes({'A', 'T', 13, 10}),  // not a frame at all
  };
  for (const auto& bytes : frames) {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // Well past the gap that ends a frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * FRAME_IDLE_GAP_MS));
  }
  ::close(fd);
  ASSERT_EQ(board.Wait(), 0);
  const std::string out = test::ReadFile(dir / "board.out");
  EXPECT_NE(out.find("frame 1: damaged, 304 bytes"), std::string::npos) << out;
  EXPECT_NE(out.find("frame 2: partial, 104 bytes"), std::string::npos) << out;
  EXPECT_NE(out.find("frame 3: noise, 4 bytes"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(dir / "board.png")) << "only a good frame is pictured";
}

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
    const auto run = test::RunProgram({Board(), "--link", (dir / name).string(), "--frames", "1"},
                                      dir.path());
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_NE(run.err.find("not replacing it"), std::string::npos) << run.err;
  }
  EXPECT_EQ(test::ReadFile(dir / "notes"), "keep me");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link-to-notes"));
}

TEST(BoardTest, TakesOverALeftOverLinkToAPty) {
  TempDir dir;
  std::filesystem::create_symlink("/dev/pts/999999", dir / "tty");
  Background board({Board(), "--link", (dir / "tty").string(), "--quiet"}, dir / "board.out");
  for (int i = 0; i < 1000 && std::filesystem::read_symlink(dir / "tty") == "/dev/pts/999999"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_NE(std::filesystem::read_symlink(dir / "tty"), "/dev/pts/999999");
  board.Signal(SIGTERM);
  EXPECT_EQ(board.Wait(), 0);
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "tty"));
}

}  // namespace
}  // namespace korvane
