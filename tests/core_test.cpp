#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/korvane_dlg.h"
#include "core/messages.h"
#include "link/board_frame.h"
#include "tests/support/test_support.h"

namespace korvane {
namespace {

using Shown = test::RecordingSurface::Shown;

// A console in a temporary folder, with the synthetic font as hg16d.dat and
// its two ports on pseudo-terminals or on paths that do not exist.
class ConsoleTest : public ::testing::Test {
 protected:
  ConsoleTest() {
    const auto font = test::SyntheticFont();
    test::WriteFile(dir_ / "hg16d.dat", std::string(font->begin(), font->end()));
    files_.font = dir_ / "hg16d.dat";
    files_.message = dir_ / "leddata.txt";
  }

  std::string Missing(const std::string& name) const { return dir_ / name; }

  void Start(const std::string& com1, const std::string& com2) {
    console_ = std::make_unique<CKorvaneDlg>(surface_, PortNames{com1, com2}, files_);
  }

  // Sends `text` and returns what arrived at `pty`.
  std::vector<std::uint8_t> SendAndRead(test::Pty& pty, const std::string& text) {
    surface_.edit_text = text;
    std::vector<std::uint8_t> received;
    std::thread reader([&] { received = pty.Read(SIZE_MAX, 300); });
    console_->OnSend();
    reader.join();
    return received;
  }

  std::vector<std::uint8_t> Expected(const std::string& text) {
    const std::string buffer = text + '\0';
    auto image = std::make_unique<ImageBuffer>();
    ComposeImage(*font_, buffer.data(), static_cast<int>(text.size()), *image);
    return test::ExpectedFrame(*image, static_cast<int>(text.size()));
  }

