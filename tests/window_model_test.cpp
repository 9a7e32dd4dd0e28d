// The window model driven through an operator's sequences, on an in-memory
// serial line and a view that records what it is told to draw: the state
// after each step is what either window then shows.
#include "core/window_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "link/board_frame.h"
#include "test_support.h"
#include "text/messages.h"

namespace korvane {
namespace {

// A path as the seam takes it, UTF-8 on both systems.
std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// Records what the model has it draw, answers questions from `answers` (yes
// when they run out) and keeps the focus where the model puts it.
class RecordingView : public WindowView {
 public:
  std::string ReadEditText() override { return text; }
  void ReplaceEditText(const std::string& replaced) override {
    text = replaced;
    replaces.push_back({replaced, false});
  }
  void ReplaceEditTextUndoably(const std::string& replaced) override {
    text = replaced;
    replaces.push_back({replaced, true});
  }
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
    ++timer_starts[timer];
  }
  void StopTimer(WindowTimer timer) override { timers.erase(timer); }
  bool OpenHelpPage(const std::string& path) override {
    help_opened = path;
    return help_viewer;
  }
  void RunAboutBox() override { ++about_boxes; }
  void RunPortSettingsBox(PortSettingsBox& box) override {
    settings_shown = box.Names();
    settings_box = &box;
    if (on_port_settings) on_port_settings();
    settings_box = nullptr;
  }

  std::string text;
  std::vector<std::pair<std::string, bool>> replaces;  // each text, and whether undoably
  std::deque<bool> answers;
  std::vector<std::string> boxes;
  std::optional<ModalResult> ended;
  WindowState state;
  std::string preview_summary;
  bool preview_problem = false;
  int previews = 0;  // ShowPreview's calls
  std::optional<Control> focus;
  std::map<WindowTimer, std::chrono::milliseconds> timers;
  std::map<WindowTimer, int> timer_starts;  // StartTimer's calls
  std::optional<std::string> help_opened;
  bool help_viewer = true;  // a viewer opens the page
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
    wiring_->devices = {"COM1", "COM2"};
    model_ = std::make_unique<WindowModel>(view_, PortNames{"COM1", "COM2"}, Files("korvane.ini"),
                                           test::MemoryLinks(wiring_));
    model_->SetPortLister([] { return std::vector<SerialPort>{}; });
    model_->StartUp();
    model_->OnInitDialog();
  }

