// The window model driven through an operator's sequences, on an in-memory
// serial line and a view that records what it is told to draw: the state
// after each step is what either window then shows.
#include "core/window_model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/board_frame.h"
#include "test_support.h"
#include "text/messages.h"

namespace korvane {
namespace {

// Records what the model has it draw, answers questions from `answers` (yes
// when they run out) and keeps the focus where the model puts it.
class RecordingView : public WindowView {
 public:
  std::string ReadEditText() override { return text; }
  void ReplaceEditText(const std::string& replaced) override { text = replaced; }
  void ShowAppMessage(const std::string& shown) override { boxes.push_back(shown); }
  void ShowConsoleMessage(const std::string& shown) override { boxes.push_back(shown); }
  bool AskYesNo(const std::string& question) override {
    boxes.push_back(question);
    if (on_question) on_question();
    if (answers.empty()) return true;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void EndModal(ModalResult result) override { ended = result; }
  void Render(const WindowState& drawn) override { state = drawn; }
  void ShowPreview(const PreviewView& shown) override {
    ++previews;
    preview_summary = shown.summary;
    preview_problem = shown.problem;
  }
  void MoveFocus(Control control) override { focus = control; }
  std::optional<Control> FocusedControl() override { return focus; }
  std::string EditTextBeforeCaret() override { return text; }
  void StartTimer(WindowTimer timer, std::chrono::milliseconds interval) override {
    timers[timer] = interval;
  }
  void StopTimer(WindowTimer timer) override { timers.erase(timer); }
  bool OpenHelpPage(const std::string& path) override {
    help_opened = path;
    return true;
  }
  void RunAboutBox() override { ++about_boxes; }
  void RunPortSettingsBox(PortSettingsBox& box) override {
    settings_shown = box.Names();
    settings_box = &box;
    if (on_port_settings) on_port_settings();
    settings_box = nullptr;
  }

  std::string text;
  std::deque<bool> answers;
  std::vector<std::string> boxes;
  std::optional<ModalResult> ended;
  WindowState state;
  std::string preview_summary;
  bool preview_problem = false;
  int previews = 0;  // ShowPreview's calls
  std::optional<Control> focus;
  std::map<WindowTimer, std::chrono::milliseconds> timers;
  std::optional<std::string> help_opened;
  int about_boxes = 0;
  std::optional<PortNames> settings_shown;
  PortSettingsBox* settings_box = nullptr;  // while it runs
  std::function<void()> on_question;
  std::function<void()> on_port_settings;
};

class WindowModelTest : public ::testing::Test {
 protected:
  WindowModelTest() {
    const auto font = test::SyntheticFont();
    test::WriteFile(dir_ / "hg16d.dat", std::string(font->begin(), font->end()));
    test::WriteFile(dir_ / "leddata.txt", "LED");
    ConsoleFiles files;
    files.font = dir_ / "hg16d.dat";
    files.installed_font.clear();
    files.message = dir_ / "leddata.txt";
    files.settings = dir_ / "korvane.ini";
    wiring_->devices = {"COM1", "COM2"};
    model_ = std::make_unique<WindowModel>(view_, PortNames{"COM1", "COM2"}, files,
                                           test::MemoryLinks(wiring_));
    model_->SetPortLister([] { return std::vector<SerialPort>{}; });
    model_->StartUp();
    model_->OnInitDialog();
  }