  test::TempDir dir_;
  ConsoleFiles files_;
  std::unique_ptr<FontBuffer> font_ = test::SyntheticFont();
  test::RecordingSurface surface_;
  std::unique_ptr<CKorvaneDlg> console_;
};

TEST_F(ConsoleTest, StartUpOutcomes) {
  struct Case {
    const char* name;
    bool com1, com2, font;
    int port;
    std::vector<Shown::Kind> kinds;
    std::vector<std::string> starts;
  };
  const std::vector<Case> cases = {
      {"both ports", true, true, true, PORT_COM2, {}, {}},
      {"COM1 only", true, false, true, PORT_COM1, {}, {}},
      {"neither port", false, false, true, PORT_NONE, {Shown::kConsole}, {msg::kNeitherPortOpens}},
      {"font missing", false, true, false, PORT_COM2, {Shown::kApp}, {msg::kFontNotFound}},
      // The font is tried even without a port, so both messages show.
      {"nothing at all", false, false, false, PORT_NONE, {Shown::kConsole, Shown::kApp},
       {msg::kNeitherPortOpens, msg::kFontNotFound}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Pty com1, com2;
    surface_ = {};
    if (!c.font) files_.font = Missing("no-font.dat");
    Start(c.com1 ? com1.slave_path() : Missing("no-com1"), c.com2 ? com2.slave_path() : Missing("no-com2"));
    EXPECT_EQ(console_->Port(), c.port);
    EXPECT_EQ(console_->PortOpen(), c.port != PORT_NONE);
    EXPECT_EQ(console_->FontLoaded(), c.font);
    ASSERT_EQ(surface_.shown.size(), c.kinds.size());
    for (std::size_t i = 0; i < c.kinds.size(); ++i) {
      EXPECT_EQ(surface_.shown[i].kind, c.kinds[i]);
      EXPECT_TRUE(surface_.shown[i].text.starts_with(c.starts[i])) << surface_.shown[i].text;
    }
    console_.reset();
    files_.font = dir_ / "hg16d.dat";
  }
}

TEST_F(ConsoleTest, NeitherPortMessageSaysWhyForEachDevice) {
  Start(Missing("no-com1"), Missing("no-com2"));
  ASSERT_EQ(surface_.shown.size(), 1u);
  EXPECT_NE(surface_.shown[0].text.find(Missing("no-com1")), std::string::npos);
  EXPECT_NE(surface_.shown[0].text.find(Missing("no-com2")), std::string::npos);
}

TEST_F(ConsoleTest, SendTransmitsTheComposedFrameAndSaysOk) {
  test::Pty com2;
  Start(Missing("no-com1"), com2.slave_path());
  const std::string texts[] = {"", "A", "Hello\r\nworld", "\xBB\xB6\xD3\xAD LED", std::string(15, 'a') + "\xB0",
                               std::string(MAX_IMAGE_TEXT_BYTES, 'z')};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    surface_.shown.clear();
    EXPECT_EQ(SendAndRead(com2, text), Expected(text));
    EXPECT_EQ(surface_.shown, (std::vector<Shown>{{Shown::kApp, msg::kOk}}));
    EXPECT_EQ(console_->TextLength(), static_cast<int>(text.size()));
  }
}

TEST_F(ConsoleTest, SendRefusesWhatCannotReachTheBoardAndSendsNothing) {
  test::Pty com2;
  Start(Missing("no-com1"), com2.slave_path());
  struct Case {
    const char* name;
    std::string text;
    std::string unmappable;
    std::string message;
  };
  const Case cases[] = {
      {"one byte too long", std::string(MAX_IMAGE_TEXT_BYTES + 1, 'z'), "",
       msg::TooLongForBoard(MAX_IMAGE_TEXT_BYTES + 1, MAX_IMAGE_TEXT_BYTES)},
      // The edit box can hold more than the buffer; the message gives the whole length.
      {"longer than the buffer", std::string(30000, 'z'), "", msg::TooLongForBoard(30000, MAX_IMAGE_TEXT_BYTES)},
      {"unmappable character", "x", "the character is not GB2312", "the character is not GB2312"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    surface_.shown.clear();
    surface_.unmappable = c.unmappable;
    EXPECT_TRUE(SendAndRead(com2, c.text).empty());
    EXPECT_EQ(surface_.shown, (std::vector<Shown>{{Shown::kApp, c.message}}));
  }
  EXPECT_TRUE(msg::TooLongForBoard(12496, 12495).find("12495") != std::string::npos);
}

TEST_F(ConsoleTest, SendWithoutAWorkingPortSaysSoInsteadOfOk) {
  Start(Missing("no-com1"), Missing("no-com2"));
  surface_.shown.clear();
  surface_.edit_text = "A";
  console_->OnSend();
  EXPECT_EQ(surface_.shown, (std::vector<Shown>{{Shown::kApp, msg::kNoPortNotSent}}));

  test::Pty gone;
  Start(Missing("no-com1"), gone.slave_path());
  surface_.shown.clear();
  gone.CloseMaster();  // the device goes away
  surface_.edit_text = "A";
  console_->OnSend();
  EXPECT_EQ(surface_.shown, (std::vector<Shown>{{Shown::kApp, msg::kWriteFailedNothingSent}}));
}

TEST_F(ConsoleTest, SwitchingPortsReportsEachFailureAndKeepsTheStartUpChoice) {
  test::Pty com1;
  Start(com1.slave_path(), Missing("no-com2"));
  ASSERT_EQ(console_->Port(), PORT_COM1);
  surface_.shown.clear();

  console_->OnCom2();
  ASSERT_EQ(surface_.shown.size(), 1u);
  EXPECT_EQ(surface_.shown[0].kind, Shown::kConsole);
  EXPECT_TRUE(surface_.shown[0].text.starts_with(msg::kCom2DoesNotOpen));
  EXPECT_FALSE(console_->PortOpen());
  EXPECT_EQ(console_->Port(), PORT_COM1);

  // Back to COM1, then COM1 again: it is closed and opened anew, and works.
  surface_.shown.clear();
  console_->OnCom1();
  console_->OnCom1();
  EXPECT_TRUE(surface_.shown.empty());
  EXPECT_TRUE(console_->PortOpen());
  EXPECT_EQ(SendAndRead(com1, "AB"), Expected("AB"));
}

TEST_F(ConsoleTest, FontLoadedWithoutAPortServesALaterSwitch) {
  // COM1 is a link that leads nowhere at start-up and to a board later, as
  // when the operator plugs the adapter in after starting the console.
  const std::string com1 = Missing("com1-link");
  Start(com1, Missing("no-com2"));
  ASSERT_EQ(console_->Port(), PORT_NONE);
  EXPECT_TRUE(console_->FontLoaded());
  test::Pty board;
  std::filesystem::create_symlink(board.slave_path(), com1);
  surface_.shown.clear();
  console_->OnCom1();
  EXPECT_TRUE(surface_.shown.empty());
  EXPECT_EQ(SendAndRead(board, "\xB0\xA1"), Expected("\xB0\xA1"));
}

TEST_F(ConsoleTest, ExitAsksAndCancelDoesNot) {
  test::Pty com2;
  Start(Missing("no-com1"), com2.slave_path());
  surface_.answers = {false};
  console_->OnOK();
  EXPECT_EQ(surface_.shown, (std::vector<Shown>{{Shown::kQuestion, msg::kConfirmExit}}));
  EXPECT_EQ(surface_.ended_with, 0);
  EXPECT_TRUE(console_->PortOpen());

  surface_.answers = {true};
  console_->OnOK();
  EXPECT_EQ(surface_.ended_with, IDOK);
  EXPECT_FALSE(console_->PortOpen());

  surface_ = {};
  console_->OnCancel();
  EXPECT_EQ(surface_.ended_with, IDCANCEL);
  EXPECT_TRUE(surface_.shown.empty());
}

TEST_F(ConsoleTest, ClearEmptiesOnlyTheEditBoxAndStopChangesNothing) {
  test::Pty com2;
  Start(Missing("no-com1"), com2.slave_path());
  SendAndRead(com2, "keep");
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
  test::Pty com2;
  Start(Missing("no-com1"), com2.slave_path());
  surface_.shown.clear();
  surface_.on_progress = [&](std::size_t written, std::size_t) {
    if (written == 600) console_->OnStop();
  };
  const std::string text(100, 'x');
  const auto whole = Expected(text);
  EXPECT_EQ(SendAndRead(com2, text), std::vector<std::uint8_t>(whole.begin(), whole.begin() + 600));
  EXPECT_EQ(surface_.shown, (std::vector<Shown>{{Shown::kApp, msg::kSendStopped}}));
  EXPECT_EQ(surface_.sends_ended, 1);
  EXPECT_FALSE(console_->Sending());

  surface_.on_progress = nullptr;
  surface_.shown.clear();
  EXPECT_EQ(SendAndRead(com2, text), whole);
  EXPECT_EQ(surface_.progress_total, whole.size());
  EXPECT_EQ(surface_.progress_written, surface_.progress_total);
  EXPECT_EQ(surface_.shown, (std::vector<Shown>{{Shown::kApp, msg::kOk}}));
}

TEST_F(ConsoleTest, NoOtherCommandRunsDuringASend) {
  test::Pty com1, com2;
  Start(com1.slave_path(), com2.slave_path());
  test::WriteFile(files_.message, "saved");
  surface_.shown.clear();
  const std::string text = "sending";
  surface_.on_progress = [&](std::size_t written, std::size_t) {
    if (written != 10) return;
    console_->OnSend();
    console_->OnClear();
    console_->OnCom1();
    console_->OnDisplay();
    console_->OnSave();
    surface_.edit_text = "changed while sending";
  };
  EXPECT_EQ(SendAndRead(com2, text), Expected(text));
  EXPECT_EQ(surface_.shown, (std::vector<Shown>{{Shown::kApp, msg::kOk}}));
  EXPECT_EQ(test::ReadFile(files_.message), "saved");
  EXPECT_STREQ(console_->Text(), "sending");
  EXPECT_TRUE(com1.Read(1, 50).empty());
}

TEST_F(ConsoleTest, ExitAndCancelDuringASendStopItFirst) {
  struct Case {
    const char* name;
    void (CKorvaneDlg::*command)();
    std::vector<Shown> shown;
    int ended_with;
  };
  const Case cases[] = {
      {"cancel", &CKorvaneDlg::OnCancel, {{Shown::kApp, msg::kSendStopped}}, IDCANCEL},
      {"exit", &CKorvaneDlg::OnOK,
       {{Shown::kApp, msg::kSendStopped}, {Shown::kQuestion, msg::kConfirmExit}}, IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Pty com2;
    Start(Missing("no-com1"), com2.slave_path());
    surface_ = {};
    surface_.on_progress = [&](std::size_t written, std::size_t) {
      if (written == 50) (console_.get()->*c.command)();
    };
    EXPECT_EQ(SendAndRead(com2, "bye").size(), 50u);
    EXPECT_EQ(surface_.shown, c.shown);
    EXPECT_EQ(surface_.ended_with, c.ended_with);
  }
}

}  // namespace
}  // namespace korvane