  // The files in the test's folder, with the port settings in `settings`.
  ConsoleFiles Files(const char* settings) const {
    ConsoleFiles files;
    files.font = dir_ / "hg16d.dat";
    files.installed_font.clear();
    files.message = dir_ / "leddata.txt";
    files.settings = dir_ / settings;
    return files;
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
  // Looked for in both folders, each named as the system writes it.
  files.installed_font = Utf8(dir_.path() / "bin" / ".." / "share" / "no-font.dat");
  files.message = dir_ / "no-leddata.txt";
  files.settings = dir_ / "korvane.ini";
  WindowModel model(view, PortNames{"COM1", "COM2"}, files, test::MemoryLinks(wiring_));
  model.StartUp();
  EXPECT_TRUE(view.boxes.empty());
  model.OnInitDialog();
  EXPECT_EQ(view.boxes, (std::vector<std::string>{
                            msg::FontNotFoundIn({Utf8(dir_.path()), Utf8(dir_.path() / "share")}),
                            msg::kMessageNotFound}));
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

// Clear and Display replace the text as an edit of the operator's, which the
// box's undo brings back; the load as the window opens starts its history.
TEST_F(WindowModelTest, ClearAndDisplayCanBeUndoneTheOpeningsLoadIsNot) {
  using Replaces = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(view_.replaces, (Replaces{{"LED", false}}));
  view_.text = "typed";
  model_->OnCommand(WindowCommand::kClear);
  model_->OnCommand(WindowCommand::kDisplay);
  EXPECT_EQ(view_.replaces, (Replaces{{"LED", false}, {"", true}, {"LED", true}}));
}

// Every control and link has one tip, and the keys reach what Tab does not:
// the radio buttons and the links.
TEST_F(WindowModelTest, EachItemHasATipAndTheKeysReachWhatTabDoesNot) {
  std::vector<WindowItem> items;
  std::string keys;
  for (const ItemHelp& help : ITEM_HELP) {
    EXPECT_TRUE(std::find(items.begin(), items.end(), help.item) == items.end());
    items.push_back(help.item);
    EXPECT_NE(std::string(help.tip), "");
    if (help.alt_key == 0) {
      EXPECT_EQ(ToolTip(help), help.tip);
      continue;
    }
    EXPECT_EQ(keys.find(help.alt_key), std::string::npos) << help.alt_key;
    keys += help.alt_key;
    EXPECT_EQ(ToolTip(help), msg::WithKey(help.tip, std::string("Alt+") + help.alt_key));
  }
  EXPECT_EQ(items.size(), CONTROL_COUNT + ADDED_MENU_ENTRIES.size());
  EXPECT_EQ(keys, "12PA");
}

// Alt with an item's key does what its click does, and what the click could
// not do while a frame goes out, the key does not either.
TEST_F(WindowModelTest, AltKeysDoWhatTheClicksDo) {
  struct Case {
    char key;
    bool during_send;
    bool known;
    int checked_port;
    std::string opened;  // the port opened last
    bool settings_shown;
    int about_boxes;
  };
  const Case cases[] = {
      {'1', false, true, PORT_COM1, "COM1", false, 0},
      {'2', false, true, PORT_COM2, "COM2", false, 0},
      {'P', false, true, PORT_COM2, "COM2", true, 0},
      {'A', false, true, PORT_COM2, "COM2", false, 1},
      {'Z', false, false, PORT_COM2, "COM2", false, 0},
      {'1', true, true, PORT_COM2, "COM2", false, 0},
      {'P', true, true, PORT_COM2, "COM2", false, 0},
      {'A', true, true, PORT_COM2, "COM2", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.key) + (c.during_send ? " during a Send" : ""));
    model_->OnCommand(WindowCommand::kCom2);
    view_.settings_shown.reset();
    view_.about_boxes = 0;
    if (c.during_send) {
      HoldTheLine();
      view_.text = "busy";
      model_->OnCommand(WindowCommand::kSend);
      ExpectSending();
    }
    EXPECT_EQ(model_->OnAltKey(c.key), c.known);
    EXPECT_EQ(view_.state.checked_port, c.checked_port);
    EXPECT_EQ(wiring_->open, c.opened);
    EXPECT_EQ(view_.settings_shown.has_value(), c.settings_shown);
    EXPECT_EQ(view_.about_boxes, c.about_boxes);
    if (c.during_send) {
      wiring_->Release();
      PollToTheEnd();
      ExpectIdle("sent");
    }
  }
  EXPECT_FALSE(model_->OnAltKey(0));
  // Held down, the key switches the port once.
  EXPECT_TRUE(model_->OnAltKey('1', true));
  EXPECT_EQ(view_.state.checked_port, PORT_COM2);
}

// A first start with no port: neither radio button is checked and the state
// says no port is chosen. The port settings' OK opens the port named, checks
// its radio button and shows it open; a failed switch shows it not open, and
// the Send that finds the board back shows it open again.
TEST_F(WindowModelTest, ThePortNamedInThePortSettingsIsOpenedCheckedAndShown) {
  RecordingView view;
  const ConsoleFiles files = Files("first-korvane.ini");
  auto wiring = std::make_shared<test::MemoryWiring>();  // no port at all
  WindowModel model(view, PortNames{"COM1", "COM2"}, files, test::MemoryLinks(wiring));
  model.SetPortLister([] { return std::vector<SerialPort>{}; });
  model.StartUp();
  model.OnInitDialog();
  EXPECT_EQ(view.state.checked_port, PORT_NONE);
  EXPECT_EQ(view.state.port_state, msg::PortState(msg::kPortNotOpen, msg::kPortNotChosen));

  wiring->devices = {"COM6"};
  view.boxes.clear();
  bool closes = false;
  view.on_port_settings = [&] { closes = model.OnPortSettingsOk({"COM1", "COM6"}); };
  model.OnMenu(MenuEntry::kPortSettings);
  EXPECT_TRUE(closes);
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_EQ(wiring->open, "COM6");
  EXPECT_EQ(view.state.checked_port, PORT_COM2);
  EXPECT_EQ(view.state.port_state, msg::kPortOpen);

  wiring->devices.clear();
  model.OnCommand(WindowCommand::kCom2);
  EXPECT_EQ(view.state.checked_port, PORT_COM2);
  EXPECT_EQ(view.state.port_state, msg::PortState(msg::kPortNotOpen, msg::kCauseIoError));

  wiring->devices = {"COM6"};
  view.boxes.clear();
  view.text = "Hi";
  model.OnCommand(WindowCommand::kSend);
  EXPECT_EQ(view.state.port_state, msg::kPortOpen);
  for (int i = 0; i < 2000 && view.timers.count(WindowTimer::kSendPoll); ++i) {
    model.OnTimer(WindowTimer::kSendPoll);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(view.boxes, std::vector<std::string>{msg::kOk});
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
  // The page as the system writes it: from the root, no "." or ".." steps,
  // the system's own separators.
  const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
  EXPECT_TRUE(page.ends_with(sep + "window_model_test.html")) << page;
  const std::filesystem::path written(std::u8string(page.begin(), page.end()));
  EXPECT_EQ(written, std::filesystem::path(written).lexically_normal().make_preferred()) << page;
  EXPECT_TRUE(written.is_absolute()) << page;
  const std::string installed = InstalledDataFile("window_model_test.html");
  EXPECT_EQ(installed.find(sep + ".."), std::string::npos) << installed;
  EXPECT_TRUE(installed.ends_with(sep + "share" + sep + "korvane" + sep + "window_model_test.html"))
      << installed;
  std::filesystem::remove(page);
  model_->OnHelp();
  EXPECT_FALSE(view_.help_opened);
  EXPECT_EQ(view_.boxes, std::vector<std::string>{msg::HelpNotShown(page, msg::kHelpPageMissing)});
  test::WriteFile(page, "<p>help</p>");
  model_->OnHelp();
  EXPECT_EQ(view_.help_opened, page);
  EXPECT_EQ(view_.boxes.size(), 1u);
  // A page there that no viewer opens says so.
  view_.help_viewer = false;
  model_->OnHelp();
  std::filesystem::remove(page);
  EXPECT_EQ(view_.boxes, (std::vector<std::string>{msg::HelpNotShown(page, msg::kHelpPageMissing),
                                                   msg::HelpNotShown(page, msg::kHelpNoViewer)}));
}

// A burst of keystrokes starts the preview's timer once, for the next turn
// of the window's event loop, and none of them puts it off: the burst comes to
// one composition, of the text as the last keystroke left it.
TEST_F(WindowModelTest, ABurstOfChangesComesToOneCompositionAtTheNextTurn) {
  EXPECT_EQ(PREVIEW_DELAY, std::chrono::milliseconds(0));
  const int previews = view_.previews;
  const int starts = view_.timer_starts[WindowTimer::kPreview];
  for (const char* typed : {"H", "Hi", "Hi!"}) {
    view_.text = typed;
    model_->OnTextChanged();
  }
  EXPECT_EQ(view_.timer_starts[WindowTimer::kPreview], starts + 1);
  EXPECT_EQ(view_.timers.at(WindowTimer::kPreview), PREVIEW_DELAY);
  EXPECT_EQ(view_.previews, previews);
  model_->OnTimer(WindowTimer::kPreview);
  EXPECT_EQ(view_.previews, previews + 1);
  EXPECT_FALSE(view_.timers.count(WindowTimer::kPreview));
  EXPECT_EQ(view_.preview_summary, msg::PreviewFigures(3, 1, FrameSize(3) / LINE_BYTES_PER_SECOND));
  // The next change is a burst of its own.
  view_.text = "Hi!?";
  model_->OnTextChanged();
  EXPECT_EQ(view_.timer_starts[WindowTimer::kPreview], starts + 2);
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