  // The send poll, as the window's timer runs it, until the frame has ended.
  void PollToTheEnd() {
    for (int i = 0; i < 2000 && view_.timers.count(WindowTimer::kSendPoll); ++i) {
      model_->OnTimer(WindowTimer::kSendPoll);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(view_.timers.count(WindowTimer::kSendPoll)) << "the Send did not end";
  }

  // The driver holds every byte: the frame goes out only when released.
  void HoldTheLine() {
    std::lock_guard lock(wiring_->mutex);
    wiring_->queue_moves = false;
    wiring_->queue_room = 100;
  }

  // Waits until the writer has filled the driver's room.
  void WaitForTheDriverFull() {
    for (int i = 0; i < 1000 && model_->Console().SendProgress().taken < 100; ++i) {
      model_->OnTimer(WindowTimer::kSendPoll);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  void ExpectIdle(const char* step) const {
    SCOPED_TRACE(step);
    for (std::size_t i = 0; i < CONTROL_COUNT; ++i) EXPECT_TRUE(view_.state.enabled[i]) << i;
    EXPECT_FALSE(view_.state.sending);
    EXPECT_TRUE(view_.state.menu_offered);
    EXPECT_FALSE(view_.timers.count(WindowTimer::kSendPoll));
  }

  void ExpectSending() const {
    for (const Control control : {Control::kSend, Control::kClear, Control::kSave,
                                  Control::kDisplay, Control::kCom1, Control::kCom2}) {
      EXPECT_FALSE(view_.state.Enabled(control)) << static_cast<int>(control);
    }
    for (const Control control : {Control::kExit, Control::kText, Control::kStop}) {
      EXPECT_TRUE(view_.state.Enabled(control)) << static_cast<int>(control);
    }
    EXPECT_TRUE(view_.state.sending);
    EXPECT_FALSE(view_.state.menu_offered);
    EXPECT_EQ(view_.timers.at(WindowTimer::kSendPoll), SEND_POLL_INTERVAL);
  }

  test::TempDir dir_;
  std::shared_ptr<test::MemoryWiring> wiring_ = std::make_shared<test::MemoryWiring>();
  RecordingView view_;
  std::unique_ptr<WindowModel> model_;
};

// The window opens with one composition of the preview and no second one
// waiting; the font, read meanwhile, is told of as it opens, before the saved
// message.
TEST_F(WindowModelTest, TheOpeningComposesThePreviewOnceAfterTheFontsMessage) {
  EXPECT_EQ(view_.previews, 1);
  EXPECT_FALSE(view_.timers.count(WindowTimer::kPreview));
  EXPECT_TRUE(view_.boxes.empty());

  RecordingView view;
  ConsoleFiles files;
  files.font = dir_ / "no-font.dat";
  files.installed_font.clear();
  files.message = dir_ / "no-leddata.txt";
  files.settings = dir_ / "korvane.ini";
  WindowModel model(view, PortNames{"COM1", "COM2"}, files, test::MemoryLinks(wiring_));
  model.StartUp();
  EXPECT_TRUE(view.boxes.empty());
  model.OnInitDialog();
  EXPECT_EQ(view.boxes, (std::vector<std::string>{msg::kFontNotFound, msg::kMessageNotFound}));
  EXPECT_EQ(view.previews, 1);
}

TEST_F(WindowModelTest, OpensWithThePortCheckedTheMessageLoadedAndTheFocusOnExit) {
  ExpectIdle("opened");
  EXPECT_EQ(view_.state.checked_port, PORT_COM2);
  EXPECT_EQ(view_.text, "LED");
  EXPECT_EQ(view_.focus, Control::kExit);
  EXPECT_EQ(view_.state.status, "");
  EXPECT_EQ(view_.preview_summary, msg::PreviewFigures(3, 1, FrameSize(3) / LINE_BYTES_PER_SECOND));
  EXPECT_TRUE(view_.boxes.empty());
}

// Typing, a whole Send, and the outcome on the status line until the text
// changes.
TEST_F(WindowModelTest, ASendFromTypingToItsOutcome) {
  view_.text = "Hi";
  model_->OnTextChanged();
  EXPECT_EQ(view_.timers.at(WindowTimer::kPreview), PREVIEW_DELAY);
  model_->OnTimer(WindowTimer::kPreview);
  EXPECT_FALSE(view_.timers.count(WindowTimer::kPreview));
  EXPECT_EQ(view_.preview_summary, msg::PreviewFigures(2, 1, FrameSize(2) / LINE_BYTES_PER_SECOND));

  HoldTheLine();
  view_.focus = Control::kSend;  // the operator clicked it
  model_->OnCommand(WindowCommand::kSend);
  ExpectSending();
  EXPECT_EQ(view_.focus, Control::kStop);  // Send is disabled: the focus is not left on it
  WaitForTheDriverFull();
  EXPECT_TRUE(view_.state.status.starts_with("正在发送：")) << view_.state.status;
  EXPECT_EQ(view_.state.progress_total, FrameSize(2));
  // Commands the Send disabled change nothing if they come all the same.
  model_->OnCommand(WindowCommand::kClear);
  model_->OnMenu(MenuEntry::kAbout);
  model_->OnHelp();
  EXPECT_EQ(view_.text, "Hi");
  EXPECT_EQ(view_.about_boxes, 0);
  EXPECT_FALSE(view_.help_opened);

  wiring_->Release();
  PollToTheEnd();
  ExpectIdle("sent");
  EXPECT_EQ(view_.boxes, std::vector<std::string>{msg::kOk});
  EXPECT_TRUE(view_.state.status.starts_with("已发送：" + std::to_string(FrameSize(2)) + "字节"))
      << view_.state.status;
  EXPECT_EQ(view_.state.progress, FrameSize(2));
  // A push button had the focus: it goes to the edit box, Exit the default.
  EXPECT_EQ(view_.focus, Control::kText);

  view_.text = "Hi!";
  model_->OnTextChanged();
  EXPECT_EQ(view_.state.status, "");
  EXPECT_EQ(view_.state.progress_total, 0u);
}

// What ends a Send, and what does not: the state after each, as the table says.
TEST_F(WindowModelTest, StopExitAndCancelDuringASend) {
  struct Case {
    const char* name;
    WindowCommand command;
    std::deque<bool> answers;
    bool frame_whole;  // the board had the whole frame
    std::string outcome_box;
    std::optional<ModalResult> ended;
  };
  const std::size_t total = FrameSize(3);
  const Case cases[] = {
      {"Stop", WindowCommand::kStop, {}, false, msg::SendStopped(0, total), std::nullopt},
      {"Exit, no", WindowCommand::kExit, {false}, true, msg::kOk, std::nullopt},
      {"Exit, yes",
       WindowCommand::kExit,
       {true},
       false,
       msg::SendStopped(0, total),
       ModalResult::kOk},
      {"Esc", WindowCommand::kCancel, {}, false, msg::SendStopped(0, total), ModalResult::kCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_.boxes.clear();
    view_.ended.reset();
    view_.answers = c.answers;
    view_.text = "bye";
    HoldTheLine();
    wiring_->written.clear();
    model_->OnCommand(WindowCommand::kSend);
    WaitForTheDriverFull();
    // The question's box is up: the frame it asks about must not end under it.
    view_.on_question = [&] {
      for (int i = 0; i < 5; ++i) model_->OnTimer(WindowTimer::kSendPoll);
      EXPECT_TRUE(view_.state.sending);
    };
    model_->OnCommand(c.command);
    view_.on_question = nullptr;
    if (c.frame_whole) {
      ExpectSending();
      wiring_->Release();
    }
    PollToTheEnd();
    ASSERT_FALSE(view_.boxes.empty());
    EXPECT_EQ(view_.boxes.back(), c.outcome_box);
    if (c.command == WindowCommand::kExit) {
      EXPECT_EQ(view_.boxes.front(), msg::kConfirmExit);
    }
    EXPECT_EQ(view_.ended, c.ended);
    if (c.frame_whole) {
      EXPECT_EQ(wiring_->written.size(), total);
    }
    if (!c.ended) ExpectIdle(c.name);
    if (c.ended) break;  // the run is over: nothing further is drawn
  }
}

TEST_F(WindowModelTest, ExitAndEscOutsideASend) {
  struct Case {
    WindowCommand command;
    std::deque<bool> answers;
    std::vector<std::string> boxes;
    std::optional<ModalResult> ended;
    Control focus;  // after it
  };
  const Case cases[] = {
      {WindowCommand::kExit, {false}, {msg::kConfirmExit}, std::nullopt, Control::kText},
      {WindowCommand::kExit, {true}, {msg::kConfirmExit}, ModalResult::kOk, Control::kExit},
      {WindowCommand::kCancel, {}, {}, ModalResult::kCancel, Control::kExit},
  };
  for (const Case& c : cases) {
    view_.boxes.clear();
    view_.ended.reset();
    view_.answers = c.answers;
    // Clicked, Exit has the focus; answered no, the typing goes on.
    view_.focus = Control::kExit;
    model_->OnCommand(c.command);
    EXPECT_EQ(view_.boxes, c.boxes);
    EXPECT_EQ(view_.ended, c.ended);
    EXPECT_EQ(view_.focus, c.focus);
  }
}

// The radio buttons show the operator's choice whatever came of it; the port
// settings box stays open for a name refused, and closes otherwise.
TEST_F(WindowModelTest, PortChoiceAndPortSettings) {
  wiring_->devices = {"COM2"};
  model_->OnCommand(WindowCommand::kCom1);
  EXPECT_EQ(view_.state.checked_port, PORT_COM1);
  EXPECT_EQ(view_.boxes.size(), 1u);  // COM1 does not open
  bool closes = true;
  view_.on_port_settings = [&] { closes = model_->OnPortSettingsOk({"", "COM2"}); };
  model_->OnMenu(MenuEntry::kPortSettings);
  EXPECT_EQ(view_.settings_shown, (PortNames{"COM1", "COM2"}));
  EXPECT_FALSE(closes);
  EXPECT_EQ(view_.boxes.back(), msg::PortNameEmpty(1));
  view_.on_port_settings = [&] { closes = model_->OnPortSettingsOk({"COM2", "COM2"}); };
  model_->OnMenu(MenuEntry::kPortSettings);
  EXPECT_TRUE(closes);
  EXPECT_EQ(model_->Console().Ports().com1, "COM2");
  EXPECT_EQ(wiring_->open, "COM2");  // Com1, the port in use, opened anew
  model_->OnMenu(MenuEntry::kAbout);
  EXPECT_EQ(view_.about_boxes, 1);
}

// The box's own OK: a row it refuses is told of and keeps it open, with the
// focus on that row, before the console sees the names; rows it takes go to
// the console joined into a group's name.
TEST_F(WindowModelTest, PortSettingsBoxOk) {
  bool closes = true;
  std::optional<PortRow> focus;
  view_.on_port_settings = [&] {
    PortSettingsBox& box = *view_.settings_box;
    box.Add(PORT_COM2);
    closes = model_->OnPortSettingsOk(box);
    focus = box.Focus();
  };
  model_->OnMenu(MenuEntry::kPortSettings);
  EXPECT_FALSE(closes);
  EXPECT_EQ(focus, (PortRow{PORT_COM2, 1}));
  EXPECT_EQ(view_.boxes.back(), msg::PortNameEmpty(2));
  EXPECT_EQ(model_->Console().Ports(), (PortNames{"COM1", "COM2"}));

  view_.on_port_settings = [&] {
    PortSettingsBox& box = *view_.settings_box;
    box.Add(PORT_COM2);
    box.SetText({PORT_COM2, 1}, " COM7 ");
    closes = model_->OnPortSettingsOk(box);
  };
  model_->OnMenu(MenuEntry::kPortSettings);
  EXPECT_TRUE(closes);
  EXPECT_EQ(model_->Console().Ports(), (PortNames{"COM1", "COM2, COM7"}));
}

TEST_F(WindowModelTest, HelpOpensThePageNamedAfterTheProgramOrSaysWhy) {
  const std::string page = WindowModel::HelpPagePath();
  EXPECT_TRUE(page.ends_with("/window_model_test.html")) << page;
  std::filesystem::remove(page);
  model_->OnHelp();
  EXPECT_FALSE(view_.help_opened);
  EXPECT_EQ(view_.boxes, std::vector<std::string>{msg::WithCause(msg::kHelpNotShown, page)});
  test::WriteFile(page, "<p>help</p>");
  model_->OnHelp();
  std::filesystem::remove(page);
  EXPECT_EQ(view_.help_opened, page);
  EXPECT_EQ(view_.boxes.size(), 1u);
}

// The preview composes what a Send of the text puts on the line, and says in
// red why a text cannot go.
TEST_F(WindowModelTest, PreviewFollowsTheTextAndMarksWhatCannotGo) {
  view_.text = "a😀";
  model_->OnTextChanged();
  model_->OnTimer(WindowTimer::kPreview);
  EXPECT_TRUE(view_.preview_problem);
  EXPECT_EQ(model_->Preview().ProblemPosition(), 2u);
  view_.text = "ab";
  model_->OnTextChanged();
  model_->OnTimer(WindowTimer::kPreview);
  EXPECT_FALSE(view_.preview_problem);
}

}  // namespace
}  // namespace korvane
