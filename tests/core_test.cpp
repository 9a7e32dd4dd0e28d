// The console's start-up and commands, on an in-memory serial line that can
// fail where a test says, and end to end on real pseudo-terminals.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "console_support.h"
#include "core/korvane_dlg.h"
#include "core/preview.h"
#include "link/board_frame.h"
#include "link/board_link.h"
#include "link/port_problem.h"
#include "store/port_settings.h"
#include "test_support.h"
#include "text/gb2312.h"
#include "text/messages.h"

namespace korvane {
namespace {

using Shown = test::RecordingSurface::Shown;

// A console in a temporary folder, with the synthetic font as hg16d.dat.
class ConsoleTest : public ::testing::Test {
 protected:
  ConsoleTest() {
    const auto font = test::SyntheticFont();
    test::WriteFile(dir_ / "hg16d.dat", std::string(font->begin(), font->end()));
    files_.font = dir_ / "hg16d.dat";
    files_.installed_font.clear();
    files_.message = dir_ / "leddata.txt";
    files_.settings = dir_ / "korvane.ini";
  }

  std::string Missing(const std::string& name) const { return dir_ / name; }

  // On the in-memory line, whose COM1 and COM2 open as `wiring_` says; the
  // window's console unless `port_choice` says otherwise.
  void Start(const char* port_choice = nullptr) {
    console_.reset();
    wiring_->open.clear();
    wiring_->written.clear();
    console_ = std::make_unique<CKorvaneDlg>(surface_, PortNames{"COM1", "COM2"}, files_,
                                             test::MemoryLinks(wiring_));
    console_->SetLineTimes(times_);
    if (port_choice != nullptr) console_->SetPortChoice(port_choice);
    console_->StartUp();
  }

  // On the system's serial line.
  void StartOnDevices(const std::string& com1, const std::string& com2) {
    console_.reset();
    console_ = std::make_unique<CKorvaneDlg>(surface_, PortNames{com1, com2}, files_);
    console_->SetLineTimes(times_);
    console_->StartUp();
  }

  // Send, to its end.
  SendOutcome Send() {
    const SendOutcome outcome = console_->OnSend();
    return outcome == SendOutcome::kStarted ? console_->FinishSend() : outcome;
  }

  // Send, to its end or until `within` has passed; then it is stopped, and
  // the test fails.
  SendOutcome SendWithin(std::chrono::seconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    SendOutcome outcome = console_->OnSend();
    while (outcome == SendOutcome::kStarted) {
      if (std::chrono::steady_clock::now() >= deadline) {
        ADD_FAILURE() << "the Send did not end within " << within.count() << " s";
        console_->OnStop();
      }
      if (const auto ended = console_->PollSend()) outcome = *ended;
      std::this_thread::sleep_for(WRITER_WAIT);
    }
    return outcome;
  }

  // hg16d.dat cut to its first `bytes` bytes.
  void ShortenFont(std::size_t bytes) {
    test::WriteFile(files_.font, std::string(font_->begin(), font_->begin() + bytes));
  }

#ifndef _WIN32
  // Sends `text` (as typed) and returns what arrived at `pty`.
  std::vector<std::uint8_t> SendAndRead(test::Pty& pty, const std::string& text) {
    surface_.edit_text = text;
    std::vector<std::uint8_t> received;
    std::thread reader([&] { received = pty.Read(SIZE_MAX, 300); });
    Send();
    reader.join();
    return received;
  }
#endif

  // The frame for the GB2312 `bytes` over a blank image.
  std::vector<std::uint8_t> Expected(const std::string& bytes) {
    const std::string buffer = bytes + '\0';
    auto image = std::make_unique<ImageBuffer>();
    ComposeImage(*font_, buffer.data(), static_cast<int>(bytes.size()), *image);
    return test::ExpectedFrame(*image, static_cast<int>(bytes.size()));
  }

  test::TempDir dir_;
  ConsoleFiles files_;
  // Short, so that a stall or a held-up line ends a Send at once; no quiet
  // but where a test looks at it; the test's readers are no boards to pace for.
  LineTimes times_{std::chrono::milliseconds(200), std::chrono::milliseconds(200),
                   std::chrono::milliseconds(0), false};
  std::unique_ptr<FontBuffer> font_ = test::SyntheticFont();
  test::RecordingSurface surface_;
  std::shared_ptr<test::MemoryWiring> wiring_ = std::make_shared<test::MemoryWiring>();
  std::unique_ptr<CKorvaneDlg> console_;
};

TEST_F(ConsoleTest, StartUpOutcomes) {
  struct Case {
    const char* name;
    std::set<std::string> devices;
    std::set<std::string> read_fails, write_fails;
    bool font;
    int port;
    bool configured;
    std::vector<Shown::Kind> kinds;
    std::vector<std::string> starts;
  };
  const std::vector<Case> cases = {
      {"both ports", {"COM1", "COM2"}, {}, {}, true, PORT_COM2, true, {}, {}},
      {"COM1 only", {"COM1"}, {}, {}, true, PORT_COM1, true, {}, {}},
      {"neither port",
       {},
       {},
       {},
       true,
       PORT_NONE,
       false,
       {Shown::kConsole},
       {msg::kNeitherPortOpens}},
      {"settings unreadable",
       {"COM2"},
       {"COM2"},
       {},
       true,
       PORT_COM2,
       false,
       {Shown::kConsole},
       {msg::kReadSettingsFault}},
      {"settings unwritable",
       {"COM2"},
       {},
       {"COM2"},
       true,
       PORT_COM2,
       false,
       {Shown::kConsole},
       {msg::kWriteSettingsFault}},
      {"font missing",
       {"COM2"},
       {},
       {},
       false,
       PORT_COM2,
       true,
       {Shown::kApp},
       {msg::kFontNotFound}},
      // The font is tried even without a port, so both messages show.
      {"nothing at all",
       {},
       {},
       {},
       false,
       PORT_NONE,
       false,
       {Shown::kConsole, Shown::kApp},
       {msg::kNeitherPortOpens, msg::kFontNotFound}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    surface_ = {};
    wiring_->devices = c.devices;
    wiring_->read_settings_fails = c.read_fails;
    wiring_->write_settings_fails = c.write_fails;
    files_.font = c.font ? (dir_ / "hg16d.dat").string() : Missing("no-font.dat");
    Start();
    EXPECT_EQ(console_->Port(), c.port);
    EXPECT_EQ(console_->PortOpen(), c.port != PORT_NONE);
    EXPECT_EQ(console_->PortConfigured(), c.configured);
    EXPECT_EQ(wiring_->configured, c.configured);
    EXPECT_EQ(console_->FontLoaded(), c.font);
    ASSERT_EQ(surface_.shown.size(), c.kinds.size());
    for (std::size_t i = 0; i < c.kinds.size(); ++i) {
      EXPECT_EQ(surface_.shown[i].kind, c.kinds[i]);
      EXPECT_TRUE(surface_.shown[i].text.starts_with(c.starts[i])) << surface_.shown[i].text;
    }
  }
}

// A window is made while the font is read: the port's message comes before
// StartUpReadingFont returns, the font's once the window opens, before the
// saved message's.
TEST_F(ConsoleTest, TheWindowsStartUpTellsOfTheFontAfterThePortAndBeforeTheMessage) {
  struct Case {
    const char* name;
    std::set<std::string> devices;
    bool font, message;
    std::vector<std::string> at_start_up, at_open;
  };
  const std::vector<Case> cases = {
      {"all there", {"COM2"}, true, true, {}, {}},
      {"no font", {"COM2"}, false, true, {}, {msg::kFontNotFound}},
      {"no port", {}, true, true, {msg::kNeitherPortOpens}, {}},
      {"nothing at all",
       {},
       false,
       false,
       {msg::kNeitherPortOpens},
       {msg::kFontNotFound, msg::kMessageNotFound}},
  };
  const std::string font_file = files_.font;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    surface_ = {};
    wiring_->devices = c.devices;
    files_.font = c.font ? font_file : Missing("no-font.dat");
    std::filesystem::remove(files_.message);
    if (c.message) test::WriteFile(files_.message, "abc");
    console_ = std::make_unique<CKorvaneDlg>(surface_, PortNames{"COM1", "COM2"}, files_,
                                             test::MemoryLinks(wiring_));
    console_->StartUpReadingFont();
    std::vector<std::string> expected = c.at_start_up;
    const auto check = [&] {
      ASSERT_EQ(surface_.shown.size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(surface_.shown[i].text.starts_with(expected[i])) << surface_.shown[i].text;
      }
    };
    check();
    EXPECT_EQ(console_->Font().loaded, c.font ? font_->loaded : 0);  // waits, tells nothing
    check();
    console_->OnInitDialog();
    expected.insert(expected.end(), c.at_open.begin(), c.at_open.end());
    check();
    EXPECT_EQ(console_->FontLoaded(), c.font);
    EXPECT_EQ(std::string(console_->Text()), c.message ? "abc" : "");
  }
}

// A script's Send after the window's start-up tells of the font first, and
// then sends with it.
TEST_F(ConsoleTest, ASendAfterTheWindowsStartUpWaitsForTheFont) {
  wiring_->devices = {"COM2"};
  console_ = std::make_unique<CKorvaneDlg>(surface_, PortNames{"COM1", "COM2"}, files_,
                                           test::MemoryLinks(wiring_));
  console_->SetLineTimes(times_);
  console_->StartUpReadingFont();
  ASSERT_EQ(console_->SendMessageBytes("AB"), SendOutcome::kStarted);
  EXPECT_EQ(console_->FinishSend(), SendOutcome::kSent);
  EXPECT_TRUE(console_->FontLoaded());
  EXPECT_EQ(wiring_->written, Expected("AB"));
}

TEST_F(ConsoleTest, EveryPortMessageSaysWhy) {
  // How to choose a port, then both devices, each with our words and the system's.
  for (const char* how : {msg::kChoosePortInWindow, msg::kChoosePortOnCommandLine}) {
    surface_ = {};
    Start(how == msg::kChoosePortInWindow ? nullptr : how);
    ASSERT_EQ(surface_.shown.size(), 1u);
    EXPECT_EQ(surface_.shown[0].text, std::string(msg::kNeitherPortOpens) + "\n" + how +
                                          "\nCOM1：输入输出错误（memory line refused）"
                                          "\nCOM2：输入输出错误（memory line refused）");
  }

  wiring_->devices = {"COM2"};
  wiring_->write_settings_fails = {"COM2"};
  surface_ = {};
  Start();
  ASSERT_EQ(surface_.shown.size(), 1u);
  EXPECT_EQ(surface_.shown[0].text,
            msg::WithCause(msg::kWriteSettingsFault, "COM2：输入输出错误（memory line refused）"));
}

TEST_F(ConsoleTest, InstalledFontServesWhenTheCurrentFolderHasNone) {
  wiring_->devices = {"COM2"};
  files_.installed_font = files_.font;
  files_.font = Missing("no-font.dat");
  Start();
  EXPECT_TRUE(console_->FontLoaded());
  EXPECT_TRUE(surface_.shown.empty());
}

TEST_F(ConsoleTest, SendTransmitsTheComposedFrameAndSaysOk) {
  wiring_->devices = {"COM2"};
  Start();
  struct Case {
    std::string typed;
    std::string bytes;  // as the board gets them
  };
  const Case cases[] = {
      {"", ""},
      {"A", "A"},
      {"Hello\nworld", "Hello\r\nworld"},
      {"\u6B22\u8FCE LED", "\xBB\xB6\xD3\xAD LED"},
      {std::string(MAX_IMAGE_TEXT_BYTES, 'z'), std::string(MAX_IMAGE_TEXT_BYTES, 'z')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    surface_.shown.clear();
    wiring_->written.clear();
    surface_.edit_text = c.typed;
    EXPECT_EQ(Send(), SendOutcome::kSent);
    EXPECT_EQ(wiring_->written, Expected(c.bytes));
    EXPECT_EQ(surface_.shown, (std::vector<Shown>{{Shown::kApp, msg::kOk}}));
    EXPECT_EQ(console_->TextLength(), static_cast<int>(c.bytes.size()));
  }
}

TEST_F(ConsoleTest, FileBytesGoOutAsTheyAre) {
  wiring_->devices = {"COM2"};
  Start();
  // A lone first byte pairs with the terminating zero, as the board composes it.
  const std::string bytes = std::string(15, 'a') + "\xB0";
  EXPECT_EQ(console_->SendMessageBytes(bytes), SendOutcome::kStarted);
  EXPECT_EQ(console_->FinishSend(), SendOutcome::kSent);
  EXPECT_EQ(wiring_->written, Expected(bytes));
}

TEST_F(ConsoleTest, SendRefusesWhatCannotReachTheBoardAndSendsNothing) {
  wiring_->devices = {"COM2"};
  Start();
  struct Case {
    const char* name;
    std::string typed;
    SendOutcome outcome;
    std::string message;
  };
  const Case cases[] = {
      {"one byte too long", std::string(MAX_IMAGE_TEXT_BYTES + 1, 'z'), SendOutcome::kTooLong,
       msg::TooLongForBoard(MAX_IMAGE_TEXT_BYTES + 1, MAX_IMAGE_TEXT_BYTES)},
      // The edit box can hold more than the buffer; the message gives the whole length.
      {"longer than the buffer", std::string(30000, 'z'), SendOutcome::kTooLong,
       msg::TooLongForBoard(30000, MAX_IMAGE_TEXT_BYTES)},
      {"a character GB2312 lacks", "ab\u5011", SendOutcome::kUnmappable,
       msg::UnmappableCharacter("\u5011", 0x5011, 3, msg::Refusing::kSend)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    surface_.shown.clear();
    surface_.edit_text = c.typed;
    EXPECT_EQ(Send(), c.outcome);
    EXPECT_TRUE(wiring_->written.empty());
    EXPECT_EQ(surface_.shown, (std::vector<Shown>{{Shown::kApp, c.message}}));
  }
}

TEST_F(ConsoleTest, SendWithoutAWorkingPortSaysSoInsteadOfOk) {
  struct Case {
    const char* name;
    std::set<std::string> devices;
    long fail_at;
    SendOutcome outcome;
    std::string starts;
    std::size_t written;
  };
  const Case cases[] = {
      {"no port", {}, -1, SendOutcome::kNoPort, msg::kNoPortNotSent, 0},
      {"first byte fails", {"COM2"}, 0, SendOutcome::kWriteFailed, msg::kWriteFailedNothingSent, 0},
      {"a later byte fails",
       {"COM2"},
       100,
       SendOutcome::kWriteFailed,
       msg::kWriteFailedPartSent,
       100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wiring_->devices = c.devices;
    wiring_->fail_at_byte = c.fail_at;
    Start();
    surface_.shown.clear();
    surface_.edit_text = "A";
    EXPECT_EQ(Send(), c.outcome);
    ASSERT_EQ(surface_.shown.size(), 1u);
    EXPECT_EQ(surface_.shown[0].kind, Shown::kApp);
    EXPECT_TRUE(surface_.shown[0].text.starts_with(c.starts)) << surface_.shown[0].text;
    EXPECT_EQ(wiring_->written.size(), c.written);
  }
}

// A short hg16d.dat loads like a whole one. A character whose glyph lies past
// its end would go out blank or partly blank: the Send refuses it and names
// it, as it names a character GB2312 lacks.
TEST_F(ConsoleTest, SendRefusesACharacterPastTheEndOfAShortFont) {
  wiring_->devices = {"COM2"};
  struct Case {
    std::size_t font_bytes;
    std::string typed;
    std::string message;
  };
  // 30000 bytes hold every single-byte glyph (the last ends at 29120) but
  // none of the grid's characters from row 3 on.
  const Case cases[] = {
      {0, "A", msg::NotInFont("A", 'A', 1, 0)},
      {1000, "A", msg::NotInFont("A", 'A', 1, 1000)},
      {28000, "  A", msg::NotInFont("A", 'A', 3, 28000)},  // A ends at 28128
      {30000, "ab\n\u554A", msg::NotInFont("\u554A", 0x554A, 4, 30000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font_bytes);
    ShortenFont(c.font_bytes);
    Start();
    ASSERT_TRUE(console_->FontLoaded());
    surface_.shown.clear();
    surface_.edit_text = c.typed;
    EXPECT_EQ(Send(), SendOutcome::kNotInFont);
    EXPECT_EQ(surface_.shown, (std::vector<Shown>{{Shown::kApp, c.message}}));
    EXPECT_EQ(console_->SendMessageBytes(EncodeGb2312(c.typed).bytes), SendOutcome::kNotInFont);
    EXPECT_TRUE(wiring_->written.empty());
  }
  // Bytes from a file that are no GB2312 character are named by their code:
  // FE41 lies past the grid, where a whole font of ours ends.
  ShortenFont(282752);
  Start();
  surface_.shown.clear();
  EXPECT_EQ(console_->SendMessageBytes("A\xFE\x41"), SendOutcome::kNotInFont);
  EXPECT_EQ(surface_.shown,
            (std::vector<Shown>{{Shown::kApp, msg::NotInFont("", 0xFE41, 2, 282752)}}));
  // What the short font holds goes out.
  surface_.shown.clear();
  surface_.edit_text = "ab\n";
  EXPECT_EQ(Send(), SendOutcome::kSent);
  EXPECT_EQ(wiring_->written, Expected("ab\r\n"));
}

// A font file that is not there is not a font of no bytes: the Send and the
// preview both say it was not found, while an empty or short file found is
// named by its size.
TEST_F(ConsoleTest, AMissingFontReadsAsNotFoundAndAShortOneAsShort) {
  wiring_->devices = {"COM2"};
  struct Case {
    const char* name;
    std::optional<std::size_t> font_bytes;  // nothing: no hg16d.dat at all
    std::string message;
  };
  const Case cases[] = {
      {"missing", std::nullopt, msg::kFontNotFoundNotSent},
      {"empty", 0, msg::NotInFont("A", 'A', 1, 0)},
      {"short", 1000, msg::NotInFont("A", 'A', 1, 1000)},
  };
  const std::string font_file = files_.font;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files_.font = c.font_bytes ? font_file : Missing("no-font.dat");
    if (c.font_bytes) ShortenFont(*c.font_bytes);
    Start();
    EXPECT_EQ(console_->FontLoaded(), c.font_bytes.has_value());
    surface_.shown.clear();
    surface_.edit_text = "A";
    EXPECT_EQ(Send(), SendOutcome::kNotInFont);
    EXPECT_EQ(surface_.shown, (std::vector<Shown>{{Shown::kApp, c.message}}));
    TextPreview preview;
    preview.Update(console_->Font(), console_->Image(), "A");
    EXPECT_EQ(preview.Problem(), c.message);
    EXPECT_EQ(preview.ProblemPosition(), 1u);
    EXPECT_TRUE(wiring_->written.empty());
  }
  files_.font = font_file;
}

// The driver takes 50 bytes and then nothing, or takes the whole frame and
// puts none of it on the line: the Send ends within its bound (the short ones
// the fixture sets) and says so, and the port takes the next Send.
TEST_F(ConsoleTest, ALineThatDoesNotMoveEndsTheSendAndTheNextOneGoes) {
  struct Case {
    const char* name;
    std::size_t room;
    SendOutcome outcome;
    std::string message;
    std::size_t discarded;
  };
  const Case cases[] = {
      {"takes nothing", 50, SendOutcome::kStalled, msg::LineStalled(0, FrameSize(1)), 50},
      {"sends nothing", SIZE_MAX, SendOutcome::kHeldUp, msg::kLineHeldUp, FrameSize(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wiring_->devices = {"COM2"};
    wiring_->queue_moves = false;
    wiring_->queue_room = c.room;
    wiring_->discarded = 0;
    Start();
    surface_.shown.clear();
    surface_.edit_text = "A";
    EXPECT_EQ(SendWithin(std::chrono::seconds(30)), c.outcome);
    EXPECT_EQ(surface_.shown, (std::vector<Shown>{{Shown::kApp, c.message}}));
    EXPECT_EQ(wiring_->discarded, c.discarded);
    EXPECT_FALSE(console_->Sending());

    wiring_->Release();
    wiring_->written.clear();
    surface_.shown.clear();
    EXPECT_EQ(SendWithin(std::chrono::seconds(30)), SendOutcome::kSent);
    EXPECT_EQ(wiring_->written, Expected("A"));
    EXPECT_EQ(surface_.shown, (std::vector<Shown>{{Shown::kApp, msg::kOk}}));
  }
}

// No open can tell whether an earlier sender, stopped or killed (SIGKILL
// leaves no record), left the board in mid-frame, and a pseudo-terminal does
// not even tell what its driver held: after every open the first byte waits
// for the board's gap, counted from the open, so that a Send long after it
// waits for nothing.
TEST_F(ConsoleTest, EveryOpenKeepsTheLineQuietForTheGapFromTheOpen) {
  using std::chrono::milliseconds;
  times_.quiet_gap = milliseconds(300);
  struct Case {
    const char* name;
    std::size_t left;    // what an earlier sender left in the driver
    bool by_com1;        // opened by the Com1 command, not at start-up
    milliseconds later;  // from the open to the Send
    bool quiet;
  };
  const Case cases[] = {
      {"a killed sender's tail thrown away", 20000, false, milliseconds(0), true},
      {"nothing left, as a pseudo-terminal says", 0, false, milliseconds(0), true},
      {"opened anew by Com1", 0, true, milliseconds(0), true},
      {"sent long after the open", 0, false, milliseconds(600), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wiring_->devices = {"COM1", "COM2"};
    wiring_->queued = c.left;
    wiring_->discarded = 0;
    std::chrono::steady_clock::time_point first_byte;
    wiring_->on_byte = [&](std::size_t taken) {
      if (taken == 1) first_byte = std::chrono::steady_clock::now();
    };
    auto opened = std::chrono::steady_clock::now();
    Start();
    if (c.by_com1) {
      opened = std::chrono::steady_clock::now();
      EXPECT_EQ(console_->OnCom1(), PortOutcome::kConfigured);
    }
    EXPECT_EQ(wiring_->discarded, c.left);
    EXPECT_EQ(wiring_->queued, 0u);
    std::this_thread::sleep_for(c.later);
    const auto sent = std::chrono::steady_clock::now();
    surface_.edit_text = "A";
    EXPECT_EQ(Send(), SendOutcome::kSent);
    if (c.quiet) {
      EXPECT_GE(first_byte - opened, times_.quiet_gap);
    } else {
      EXPECT_LT(first_byte - sent, times_.quiet_gap);
    }
    EXPECT_EQ(wiring_->written, Expected("A"));
  }
}

TEST_F(ConsoleTest, SwitchingPortsReportsEachFailureAndKeepsTheStartUpChoice) {
  wiring_->devices = {"COM1"};
  Start();
  ASSERT_EQ(console_->Port(), PORT_COM1);
  surface_.shown.clear();

  EXPECT_EQ(console_->OnCom2(), PortOutcome::kOpenFailed);
  ASSERT_EQ(surface_.shown.size(), 1u);
  EXPECT_EQ(surface_.shown[0].kind, Shown::kConsole);
  EXPECT_EQ(surface_.shown[0].text,
            msg::WithCause(msg::kCom2DoesNotOpen, "COM2：输入输出错误（memory line refused）"));
  EXPECT_FALSE(console_->PortOpen());
  EXPECT_EQ(console_->Port(), PORT_COM1);

  // Back to COM1, then COM1 again: it is closed and opened anew, and works.
  surface_.shown.clear();
  EXPECT_EQ(console_->OnCom1(), PortOutcome::kConfigured);
  EXPECT_EQ(console_->OnCom1(), PortOutcome::kConfigured);
  EXPECT_TRUE(surface_.shown.empty());
  EXPECT_EQ(wiring_->opened, (std::vector<std::string>{"COM1", "COM1", "COM1"}));

  wiring_->read_settings_fails = {"COM1"};
  EXPECT_EQ(console_->OnCom1(), PortOutcome::kReadSettingsFailed);
  EXPECT_TRUE(console_->PortOpen());  // open, not configured
  EXPECT_FALSE(console_->PortConfigured());
  ASSERT_EQ(surface_.shown.size(), 1u);
  EXPECT_TRUE(surface_.shown[0].text.starts_with(msg::kReadSettingsFault));
}

TEST_F(ConsoleTest, ExitAsksAndCancelDoesNot) {
  wiring_->devices = {"COM2"};
  Start();
  surface_.answers = {false};
  console_->OnOK();
  EXPECT_EQ(surface_.shown, (std::vector<Shown>{{Shown::kQuestion, msg::kConfirmExit}}));
  EXPECT_EQ(surface_.ended_with, 0);
  EXPECT_TRUE(console_->PortOpen());

  surface_.answers = {true};
  console_->OnOK();
  EXPECT_EQ(surface_.ended_with, static_cast<int>(ModalResult::kOk));
  EXPECT_FALSE(console_->PortOpen());

  surface_ = {};
  console_->OnCancel();
  EXPECT_EQ(surface_.ended_with, static_cast<int>(ModalResult::kCancel));
  EXPECT_TRUE(surface_.shown.empty());
}

TEST_F(ConsoleTest, ClearEmptiesOnlyTheEditBoxAndStopChangesNothing) {
  wiring_->devices = {"COM2"};
  Start();
  surface_.edit_text = "keep";
  Send();
  surface_.shown.clear();
  console_->OnClear();
  console_->OnStop();
  EXPECT_EQ(surface_.edit_text, "");
  EXPECT_STREQ(console_->Text(), "keep");
  EXPECT_EQ(console_->TextLength(), 4);
  EXPECT_TRUE(surface_.shown.empty());
  EXPECT_TRUE(console_->PortOpen());
}

TEST_F(ConsoleTest, StopEndsTheFrameAndTheNextSendStartsAWholeOne) {
  times_.quiet_gap = std::chrono::milliseconds(300);
  wiring_->devices = {"COM2"};
  Start();
  surface_.shown.clear();
  // The line stalls at byte 600, where the operator's click lands.
  wiring_->on_byte = [&](std::size_t taken) {
    if (taken != 600) return;
    const std::lock_guard lock(wiring_->mutex);
    wiring_->queue_room = 0;
  };
  std::chrono::steady_clock::time_point stopped;
  surface_.on_progress = [&](std::size_t, std::size_t) {
    if (console_->SendProgress().taken != 600) return;
    stopped = std::chrono::steady_clock::now();
    console_->OnStop();
  };
  const std::string text(100, 'x');
  const auto whole = Expected(text);
  surface_.edit_text = text;
  EXPECT_EQ(Send(), SendOutcome::kStopped);
  EXPECT_EQ(wiring_->written, std::vector<std::uint8_t>(whole.begin(), whole.begin() + 600));
  EXPECT_EQ(surface_.shown,
            (std::vector<Shown>{{Shown::kApp, msg::SendStopped(600, whole.size())}}));
  EXPECT_EQ(surface_.sends_ended, 1);
  EXPECT_FALSE(console_->Sending());
  EXPECT_TRUE(console_->PortConfigured());

  // The board holds the stopped frame's head: the whole one starts after
  // the quiet that ends it.
  std::chrono::steady_clock::time_point first_byte;
  wiring_->on_byte = [&](std::size_t taken) {
    if (taken == 1) first_byte = std::chrono::steady_clock::now();
  };
  surface_.on_progress = nullptr;
  wiring_->Release();
  surface_.shown.clear();
  wiring_->written.clear();
  EXPECT_EQ(Send(), SendOutcome::kSent);
  EXPECT_GE(first_byte - stopped, times_.quiet_gap);
  EXPECT_EQ(wiring_->written, whole);
  EXPECT_EQ(surface_.progress_total, whole.size());
  EXPECT_EQ(surface_.shown, (std::vector<Shown>{{Shown::kApp, msg::kOk}}));
}

// The driver takes the first bytes and then has no room, so the frame is
// still going out while the operator clicks; then the line moves on.
TEST_F(ConsoleTest, NoOtherCommandRunsDuringASendAndTheWindowSeesItsProgress) {
  wiring_->devices = {"COM1", "COM2"};
  wiring_->queue_moves = false;
  wiring_->queue_room = 10;
  Start();
  test::WriteFile(files_.message, "saved");
  surface_.shown.clear();
  const std::string text = "sending";
  int polls = 0;
  surface_.on_progress = [&](std::size_t on_line, std::size_t total) {
    EXPECT_EQ(total, FrameSize(7));
    if (console_->SendProgress().taken < 10 || ++polls != 1) return;
    EXPECT_EQ(on_line, 0u);  // all it took is still in the driver
    EXPECT_TRUE(console_->Sending());
    EXPECT_EQ(console_->OnSend(), SendOutcome::kBusy);
    console_->OnClear();
    EXPECT_EQ(console_->OnCom1(), PortOutcome::kBusy);
    EXPECT_EQ(console_->OnDisplay(), LoadOutcome::kBusy);
    EXPECT_EQ(console_->OnSave(), SaveOutcome::kBusy);
    surface_.edit_text = "changed while sending";
    wiring_->Release();
  };
  surface_.edit_text = text;
  EXPECT_EQ(console_->OnSend(), SendOutcome::kStarted);
  EXPECT_EQ(console_->FinishSend(), SendOutcome::kSent);
  EXPECT_GE(polls, 1);
  EXPECT_NE(surface_.progress_text.find("/" + std::to_string(FrameSize(7)) + "字节"),
            std::string::npos)
      << surface_.progress_text;
  EXPECT_EQ(wiring_->written, Expected(text));
  EXPECT_EQ(surface_.shown, (std::vector<Shown>{{Shown::kApp, msg::kOk}}));
  EXPECT_EQ(test::ReadFile(files_.message), "saved");
  EXPECT_STREQ(console_->Text(), "sending");
  EXPECT_EQ(wiring_->opened, (std::vector<std::string>{"COM2"}));
}

// Exit during a Send asks first: no leaves the frame going out untouched, yes
// stops it and then ends the run; Cancel stops it and ends at once.
TEST_F(ConsoleTest, ExitAndCancelDuringASend) {
  struct Case {
    const char* name;
    void (CKorvaneDlg::*command)();
    std::vector<bool> answers;
    SendOutcome outcome;
    std::vector<Shown> shown;
    int ended_with;
  };
  const std::size_t total = FrameSize(3);
  const Case cases[] = {
      {"cancel",
       &CKorvaneDlg::OnCancel,
       {},
       SendOutcome::kStopped,
       {{Shown::kApp, msg::SendStopped(0, total)}},
       static_cast<int>(ModalResult::kCancel)},
      {"exit, yes",
       &CKorvaneDlg::OnOK,
       {true},
       SendOutcome::kStopped,
       {{Shown::kQuestion, msg::kConfirmExit}, {Shown::kApp, msg::SendStopped(0, total)}},
       static_cast<int>(ModalResult::kOk)},
      {"exit, no",
       &CKorvaneDlg::OnOK,
       {false},
       SendOutcome::kSent,
       {{Shown::kQuestion, msg::kConfirmExit}, {Shown::kApp, msg::kOk}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wiring_->devices = {"COM2"};
    wiring_->queue_moves = false;
    wiring_->queue_room = 50;
    Start();
    surface_ = {};
    surface_.answers = c.answers;
    bool asked = false;
    surface_.on_progress = [&](std::size_t, std::size_t) {
      if (!asked && console_->SendProgress().taken == 50) {
        asked = true;
        (console_.get()->*c.command)();
        // A frame left to go on is sent whole, as a line would send it.
        if (c.outcome == SendOutcome::kSent) wiring_->Release();
      }
    };
    surface_.edit_text = "bye";
    EXPECT_EQ(Send(), c.outcome);
    if (c.outcome == SendOutcome::kStopped) {
      EXPECT_EQ(wiring_->written.size(), 50u);
      EXPECT_EQ(wiring_->discarded, 50u);  // cut off the line
    } else {
      EXPECT_EQ(wiring_->written.size(), total);  // the whole frame
      EXPECT_EQ(wiring_->discarded, 0u);
      EXPECT_TRUE(console_->PortOpen());
    }
    EXPECT_EQ(surface_.shown, c.shown);
    EXPECT_EQ(surface_.ended_with, c.ended_with);
    wiring_->discarded = 0;
  }
}

// The port settings dialog's OK: the names saved, and the port in use opened
// anew only when its own name changed.
TEST_F(ConsoleTest, PortSettingsAreSavedAndReopenOnlyThePortInUse) {
  wiring_->devices = {"COM1", "COM2", "COM5", "COM6"};
  Start();
  ASSERT_EQ(console_->PortInUse(), PORT_COM2);
  struct Step {
    const char* name;
    bool switch_to_com1;  // the operator clicks Com1 first
    PortNames names;
    std::optional<PortOutcome> reopened;
    std::string open;  // the device open afterwards
    std::vector<Shown> shown;
  };
  const Step steps[] = {
      {"the other port", false, {" COM5\t", "COM2"}, std::nullopt, "COM2", {}},
      {"the port in use", false, {"COM5", "COM6"}, PortOutcome::kConfigured, "COM6", {}},
      {"nothing changed", false, {"COM5", "COM6"}, std::nullopt, "COM6", {}},
      {"after a switch, the other port", true, {"COM5", "COM2"}, std::nullopt, "COM5", {}},
      {"after a switch, to a port that does not open",
       false,
       {"COM9", "COM2"},
       PortOutcome::kOpenFailed,
       "",
       {{Shown::kConsole,
         msg::WithCause(msg::kCom1DoesNotOpen, "COM9：输入输出错误（memory line refused）")}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.switch_to_com1) console_->OnCom1();
    surface_.shown.clear();
    const std::size_t opens = wiring_->opened.size();
    const PortSettingsResult result = console_->ApplyPortSettings(step.names);
    EXPECT_EQ(result.outcome, PortSettingsOutcome::kSaved);
    EXPECT_EQ(result.reopened, step.reopened);
    // The line records the opens that succeeded.
    EXPECT_EQ(wiring_->opened.size(), opens + (step.open.empty() || !step.reopened ? 0 : 1));
    EXPECT_EQ(wiring_->open, step.open);
    EXPECT_EQ(surface_.shown, step.shown);
    const PortNames trimmed{TrimmedPortName(step.names.com1), TrimmedPortName(step.names.com2)};
    EXPECT_EQ(console_->Ports(), trimmed);
    EXPECT_EQ(ReadPortSettings(files_.settings, {"none", "none"}), trimmed);
  }
  EXPECT_EQ(console_->Port(), PORT_COM2);  // the start-up's, as ever
  EXPECT_EQ(console_->PortInUse(), PORT_COM1);
}

TEST_F(ConsoleTest, PortSettingsRefuseAnEmptyOrMalformedNameAndChangeNothing) {
  wiring_->devices = {"COM2"};
  Start();
  const std::pair<PortNames, std::string> cases[] = {
      {{"", "COM6"}, msg::PortNameEmpty(1)},
      {{"COM5", " \t "}, msg::PortNameEmpty(2)},
      {{"CO\x01M5", "COM6"}, msg::PortNameControlCharacter(1)},
      {{"COM5", "COM\n6"}, msg::PortNameControlCharacter(2)},
      {{"tcp:192.168.1.20", "COM6"}, msg::PortNameMalformed(1, "tcp:192.168.1.20")},
      {{"COM5", "rfc2217:[::1]:0"}, msg::PortNameMalformed(2, "rfc2217:[::1]:0")},
  };
  for (const auto& [names, message] : cases) {
    SCOPED_TRACE(message);
    surface_.shown.clear();
    EXPECT_EQ(console_->ApplyPortSettings(names).outcome, PortSettingsOutcome::kRefused);
    EXPECT_EQ(surface_.shown, (std::vector<Shown>{{Shown::kApp, message}}));
    EXPECT_EQ(console_->Ports(), (PortNames{"COM1", "COM2"}));
    EXPECT_FALSE(std::filesystem::exists(test::TempPath(files_.settings)));
    EXPECT_EQ(wiring_->opened, std::vector<std::string>{"COM2"});
  }
}

// The names serve the run all the same, and the operator is told why they
// will not be there next time.
TEST_F(ConsoleTest, PortSettingsThatCannotBeSavedServeThisRun) {
  wiring_->devices = {"COM2", "COM6"};
  std::filesystem::create_directory(test::TempPath(files_.settings));
  Start();
  surface_.shown.clear();
  const PortSettingsResult result = console_->ApplyPortSettings({"COM5", "COM6"});
  EXPECT_EQ(result.outcome, PortSettingsOutcome::kNotSaved);
  EXPECT_EQ(result.reopened, PortOutcome::kConfigured);
  EXPECT_EQ(wiring_->open, "COM6");
  EXPECT_EQ(surface_.shown,
            (std::vector<Shown>{
                {Shown::kApp, msg::WithCause(msg::kPortSettingsWriteFailed,
                                             files_.settings + "：" + msg::kCauseNotRegularFile) +
                                  "\n" + msg::kPortSettingsThisRunOnly}}));
  EXPECT_EQ(console_->Ports(), (PortNames{"COM5", "COM6"}));
  EXPECT_TRUE(std::filesystem::is_directory(test::TempPath(files_.settings)));
}

// At a first start no port opens. The port settings' OK then opens the port
// whose name it changed, COM2 first as the start-up tries it, with its own
// messages; that is the port in use from then on, and a Send reaches it.
TEST_F(ConsoleTest, PortSettingsWithoutAPortInUseOpenThePortNamed) {
  struct Case {
    const char* name;
    PortNames names;
    std::optional<PortOutcome> reopened;
    int in_use;
    std::string open;  // the device open afterwards
    std::vector<Shown> shown;
    std::string state;
  };
  const std::string com9_missing = "COM9：输入输出错误（memory line refused）";
  const Case cases[] = {
      {"nothing changed",
       {"COM1", "COM2"},
       std::nullopt,
       PORT_NONE,
       "",
       {},
       msg::PortState(msg::kPortNotOpen, msg::kPortNotChosen)},
      {"Com2 changed",
       {"COM1", "COM6"},
       PortOutcome::kConfigured,
       PORT_COM2,
       "COM6",
       {},
       msg::kPortOpen},
      {"both changed",
       {"COM5", "COM6"},
       PortOutcome::kConfigured,
       PORT_COM2,
       "COM6",
       {},
       msg::kPortOpen},
      {"only Com1 changed",
       {"COM5", "COM2"},
       PortOutcome::kConfigured,
       PORT_COM1,
       "COM5",
       {},
       msg::kPortOpen},
      {"Com2 changed to a port that does not open",
       {"COM5", "COM9"},
       PortOutcome::kOpenFailed,
       PORT_COM2,
       "",
       {{Shown::kConsole, msg::WithCause(msg::kCom2DoesNotOpen, com9_missing)}},
       msg::PortState(msg::kPortNotOpen, msg::kCauseIoError)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wiring_->devices.clear();
    wiring_->opened.clear();
    Start();
    ASSERT_EQ(console_->PortInUse(), PORT_NONE);
    EXPECT_EQ(console_->PortState(), msg::PortState(msg::kPortNotOpen, msg::kPortNotChosen));
    wiring_->devices = {"COM5", "COM6"};
    surface_.shown.clear();
    const PortSettingsResult result = console_->ApplyPortSettings(c.names);
    EXPECT_EQ(result.outcome, PortSettingsOutcome::kSaved);
    EXPECT_EQ(result.reopened, c.reopened);
    EXPECT_EQ(console_->PortInUse(), c.in_use);
    EXPECT_EQ(console_->Port(), PORT_NONE);  // the start-up's, as ever
    EXPECT_EQ(wiring_->open, c.open);
    EXPECT_EQ(surface_.shown, c.shown);
    EXPECT_EQ(console_->PortState(), c.state);
    if (c.open.empty()) continue;
    // The board takes a Send's frame, and says "ok!" alone.
    surface_.shown.clear();
    surface_.edit_text = "Hi";
    EXPECT_EQ(Send(), SendOutcome::kSent);
    EXPECT_EQ(wiring_->written, Expected("Hi"));
    EXPECT_EQ(surface_.shown, (std::vector<Shown>{{Shown::kApp, msg::kOk}}));
  }
}

// The port in use, closed because its open failed, is opened again by the
// next Send, once and without a word, so that a board that came back simply
// takes the frame; one still gone is the Send's no-port message with why.
// With no port in use at all there is nothing to open.
TEST_F(ConsoleTest, ASendOpensThePortInUseAgainWhenItIsClosed) {
  struct Case {
    const char* name;
    std::set<std::string> at_start;  // the devices at start-up
    bool click_com2;                 // the operator clicks Com2 then
    std::set<std::string> at_send;   // the devices at the Send
    SendOutcome outcome;
    std::vector<Shown> shown;  // by the Send
    std::string state;         // afterwards
  };
  const std::string com2_missing = "COM2：输入输出错误（memory line refused）";
  const Case cases[] = {
      {"Com2 came back",
       {"COM1"},
       true,
       {"COM1", "COM2"},
       SendOutcome::kSent,
       {{Shown::kApp, msg::kOk}},
       msg::kPortOpen},
      {"Com2 still gone",
       {"COM1"},
       true,
       {"COM1"},
       SendOutcome::kNoPort,
       {{Shown::kApp, msg::WithCause(msg::kNoPortNotSent, com2_missing)}},
       msg::PortState(msg::kPortNotOpen, msg::kCauseIoError)},
      {"no port in use",
       {},
       false,
       {"COM1", "COM2"},
       SendOutcome::kNoPort,
       {{Shown::kApp, msg::kNoPortNotSent}},
       msg::PortState(msg::kPortNotOpen, msg::kPortNotChosen)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wiring_->devices = c.at_start;
    wiring_->opened.clear();
    Start();
    if (c.click_com2) {
      EXPECT_EQ(console_->OnCom2(), PortOutcome::kOpenFailed);
      EXPECT_FALSE(console_->PortOpen());
      EXPECT_EQ(console_->PortState(), msg::PortState(msg::kPortNotOpen, msg::kCauseIoError));
    }
    wiring_->devices = c.at_send;
    surface_.shown.clear();
    surface_.edit_text = "Hi";
    EXPECT_EQ(Send(), c.outcome);
    EXPECT_EQ(surface_.shown, c.shown);
    EXPECT_EQ(console_->PortState(), c.state);
    EXPECT_EQ(wiring_->written,
              c.outcome == SendOutcome::kSent ? Expected("Hi") : std::vector<std::uint8_t>());
    // Once: a Send tries the open one time.
    EXPECT_EQ(wiring_->opened.size(),
              (c.at_start.count("COM1") != 0 ? 1U : 0U) + (c.outcome == SendOutcome::kSent));
  }
}

// Of a lone board: open, open with settings that failed, or not open with
// why; of a group, how many boards are open.
TEST_F(ConsoleTest, ThePortStateSaysWhetherThePortInUseIsOpen) {
  wiring_->devices = {"COM2"};
  auto com3 = std::make_shared<test::MemoryWiring>();  // a line of its own, missing
  console_ = std::make_unique<CKorvaneDlg>(
      surface_, PortNames{"COM1", "COM2"}, files_, LineLinks([this, com3](const std::string& name) {
        return std::make_unique<test::MemoryLine>(name == "COM3" ? com3 : wiring_);
      }));
  console_->StartUp();
  EXPECT_EQ(console_->PortState(), msg::kPortOpen);
  wiring_->read_settings_fails = {"COM2"};
  console_->OnCom2();
  EXPECT_EQ(console_->PortState(), msg::PortState(msg::kPortOpen, msg::kPortNotConfigured));
  wiring_->read_settings_fails.clear();
  console_->ApplyPortSettings({"COM1", "COM2, COM3"});
  EXPECT_EQ(console_->PortState(), msg::BoardsOpen(1, 2));
  com3->devices = {"COM3"};
  console_->OnCom2();
  EXPECT_EQ(console_->PortState(), msg::BoardsOpen(2, 2));
}

TEST_F(ConsoleTest, PortSettingsAreRefusedWhileASendGoesOut) {
  wiring_->devices = {"COM2", "COM6"};
  wiring_->queue_moves = false;
  wiring_->queue_room = 10;
  Start();
  std::optional<PortSettingsOutcome> during;
  surface_.on_progress = [&](std::size_t, std::size_t) {
    if (during || console_->SendProgress().taken < 10) return;
    during = console_->ApplyPortSettings({"COM1", "COM6"}).outcome;
    wiring_->Release();
  };
  surface_.edit_text = "sending";
  EXPECT_EQ(Send(), SendOutcome::kSent);
  EXPECT_EQ(during, PortSettingsOutcome::kBusy);
  EXPECT_EQ(console_->Ports(), (PortNames{"COM1", "COM2"}));
  EXPECT_FALSE(std::filesystem::exists(test::TempPath(files_.settings)));
  EXPECT_EQ(wiring_->opened, std::vector<std::string>{"COM2"});
}

// A group of two in-memory lines, COM2 and COM3, the second failing where
// each case says: its settings, or a byte in mid-frame. Whatever becomes of
// it, COM2 gets the whole frame, and the second line is named with how.
TEST_F(ConsoleTest, AGroupLineThatFailsNeverStopsTheOthers) {
  const std::size_t total = FrameSize(2);
  struct Case {
    const char* name;
    std::set<std::string> read_fails, write_fails;
    long fail_at_byte;
    std::string start_up;  // the start-up's message; empty for none
    SendOutcome outcome;
    std::string com3;  // what the outcome says of COM3
  };
  const auto cause = std::string(" ") + test::MemoryLineError(ErrorKind::kOther, "").Describe();
  const std::vector<Case> cases = {
      {"settings unreadable",
       {"COM3"},
       {},
       -1,
       msg::OnBoardLine("COM3", std::string(msg::kReadSettingsFault) + cause),
       SendOutcome::kNotAllSent,
       msg::OnBoardLine("COM3", msg::kNoPortNotSent)},
      {"settings unwritable",
       {},
       {"COM3"},
       -1,
       msg::OnBoardLine("COM3", std::string(msg::kWriteSettingsFault) + cause),
       SendOutcome::kNotAllSent,
       msg::OnBoardLine("COM3", msg::kNoPortNotSent)},
      {"a byte in mid-frame fails",
       {},
       {},
       100,
       "",
       SendOutcome::kNotAllSent,
       msg::OnBoardLine("COM3", msg::WriteFailedStatus(100, total) + cause)},
      {"nothing fails", {}, {}, -1, "", SendOutcome::kSent, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    surface_ = {};
    wiring_->devices = {"COM2"};
    auto com3 = std::make_shared<test::MemoryWiring>();
    com3->devices = {"COM3"};
    com3->read_settings_fails = c.read_fails;
    com3->write_settings_fails = c.write_fails;
    com3->fail_at_byte = c.fail_at_byte;
    console_.reset();
    wiring_->written.clear();
    console_ = std::make_unique<CKorvaneDlg>(
        surface_, PortNames{"COM1", "COM2 , COM3"}, files_,
        LineLinks([this, com3](const std::string& name) {
          return std::make_unique<test::MemoryLine>(name == "COM3" ? com3 : wiring_);
        }));
    console_->SetLineTimes(times_);
    console_->StartUp();
    EXPECT_EQ(console_->Port(), PORT_COM2);
    EXPECT_TRUE(console_->PortConfigured());
    const std::vector<Shown> start_up = c.start_up.empty()
                                            ? std::vector<Shown>{}
                                            : std::vector<Shown>{{Shown::kConsole, c.start_up}};
    EXPECT_EQ(surface_.shown, start_up);
    surface_.shown.clear();
    surface_.edit_text = "Hi";
    EXPECT_EQ(Send(), c.outcome);
    EXPECT_EQ(wiring_->written, Expected("Hi"));
    EXPECT_EQ(surface_.shown,
              (std::vector<Shown>{
                  {Shown::kApp, c.com3.empty() ? std::string(msg::kOk)
                                               : std::string(msg::kNotEveryBoardSent) + "\n" +
                                                     msg::OnBoardLine("COM2", msg::kBoardSent) +
                                                     "\n" + c.com3}}));
  }
}

// A board that is no byte line, as one behind a broker's agent is: it takes
// the whole frame at once, and says how far it got and how the frame ended
// only when the test tells it. The console must need nothing more of a board.
struct FakeBoard {
  std::set<std::string> names;               // the names that open
  std::optional<LinkFault> configure_fault;  // what Configure fails with
  bool discard_reaches_all = true;

  // Told by the test, read by the console's polls.
  void Tell(FrameProgress now) {
    const std::lock_guard lock(mutex);
    progress = now;
  }
  void End(FrameOutcome outcome) {
    const std::lock_guard lock(mutex);
    progress = outcome.progress;
    ending = std::move(outcome);
  }

  mutable std::mutex mutex;
  std::string open;                 // the name open now; empty when none
  std::vector<std::uint8_t> frame;  // the last frame started
  std::size_t frames = 0;           // how many were started
  FrameProgress progress;
  std::optional<FrameOutcome> ending;
  bool stopped = false;
};

class FakeBoardLink final : public BoardLink {
 public:
  explicit FakeBoardLink(std::shared_ptr<FakeBoard> board) : board_(std::move(board)) {}

  std::optional<SystemError> Open(const std::string& name) override {
    const std::lock_guard lock(board_->mutex);
    board_->open.clear();
    if (board_->names.count(name) == 0)
      return SystemError{ErrorKind::kNotFound, 0, "找不到显示屏", "", name};
    board_->open = name;
    return std::nullopt;
  }
  void Close() override {
    const std::lock_guard lock(board_->mutex);
    board_->open.clear();
  }
  bool IsOpen() const override {
    const std::lock_guard lock(board_->mutex);
    return !board_->open.empty();
  }
  std::optional<LinkFault> Configure() override { return board_->configure_fault; }
  std::optional<SystemError> ReopenIfDropped() override { return std::nullopt; }
  bool DiscardReachesAll() const override { return board_->discard_reaches_all; }

  void Start(std::vector<std::uint8_t> frame, const LineTimes&) override {
    const std::lock_guard lock(board_->mutex);
    board_->progress = {0, 0, frame.size()};
    board_->frame = std::move(frame);
    ++board_->frames;
    board_->ending.reset();
    board_->stopped = false;
  }
  void Stop() override {
    const std::lock_guard lock(board_->mutex);
    board_->stopped = true;
  }
  FrameProgress Progress() const override {
    const std::lock_guard lock(board_->mutex);
    return board_->progress;
  }
  bool Finished() const override {
    const std::lock_guard lock(board_->mutex);
    return board_->ending.has_value();
  }
  FrameOutcome Outcome() override {
    const std::lock_guard lock(board_->mutex);
    return board_->ending.value_or(FrameOutcome{});
  }

 private:
  std::shared_ptr<FakeBoard> board_;
};

// On one board that is no byte line, every way a frame ends is told as a
// single port's: the same words, box and outcome.
TEST_F(ConsoleTest, ABoardThatIsNoByteLineIsToldAsOnePortIs) {
  const std::size_t total = FrameSize(2);
  const SystemError lost{ErrorKind::kOther, 0, "代理不见了", "", "fleet:sign"};
  struct Case {
    const char* name;
    FrameResult result;
    FrameProgress progress;  // as it ended
    bool discard_reaches_all;
    SendOutcome outcome;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"the whole frame",
       FrameResult::kComplete,
       {total, total, total},
       true,
       SendOutcome::kSent,
       msg::kOk},
      {"stopped",
       FrameResult::kStopped,
       {total, 300, total},
       true,
       SendOutcome::kStopped,
       msg::SendStopped(300, total)},
      {"stopped, and the broker keeps what it holds",
       FrameResult::kStopped,
       {total, 300, total},
       false,
       SendOutcome::kStopped,
       msg::SendStopped(300, total) + "\n" + msg::kStopLeavesServerData},
      {"stalled",
       FrameResult::kStalled,
       {100, 100, total},
       true,
       SendOutcome::kStalled,
       msg::LineStalled(100, total)},
      {"held up",
       FrameResult::kHeldUp,
       {total, 200, total},
       true,
       SendOutcome::kHeldUp,
       msg::kLineHeldUp},
      {"failed",
       FrameResult::kWriteFailed,
       {100, 100, total},
       true,
       SendOutcome::kWriteFailed,
       msg::WithCause(msg::kWriteFailedPartSent, DescribePortProblem(lost))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    surface_ = {};
    auto board = std::make_shared<FakeBoard>();
    board->names = {"fleet:sign"};
    board->discard_reaches_all = c.discard_reaches_all;
    console_.reset();
    console_ = std::make_unique<CKorvaneDlg>(
        surface_, PortNames{"COM1", "fleet:sign"}, files_,
        [board](const std::string&) { return std::make_unique<FakeBoardLink>(board); });
    console_->StartUp();
    EXPECT_EQ(surface_.shown, std::vector<Shown>{});
    EXPECT_EQ(console_->Port(), PORT_COM2);
    EXPECT_TRUE(console_->PortConfigured());
    EXPECT_EQ(console_->LineNames(), std::vector<std::string>{"fleet:sign"});

    surface_.edit_text = "Hi";
    ASSERT_EQ(console_->OnSend(), SendOutcome::kStarted);
    EXPECT_EQ(board->frame, Expected("Hi"));
    board->Tell({100, 60, total});
    EXPECT_EQ(console_->PollSend(), std::nullopt);
    EXPECT_EQ(console_->SendProgress().on_line, 60u);
    EXPECT_EQ(surface_.progress_on_line, 60u);
    EXPECT_EQ(console_->OnSend(), SendOutcome::kBusy);
    console_->OnStop();
    EXPECT_TRUE(board->stopped);
    board->End({c.result, c.progress,
                c.result == FrameResult::kWriteFailed ? std::optional(lost) : std::nullopt});
    EXPECT_EQ(console_->PollSend(), c.outcome);
    EXPECT_FALSE(console_->Sending());
    EXPECT_EQ(surface_.shown, (std::vector<Shown>{{Shown::kApp, c.message}}));
    EXPECT_EQ(board->frames, 1u);
  }
}

// A board that is no byte line fails its settings as a port does, with the
// same message; and when it does not open, the start-up says so with its cause.
TEST_F(ConsoleTest, ABoardThatIsNoByteLineFailsItsStepsAsAPortDoes) {
  const SystemError refused{ErrorKind::kOther, 0, "代理拒绝了", "", "fleet:sign"};
  auto board = std::make_shared<FakeBoard>();
  board->names = {"fleet:sign"};
  board->configure_fault = LinkFault{LinkStep::kReadSettings, refused};
  console_ = std::make_unique<CKorvaneDlg>(
      surface_, PortNames{"COM1", "fleet:sign"}, files_,
      [board](const std::string&) { return std::make_unique<FakeBoardLink>(board); });
  console_->StartUp();
  EXPECT_EQ(surface_.shown,
            (std::vector<Shown>{{Shown::kConsole, msg::WithCause(msg::kReadSettingsFault,
                                                                 DescribePortProblem(refused))}}));
  EXPECT_TRUE(console_->PortOpen());
  EXPECT_FALSE(console_->PortConfigured());

  surface_.shown.clear();
  board->configure_fault = LinkFault{LinkStep::kWriteSettings, refused};
  EXPECT_EQ(console_->OnCom2(), PortOutcome::kWriteSettingsFailed);
  EXPECT_EQ(surface_.shown,
            (std::vector<Shown>{{Shown::kConsole, msg::WithCause(msg::kWriteSettingsFault,
                                                                 DescribePortProblem(refused))}}));
  surface_.shown.clear();
  EXPECT_EQ(console_->OnCom1(), PortOutcome::kOpenFailed);
  ASSERT_EQ(surface_.shown.size(), 1u);
  EXPECT_TRUE(surface_.shown[0].text.starts_with(std::string(msg::kCom1DoesNotOpen) + "\n"))
      << surface_.shown[0].text;
  EXPECT_FALSE(console_->PortOpen());
}

// A group that mixes a board that is no byte line with an in-memory line: the
// line's board has the frame while the other still holds it, and what came
// of it is told board by board, as of any group.
TEST_F(ConsoleTest, AGroupMixesABoardThatIsNoByteLineWithALine) {
  const std::size_t total = FrameSize(2);
  wiring_->devices = {"COM2"};
  auto board = std::make_shared<FakeBoard>();
  board->names = {"fleet:sign"};
  const LinkMaker lines = test::MemoryLinks(wiring_);
  console_ = std::make_unique<CKorvaneDlg>(
      surface_, PortNames{"COM1", "COM2 , fleet:sign"}, files_,
      [board, lines](const std::string& name) -> std::unique_ptr<BoardLink> {
        if (name.starts_with("fleet:")) return std::make_unique<FakeBoardLink>(board);
        return lines(name);
      });
  console_->SetLineTimes(times_);
  console_->StartUp();
  EXPECT_EQ(surface_.shown, std::vector<Shown>{});
  EXPECT_EQ(console_->LineNames(), (std::vector<std::string>{"COM2", "fleet:sign"}));
  EXPECT_TRUE(console_->PortConfigured());

  struct Case {
    const char* name;
    FrameResult result;
    FrameProgress progress;  // as it ended
    SendOutcome outcome;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"both have it", FrameResult::kComplete, {total, total, total}, SendOutcome::kSent, msg::kOk},
      {"the broker's board stalled",
       FrameResult::kStalled,
       {100, 100, total},
       SendOutcome::kNotAllSent,
       std::string(msg::kNotEveryBoardSent) + "\n" + msg::OnBoardLine("COM2", msg::kBoardSent) +
           "\n" + msg::OnBoardLine("fleet:sign", msg::StalledStatus(100, total))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    surface_.shown.clear();
    wiring_->written.clear();
    surface_.edit_text = "Hi";
    ASSERT_EQ(console_->OnSend(), SendOutcome::kStarted);
    board->Tell({200, 100, total});
    // The line's board gets it all; the slowest is the broker's.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (console_->SendProgress().taken < 200 ||
           surface_.progress_text.find(msg::BoardsReceived(1, 2)) == std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << surface_.progress_text;
      EXPECT_EQ(console_->PollSend(), std::nullopt);
      std::this_thread::sleep_for(WRITER_WAIT);
    }
    EXPECT_EQ(console_->SendProgress().on_line, 100u);
    EXPECT_EQ(wiring_->written, Expected("Hi"));
    EXPECT_EQ(board->frame, Expected("Hi"));
    board->End({c.result, c.progress, std::nullopt});
    EXPECT_EQ(console_->FinishSend(), c.outcome);
    EXPECT_EQ(surface_.shown, (std::vector<Shown>{{Shown::kApp, c.message}}));
  }
}

// End to end on the system's serial line: pseudo-terminals, and paths that do
// not exist. Windows has no pseudo-terminals: tests/wine_ports.py takes their
// part there.
#ifndef _WIN32
TEST_F(ConsoleTest, SendsTheExactFrameThroughAPseudoTerminal) {
  test::Pty com2;
  StartOnDevices(Missing("no-com1"), com2.slave_path());
  ASSERT_TRUE(console_->PortConfigured());
  for (const std::string text : {"", "Hello\nworld", "\u6B22\u8FCE LED"}) {
    surface_.shown.clear();
    const std::string bytes = EncodeGb2312(text).bytes;
    EXPECT_EQ(SendAndRead(com2, text), Expected(bytes));
    EXPECT_EQ(surface_.shown, (std::vector<Shown>{{Shown::kApp, msg::kOk}}));
  }
  com2.CloseMaster();  // the device goes away
  surface_.shown.clear();
  surface_.edit_text = "A";
  EXPECT_EQ(Send(), SendOutcome::kWriteFailed);
}

// Nobody reads the board's side of the pty: the pty fills, and the Send ends
// within its bound instead of waiting for ever. Once a board reads the line,
// the next Send on the same port goes out whole.
TEST_F(ConsoleTest, APseudoTerminalNobodyReadsEndsTheSendAndTheNextOneGoes) {
  test::Pty com2;
  StartOnDevices(Missing("no-com1"), com2.slave_path());
  ASSERT_TRUE(console_->PortConfigured());
  surface_.shown.clear();
  surface_.edit_text = std::string(4800, 'A');  // more than the pty holds
  EXPECT_EQ(SendWithin(std::chrono::seconds(60)), SendOutcome::kStalled);
  ASSERT_EQ(surface_.shown.size(), 1u);
  EXPECT_TRUE(surface_.shown[0].text.starts_with(msg::kLineStalled)) << surface_.shown[0].text;
  // What the pty's reading side kept of that frame.
  EXPECT_LE(com2.Read(SIZE_MAX, 300).size(), 4096u);

  surface_.shown.clear();
  EXPECT_EQ(SendAndRead(com2, "A"), Expected("A"));
  EXPECT_EQ(surface_.shown, (std::vector<Shown>{{Shown::kApp, msg::kOk}}));
}

// A port name of several lines, each a pseudo-terminal with a board of its
// own: the lines named with blanks around them, as an operator types them.
std::string GroupName(const std::vector<std::string>& lines) {
  std::string name;
  for (const std::string& line : lines) name += (name.empty() ? "" : " ,\t") + line;
  return name;
}

// Reads every pty of `boards` but those in `unread` as a board does, while
// `send` runs, and returns what each received.
std::vector<std::vector<std::uint8_t>> ReadBoards(std::vector<test::Pty*> boards,
                                                  const std::set<std::size_t>& unread,
                                                  const std::function<void()>& send) {
  std::vector<std::vector<std::uint8_t>> received(boards.size());
  std::vector<std::thread> readers;
  for (std::size_t i = 0; i < boards.size(); ++i) {
    if (unread.count(i) != 0) continue;
    readers.emplace_back([&, i] { received[i] = boards[i]->Read(SIZE_MAX, 500); });
  }
  send();
  for (auto& reader : readers) reader.join();
  return received;
}

TEST_F(ConsoleTest, AGroupPutsTheExactFrameOnEveryBoard) {
  test::Pty a, b, c;
  const std::vector<std::string> lines{a.slave_path(), b.slave_path(), c.slave_path()};
  StartOnDevices(Missing("no-com1"), GroupName(lines));
  EXPECT_TRUE(surface_.shown.empty());
  ASSERT_EQ(console_->Port(), PORT_COM2);
  ASSERT_TRUE(console_->PortConfigured());
  EXPECT_EQ(console_->LineNames(), lines);
  const std::string text = "\u6B22\u8FCE LED";
  surface_.edit_text = text;
  const auto received =
      ReadBoards({&a, &b, &c}, {}, [&] { EXPECT_EQ(Send(), SendOutcome::kSent); });
  for (const auto& board : received) EXPECT_EQ(board, Expected(EncodeGb2312(text).bytes));
  EXPECT_EQ(surface_.shown, (std::vector<Shown>{{Shown::kApp, msg::kOk}}));
  EXPECT_TRUE(surface_.progress_text.ends_with(msg::BoardsReceived(3, 3)))
      << surface_.progress_text;
  EXPECT_TRUE(surface_.send_outcome.ends_with(msg::BoardsReceived(3, 3))) << surface_.send_outcome;
}

// The middle board stops reading: its line stalls, the others get the whole
// frame all the same, and the outcome names each board with what came of it.
TEST_F(ConsoleTest, AStalledBoardIsNamedAndNeverHoldsUpTheOthers) {
  test::Pty a, b, c;
  StartOnDevices(Missing("no-com1"), GroupName({a.slave_path(), b.slave_path(), c.slave_path()}));
  ASSERT_TRUE(console_->PortConfigured());
  surface_.shown.clear();
  const std::string text(4800, 'A');  // more than the pty holds
  surface_.edit_text = text;
  const auto received = ReadBoards({&a, &b, &c}, {1}, [&] {
    EXPECT_EQ(SendWithin(std::chrono::seconds(60)), SendOutcome::kNotAllSent);
  });
  EXPECT_EQ(received[0], Expected(text));
  EXPECT_EQ(received[2], Expected(text));
  ASSERT_EQ(surface_.shown.size(), 1u);
  const std::string& shown = surface_.shown[0].text;
  EXPECT_TRUE(shown.starts_with(msg::kNotEveryBoardSent)) << shown;
  EXPECT_NE(shown.find(msg::OnBoardLine(a.slave_path(), msg::kBoardSent)), std::string::npos);
  EXPECT_NE(shown.find(msg::OnBoardLine(b.slave_path(), "发送受阻已中止")), std::string::npos)
      << shown;
  EXPECT_NE(shown.find(msg::OnBoardLine(c.slave_path(), msg::kBoardSent)), std::string::npos);
  EXPECT_TRUE(surface_.send_outcome.ends_with(msg::BoardsReceived(2, 3))) << surface_.send_outcome;
}

// Start-up with groups: a line that does not open is named in one message
// and the others serve; a group none of whose lines opens is passed over for
// COM1, as one line is.
TEST_F(ConsoleTest, AGroupLineThatDoesNotOpenIsNamedAndTheOthersServe) {
  test::Pty a, c;
  const std::string missing = Missing("no-board");
  StartOnDevices(Missing("no-com1"), GroupName({a.slave_path(), missing, c.slave_path()}));
  ASSERT_EQ(console_->Port(), PORT_COM2);
  EXPECT_TRUE(console_->PortConfigured());
  ASSERT_EQ(surface_.shown.size(), 1u);
  EXPECT_EQ(surface_.shown[0].kind, Shown::kConsole);
  EXPECT_TRUE(surface_.shown[0].text.starts_with(
      msg::OnBoardLine(missing, std::string(msg::kCom2DoesNotOpen) + " ")))
      << surface_.shown[0].text;
  EXPECT_EQ(surface_.shown[0].text.find('\n'), std::string::npos);  // one line a failed board

  surface_.shown.clear();
  surface_.edit_text = "Hi";
  const auto received =
      ReadBoards({&a, &c}, {}, [&] { EXPECT_EQ(Send(), SendOutcome::kNotAllSent); });
  EXPECT_EQ(received[0], Expected("Hi"));
  EXPECT_EQ(received[1], Expected("Hi"));
  ASSERT_EQ(surface_.shown.size(), 1u);
  EXPECT_EQ(surface_.shown[0].text, std::string(msg::kNotEveryBoardSent) + "\n" +
                                        msg::OnBoardLine(a.slave_path(), msg::kBoardSent) + "\n" +
                                        msg::OnBoardLine(missing, msg::kNoPortNotSent) + "\n" +
                                        msg::OnBoardLine(c.slave_path(), msg::kBoardSent));

  surface_.shown.clear();
  StartOnDevices(a.slave_path(), GroupName({missing, Missing("no-board-2")}));
  EXPECT_EQ(console_->Port(), PORT_COM1);
  EXPECT_TRUE(console_->PortConfigured());
  EXPECT_TRUE(surface_.shown.empty());

  StartOnDevices(GroupName({missing, Missing("no-board-3")}), Missing("no-com2"));
  EXPECT_EQ(console_->Port(), PORT_NONE);
  EXPECT_FALSE(console_->PortOpen());
  ASSERT_EQ(surface_.shown.size(), 1u);
  for (const char* name : {"no-board", "no-board-3", "no-com2"}) {
    EXPECT_NE(surface_.shown[0].text.find(Missing(name)), std::string::npos) << name;
  }
}

// Stop ends the frame on every line of the group, and each board is named
// with what at most reached it.
TEST_F(ConsoleTest, StopCutsEveryLineOfAGroup) {
  test::Pty a, b, c;
  const std::vector<std::string> lines{a.slave_path(), b.slave_path(), c.slave_path()};
  StartOnDevices(Missing("no-com1"), GroupName(lines));
  ASSERT_TRUE(console_->PortConfigured());
  surface_.shown.clear();
  surface_.edit_text = std::string(4800, 'A');  // nobody reads: the frame cannot end by itself
  surface_.on_progress = [&](std::size_t, std::size_t) { console_->OnStop(); };
  EXPECT_EQ(SendWithin(std::chrono::seconds(60)), SendOutcome::kStopped);
  ASSERT_EQ(surface_.shown.size(), 1u);
  const std::string& shown = surface_.shown[0].text;
  for (const std::string& line : lines) {
    EXPECT_NE(shown.find(msg::OnBoardLine(line, "发送已停止")), std::string::npos) << shown;
  }
  EXPECT_FALSE(console_->Sending());
}

TEST_F(ConsoleTest, FontLoadedWithoutAPortServesALaterSwitch) {
  // COM1 is a link that leads nowhere at start-up and to a board later, as
  // when the operator plugs the adapter in after starting the console.
  const std::string com1 = Missing("com1-link");
  StartOnDevices(com1, Missing("no-com2"));
  ASSERT_EQ(console_->Port(), PORT_NONE);
  EXPECT_TRUE(console_->FontLoaded());
  test::Pty board;
  std::filesystem::create_symlink(board.slave_path(), com1);
  surface_.shown.clear();
  EXPECT_EQ(console_->OnCom1(), PortOutcome::kConfigured);
  EXPECT_TRUE(surface_.shown.empty());
  EXPECT_EQ(SendAndRead(board, "\u554A"), Expected("\xB0\xA1"));
}
#endif

}  // namespace
}  // namespace korvane
