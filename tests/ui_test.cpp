// The real console window under Qt's offscreen platform: every control reaches
// its command, message boxes are found and answered as the operator would.
#include <poll.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "console_window.h"
#include "core/korvane_dlg.h"
#include "core/window_model.h"
#include "link/board_frame.h"
#include "port_settings_dlg.h"
#include "preview_strip.h"
#include "render/board_image.h"
#include "render/strip.h"
#include "test_support.h"
#include "text/gb2312.h"
#include "text/messages.h"
#include "window_support.h"

using korvane::BreakAtClauses;
using korvane::CPortSettingsDlg;
using korvane::CPreviewStrip;
using korvane::QtConsoleWindow;
using korvane::test::Pty;
using korvane::test::TempDir;

namespace {

// The caption every box must carry: this program file's name.
const QString kTitle = QStringLiteral("ui_test");

using korvane::test::BoxAnswerer;
using korvane::test::FrameFor;
using korvane::test::Gb2312;
using korvane::test::ImageFor;
using korvane::test::SeenBox;
using korvane::test::Shown;
using korvane::test::Text;

// A console and its window over the given devices, with the real font and the
// saved message in a temporary folder.
struct Console {
  // Builds the window before the model, since the model takes the window by reference, and then
  // binds the window back to the model. COM1 and COM2 are the given devices, the font is the real
  // one and the message and korvane.ini live in `dir`; the console only starts up here, and Open
  // shows the window.
  Console(const std::string& com1, const std::string& com2, const TempDir& dir) {
    korvane::ConsoleFiles files;
    files.font = KORVANE_FONT_FILE;
    files.message = (dir / "leddata.txt").string();
    files.settings = (dir / "korvane.ini").string();
    window = std::make_unique<QtConsoleWindow>();
    model = std::make_unique<korvane::WindowModel>(*window, korvane::PortNames{com1, com2}, files);
    window->Bind(*model);
    // The quiet after an open is the console's own test's to look at.
    model->Console().SetLineTimes({.quiet_gap = {}, .paced = false});
    // Start-up tries the ports before any window is shown, so its box has no owner. A BoxAnswerer
    // must already exist to answer that box, which is why the fixtures declare theirs before the
    // Console.
    model->StartUp();
    // A pointer into the model, valid for as long as `model` lives; the tests read the console's
    // state (Sending, SendProgress, Ports) through it.
    dlg = &model->Console();
  }
  template <typename T>
  T* Find(const char* name) const {
    return window->findChild<T*>(QString::fromLatin1(name));
  }
  QWidget* Window() const { return window.get(); }
  QPlainTextEdit* Edit() const { return Find<QPlainTextEdit>("IDC_TEXT"); }
  // Runs the window's own initialization, which puts the saved message in the edit box or warns
  // that it is missing, and only then shows the window.
  void Open() {
    window->OnInitDialog();
    window->show();
  }

  std::unique_ptr<QtConsoleWindow> window;
  std::unique_ptr<korvane::WindowModel> model;
  korvane::CKorvaneDlg* dlg = nullptr;
};

// A console whose ports do not exist, over a saved message: opened (unless
// told not to) and with nothing shown yet.
struct PortlessConsole {
  // The members are built before this body runs: the answerer first, then the console, whose
  // start-up has already failed to open either port and been answered. The saved message is
  // written before Open, which reads it. Clearing `seen` drops the start-up box, so each test
  // counts only its own boxes.
  explicit PortlessConsole(const std::string& saved, bool open = true) {
    korvane::test::WriteFile(dir / "leddata.txt", saved);
    if (open) console.Open();
    answerer.seen.clear();
  }
  // The order matters: members are built in declaration order, `console` uses `dir`, and
  // `answerer` must be alive during the console's start-up.
  TempDir dir;
  BoxAnswerer answerer;
  Console console{(dir / "no-com1").string(), (dir / "no-com2").string(), dir};
};

// Reads a pty's master as a slow board would take the line: a few hundred
// bytes at a time with pauses, so that the console's writes fill the pty and
// wait for it.
class SlowReader {
 public:
  // thread_ is the last member, so reading starts only once the rest of the object is built.
  explicit SlowReader(int fd) : fd_(fd), thread_([this] { Run(); }) {}
  ~SlowReader() {
    stop_ = true;
    thread_.join();
  }
  std::size_t Count() const { return count_; }
  std::vector<std::uint8_t> Bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
  }
  // Waits until the line was idle for 300 ms (at most 20 s in all).
  void WaitIdle() const {
    std::size_t seen = Count();
    // 200 samples of 100 ms bound the wait at 20 s; a line that never goes quiet simply ends the
    // wait, and the test's own comparison decides.
    for (int i = 0; i < 200; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (Count() == seen && i % 3 == 2) return;
      if (Count() != seen) seen = Count();
    }
  }

 private:
  // Reads at most 256 bytes at a time with a 2 ms pause after each read, so at most about 128000
  // bytes a second leave the pty; a sender faster than that finds the pty full and must wait.
  void Run() {
    std::uint8_t chunk[256];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 20 ms poll timeout bounds how long the destructor's join waits once stop_ is set.
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n <= 0) continue;
      {
        std::lock_guard lock(mutex_);
        bytes_.insert(bytes_.end(), chunk, chunk + n);
      }
      // Counted after the bytes are stored, so Count never runs ahead of Bytes().
      count_ += static_cast<std::size_t>(n);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  int fd_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> count_{0};
  mutable std::mutex mutex_;
  std::vector<std::uint8_t> bytes_;
  std::thread thread_;
};

// A text of 301 blocks, 77060 bytes on the line: more than a pty holds.
QString LongText() { return QString(4800, QLatin1Char('A')); }

// A console on a pty read by a slow board, with the long text in its edit
// box, opened and with nothing shown yet.
struct LongSend {
  // The saved message is empty, so Open raises no box. COM1 does not exist and COM2 is the pty,
  // which `reader` drains from the moment it is built.
  LongSend() {
    korvane::test::WriteFile(dir / "leddata.txt", "");
    console.Open();
    console.Edit()->setPlainText(LongText());
  }
  TempDir dir;
  Pty pty;
  BoxAnswerer answerer;
  Console console{(dir / "no-com1").string(), pty.slave_path(), dir};
  // Declared last, so it is destroyed first and stops reading before the console and the pty go.
  SlowReader reader{pty.master()};
};

// Clicks Send and takes events until the frame has gone out and its outcome
// was shown (at most 30 s).
bool SendToTheEnd(Console& console, const BoxAnswerer& answerer) {
  // Counts the boxes before the click, so the wait ends only on this Send's outcome box and not on
  // an earlier one; gives false when that has not come within 30 s.
  const std::size_t before = answerer.seen.size();
  QTest::mouseClick(console.Find<QPushButton>("IDC_SEND"), Qt::LeftButton);
  return QTest::qWaitFor([&] { return !console.dlg->Sending() && answerer.seen.size() > before; },
                         30000);
}

// Opens "串口设置…" from the window's menu (or by `open`) and lets `operate`
// work the dialog as the operator would, each time it is in front: `operate`
// is told how often it was called before (a message box its OK raised puts
// the dialog in front again once answered). The dialog shows the ports
// `present`.
void WorkPortSettings(Console& console, BoxAnswerer& answerer,
                      const std::vector<korvane::SerialPort>& present,
                      const std::function<void(CPortSettingsDlg&, int)>& operate,
                      const std::function<void()>& open = {}) {
  // The dialog lists `present` instead of the ports found on the machine.
  console.model->SetPortLister([present] { return present; });
  int calls = 0;
  bool pending = false;
  // The answerer's timer calls this every 10 ms while the dialog is modal; `pending` lets only one
  // call of `operate` be queued each time the dialog is in front.
  answerer.on_other_modal = [&](QWidget* modal) {
    auto* dialog = qobject_cast<CPortSettingsDlg*>(modal);
    if (dialog == nullptr || pending) return;
    // Worked from the dialog's own event loop, not the answerer's timer,
    // which does not fire again for a box opened from within it.
    pending = true;
    // Queued with the dialog as context, so it is dropped if the dialog is gone first. The
    // references captured are to this function's locals, which are used only while the dialog is
    // up, inside the open() or trigger() call below.
    QTimer::singleShot(0, dialog, [&, dialog] {
      pending = false;
      operate(*dialog, calls++);
    });
  };
  if (open) {
    open();
  } else {
    const std::unique_ptr<QMenu> menu = console.window->CreateSystemMenu();
    // Triggers each menu entry whose text is the port settings entry's.
    for (QAction* action : menu->actions()) {
      if (action->text() == Text(korvane::msg::kPortSettingsMenu)) action->trigger();
    }
  }
  // Cleared so that a later modal window does not reach this function's ended locals.
  answerer.on_other_modal = nullptr;
  // In a helper, QVERIFY returns only from the helper; the failure is still recorded for the test
  // that is running.
  QVERIFY(calls > 0);
}

// nullptr when the dialog has no such row, which the tests use to count rows.
QComboBox* PortBox(CPortSettingsDlg& dialog, const char* name) {
  return dialog.findChild<QComboBox*>(QString::fromLatin1(name));
}

void Click(CPortSettingsDlg& dialog, const char* button) {
  dialog.findChild<QPushButton*>(QString::fromLatin1(button))->click();
}

// A QImage made over the raster's pixels does not own them; copy() gives an image that outlives
// the raster. Each row is width * 4 bytes of RGBA.
QImage Picture(const korvane::LedRaster& raster) {
  return QImage(raster.rgba.data(), raster.width, raster.height, raster.width * 4,
                QImage::Format_RGBA8888)
      .copy();
}

}  // namespace

// Qt Test runs each private slot as a test, in the order declared, and feeds a slot from its _data
// slot's rows when it has one.
class UiTest : public QObject {
  Q_OBJECT

 private slots:
  void startUp_data();
  void startUp();
  void missingSavedMessageShownOverTheWindow();
  void send_data();
  void send();
  void clearAndStop();
  void sendCanBeStopped_data();
  void sendCanBeStopped();
  void longSendShowsItsProgress();
  void longSendStopsHalfWay_data();
  void longSendStopsHalfWay();
  void previewShowsWhatTheBoardReceives_data();
  void previewShowsWhatTheBoardReceives();
  void previewMarksWhatCannotBeSent();
  void saveAndDisplay();
  void switchPort_data();
  void switchPort();
  void enterAsksTheExitQuestion_data();
  void enterAsksTheExitQuestion();
  void ctrlEnterTypesALineBreak();
  void cancelEndsAtOnce_data();
  void cancelEndsAtOnce();
  void tabOrder();
  void aboutEntryLastInMenu();
  void menuOrder();
  void settingsLinksBesideTheFigures();
  void tooltipsExplainEachControl();
  void portSettingsListThePortsPresent();
  void portSettingsOk_data();
  void portSettingsOk();
  void portSettingsCancelChangesNothing();
  void portSettingsRefuseAnEmptyName();
  void portSettingsMakeAGroupOfThreeBoards();
  void portSettingsFollowTheSharedCap();
  void commandLineStartsFromKorvaneIni();
  void menuWorksInTheUsersOwnFolder_data();
  void menuWorksInTheUsersOwnFolder();
  void help_data();
  void help();
  void helpSaysWhenNothingOpensThePage_data();
  void helpSaysWhenNothingOpensThePage();
  void textsWrapAtClauses();
  void commandLine_data();
  void commandLine();
};

// When both ports open, start-up chooses COM2; only when neither opens is there a box, raised at
// start-up.
void UiTest::startUp_data() {
  QTest::addColumn<bool>("com1");
  QTest::addColumn<bool>("com2");
  QTest::addColumn<QString>("checked");  // the radio button checked, or empty
  QTest::addColumn<bool>("port_message");
  QTest::newRow("COM2 opens") << true << true << "IDC_COM2" << false;
  QTest::newRow("only COM1 opens") << true << false << "IDC_COM1" << false;
  QTest::newRow("neither opens") << false << false << "" << true;
}

void UiTest::startUp() {
  QFETCH(bool, com1);
  QFETCH(bool, com2);
  QFETCH(QString, checked);
  QFETCH(bool, port_message);
  TempDir dir;
  Pty pty1, pty2;
  // A two-line saved message in GB2312, which Open must show decoded in the edit box.
  korvane::test::WriteFile(dir / "leddata.txt", Gb2312(Text("你好\nLED")));
  BoxAnswerer answerer;
  // A missing device is a name in the temporary folder that nothing creates.
  Console console(com1 ? pty1.slave_path() : (dir / "no-com1").string(),
                  com2 ? pty2.slave_path() : (dir / "no-com2").string(), dir);

  // Shown before the window exists: owned by nothing, the console's own box.
  QCOMPARE(int(answerer.seen.size()), port_message ? 1 : 0);
  if (port_message) {
    const SeenBox& box = answerer.seen[0];
    QVERIFY(box.text.startsWith(Text(korvane::msg::kNeitherPortOpens)));
    // The second line: how to choose the port in this window.
    QCOMPARE(box.text.split('\n').value(1), Text(korvane::msg::kChoosePortInWindow));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.title, kTitle);
    QCOMPARE(box.owner, nullptr);
  }
  // After Open the start-up box is still the only one: opening the window adds none.
  console.Open();
  QCOMPARE(console.Find<QRadioButton>("IDC_COM1")->isChecked(), checked == "IDC_COM1");
  QCOMPARE(console.Find<QRadioButton>("IDC_COM2")->isChecked(), checked == "IDC_COM2");
  QCOMPARE(console.Edit()->toPlainText(), Text("你好\nLED"));
  // The focus starts on Exit (IDOK), not on the edit box.
  QCOMPARE(console.window->focusWidget(), console.Find<QPushButton>("IDOK"));
  QCOMPARE(console.window->windowTitle(), Text("Led Display Board"));
  QCOMPARE(int(answerer.seen.size()), port_message ? 1 : 0);
}

// No leddata.txt is written, so Open finds no saved message, warns over the window and leaves the
// edit box empty; COM2 is a pty, so start-up raises nothing.
void UiTest::missingSavedMessageShownOverTheWindow() {
  TempDir dir;
  Pty pty;
  BoxAnswerer answerer;
  Console console((dir / "no-com1").string(), pty.slave_path(), dir);
  console.Open();
  QCOMPARE(int(answerer.seen.size()), 1);
  QCOMPARE(answerer.seen[0].text, Text(korvane::msg::kMessageNotFound));
  QCOMPARE(answerer.seen[0].icon, QMessageBox::Warning);
  QCOMPARE(answerer.seen[0].title, kTitle);
  QCOMPARE(answerer.seen[0].owner, console.Window());
  QCOMPARE(console.Edit()->toPlainText(), QString());
}

void UiTest::send_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("mappable");
  QTest::newRow("Chinese and Latin") << Text("LED 显示屏 ok, 第二行") << true;
  QTest::newRow("two lines") << Text("上\n下") << true;
  // A character with no GB2312 code: the Send must refuse the whole text.
  QTest::newRow("a character GB2312 lacks") << Text("显示😀") << false;
}

void UiTest::send() {
  QFETCH(QString, text);
  QFETCH(bool, mappable);
  TempDir dir;
  Pty pty;
  korvane::test::WriteFile(dir / "leddata.txt", "");
  BoxAnswerer answerer;
  Console console((dir / "no-com1").string(), pty.slave_path(), dir);
  console.Open();
  console.Edit()->setPlainText(text);
  // The only box is the Send's outcome, since the saved message exists and COM2 opens, so nothing
  // came before it.
  QVERIFY(SendToTheEnd(console, answerer));

  QCOMPARE(int(answerer.seen.size()), 1);
  const SeenBox& box = answerer.seen[0];
  QCOMPARE(box.icon, QMessageBox::Warning);
  QCOMPARE(box.title, kTitle);
  QCOMPARE(box.owner, console.Window());
  // Refused: the box quotes the encoder's own problem text, and not one byte reaches the pty in
  // 200 ms of quiet.
  if (!mappable) {
    QCOMPARE(box.text, QString::fromStdString(korvane::EncodeGb2312(text.toStdString()).problem));
    QVERIFY(pty.Read(1, 200).empty());
    return;
  }
  QCOMPARE(box.text, Text(korvane::msg::kOk));
  const std::vector<std::uint8_t> expected = FrameFor(text);
  QVERIFY(!expected.empty());
  // Asks for one byte more than the frame, so the read ends on 500 ms of quiet and any stray extra
  // byte would fail the comparison.
  QVERIFY(pty.Read(expected.size() + 1, 500) == expected);
  // The console keeps the GB2312 bytes of what it sent.
  QCOMPARE(std::string(console.dlg->Text()), Gb2312(text));
}

void UiTest::clearAndStop() {
  PortlessConsole portless(Gb2312(Text("旧信息")));
  BoxAnswerer& answerer = portless.answerer;
  Console& console = portless.console;
  // Stop with nothing going out changes nothing and raises no box.
  console.Find<QPushButton>("IDC_STOP")->click();
  QCOMPARE(console.Edit()->toPlainText(), Text("旧信息"));
  // The message loaded as the window opened is where the box's history starts.
  QVERIFY(!console.Edit()->document()->isUndoAvailable());
  // Clear empties the box as an edit the box can undo, not by resetting its history.
  console.Find<QPushButton>("IDC_CLEAR")->click();
  QCOMPARE(console.Edit()->toPlainText(), QString());
  QCOMPARE(int(answerer.seen.size()), 0);
  // Ctrl+Z brings back what Clear emptied.
  QTest::keyClick(console.Edit(), Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(console.Edit()->toPlainText(), Text("旧信息"));
}

// Esc and the close box cancel the window at once; Exit closes it with OK only when its question
// is answered yes.
void UiTest::sendCanBeStopped_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<int>("result");  // the modal run's result afterwards, 0 while it goes on
  QTest::newRow("Stop") << "Stop" << 0;
  QTest::newRow("Exit, answered yes") << "Exit" << int(korvane::ModalResult::kOk);
  QTest::newRow("Exit, answered no") << "Exit, no" << 0;
  QTest::newRow("Esc") << "Esc" << int(korvane::ModalResult::kCancel);
  QTest::newRow("the close box") << "close" << int(korvane::ModalResult::kCancel);
}

// Nobody reads the board's line: the frame fills the pty and waits there
// until the operator ends it; what the pty held is thrown away. Exit asks
// first, and a no leaves the frame going out.
void UiTest::sendCanBeStopped() {
  QFETCH(QString, action);
  QFETCH(int, result);
  TempDir dir;
  Pty pty;
  korvane::test::WriteFile(dir / "leddata.txt", "");
  BoxAnswerer answerer;
  Console console((dir / "no-com1").string(), pty.slave_path(), dir);
  console.Open();
  console.Edit()->setPlainText(LongText());
  // Nobody reads the pty's master, so the long frame fills the pty and the Send goes on waiting.
  QTest::mouseClick(console.Find<QPushButton>("IDC_SEND"), Qt::LeftButton);
  QVERIFY(console.dlg->Sending());
  // Waits until the line has taken more than 10000 bytes, so the action comes part way through the
  // frame.
  QVERIFY(QTest::qWaitFor([&] { return console.dlg->SendProgress().taken > 10000; }, 10000));
  const std::size_t taken = console.dlg->SendProgress().taken;
  if (action == "Stop") QTest::mouseClick(console.Find<QPushButton>("IDC_STOP"), Qt::LeftButton);
  if (action.startsWith("Exit")) {
    // The answer is queued before the click: yes for "Exit", no for "Exit, no".
    answerer.answers = {action == "Exit"};
    QTest::mouseClick(console.Find<QPushButton>("IDOK"), Qt::LeftButton);
  }
  if (action == "Esc") QTest::keyClick(console.Edit(), Qt::Key_Escape);
  if (action == "close") console.window->close();
  // After the no, Stop is clicked to end the frame, so the second box is its stopped outcome.
  if (action == "Exit, no") {
    QVERIFY(QTest::qWaitFor([&] { return !answerer.seen.empty(); }));
    QCOMPARE(answerer.seen[0].text, Text(korvane::msg::kConfirmExit));
    // The frame goes on, untouched: the line takes more of it once read.
    QVERIFY(console.dlg->Sending());
    QVERIFY(console.dlg->SendProgress().taken >= taken);
    QCOMPARE(int(answerer.seen.size()), 1);
    QVERIFY(console.window->isVisible());
    QTest::mouseClick(console.Find<QPushButton>("IDC_STOP"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !console.dlg->Sending() && answerer.seen.size() == 2; }));
    QVERIFY(answerer.seen[1].text.startsWith(Text(korvane::msg::kSendStopped)));
    return;
  }
  // Exit answered yes gives two boxes, the question and the stopped outcome; every other action
  // gives the outcome alone.
  QVERIFY(QTest::qWaitFor([&] {
    return !console.dlg->Sending() && answerer.seen.size() == (action == "Exit" ? 2u : 1u);
  }));

  // FrameSize(4800) is the whole frame, 77060 bytes. Reading now yields fewer than `taken` bytes,
  // since what the pty still held was thrown away when the Send ended.
  const std::size_t whole = korvane::FrameSize(LongText().size());
  const std::size_t received = pty.Read(whole, 300).size();
  QVERIFY2(received < taken, QByteArray::number(qulonglong(received)));
  const SeenBox& stopped = answerer.seen.back();
  QVERIFY(stopped.text.startsWith(Text(korvane::msg::kSendStopped)));
  QCOMPARE(int(answerer.seen.size()), action == "Exit" ? 2 : 1);
  if (action == "Exit") QCOMPARE(answerer.seen[0].text, Text(korvane::msg::kConfirmExit));
  // The window stays open only when the run goes on (result 0); otherwise its result must be the
  // one the action asked for.
  QCOMPARE(console.window->isVisible(), result == 0);
  if (result != 0) QCOMPARE(console.window->result(), result);
}

// `before` is the long text in the edit box, which Clear and Display must not change while the
// frame goes out.
void UiTest::longSendShowsItsProgress() {
  LongSend send;
  Console& console = send.console;
  const QString before = console.Edit()->toPlainText();
  const std::size_t whole = korvane::FrameSize(LongText().size());
  QVERIFY(!console.Find<QProgressBar>("IDC_PROGRESS_BAR")->isTextVisible());
  bool progress_shown = false, others_disabled = true, stop_enabled = true;
  int progress_values = 0, last_value = -1;
  // Fires every 5 ms while SendToTheEnd takes events, sampling the window mid-send and clicking
  // Clear and Display, which must do nothing then.
  QTimer meddler;
  connect(&meddler, &QTimer::timeout, [&] {
    if (!console.dlg->Sending()) return;
    auto* progress = console.Find<QProgressBar>("IDC_PROGRESS_BAR");
    progress_shown = progress_shown || (progress->isVisible() && progress->value() > 0);
    // Counts each change of the bar's value, so more than 5 shows the bar moving step by step
    // rather than jumping to its end.
    if (progress->value() != last_value) ++progress_values;
    last_value = progress->value();
    for (const char* name : {"IDC_SEND", "IDC_CLEAR", "IDC_SAVE", "IDC_DISPLAY", "IDC_COM1",
                             "IDC_COM2", "IDC_PORT_SETTINGS_LINK", "IDC_ABOUT_LINK"}) {
      others_disabled = others_disabled && !console.Find<QWidget>(name)->isEnabled();
    }
    // Stop and Exit must stay usable throughout, as they are the ways to end the Send.
    stop_enabled = stop_enabled && console.Find<QWidget>("IDC_STOP")->isEnabled() &&
                   console.Find<QWidget>("IDOK")->isEnabled();
    // An operator clicking the other commands while the frame goes out.
    QTest::mouseClick(console.Find<QPushButton>("IDC_CLEAR"), Qt::LeftButton);
    QTest::mouseClick(console.Find<QPushButton>("IDC_DISPLAY"), Qt::LeftButton);
  });
  meddler.start(5);
  QVERIFY(SendToTheEnd(console, send.answerer));
  meddler.stop();

  QCOMPARE(int(send.answerer.seen.size()), 1);
  QCOMPARE(send.answerer.seen[0].text, Text(korvane::msg::kOk));
  QVERIFY(progress_shown);
  QVERIFY2(progress_values > 5, QByteArray::number(progress_values));
  QVERIFY(others_disabled);
  QVERIFY(stop_enabled);
  QCOMPARE(console.Edit()->toPlainText(), before);
  for (const char* name : {"IDC_SEND", "IDC_CLEAR", "IDC_SAVE", "IDC_DISPLAY", "IDC_COM1",
                           "IDC_COM2", "IDC_PORT_SETTINGS_LINK", "IDC_ABOUT_LINK"}) {
    QVERIFY2(console.Find<QWidget>(name)->isEnabled(), name);
  }
  // Send, which the operator clicked, gives the focus to the edit box, where
  // the next message is typed: Exit is the default button again.
  QCOMPARE(console.window->focusWidget(), console.Find<QWidget>("IDC_TEXT"));
  QVERIFY(console.Find<QPushButton>("IDOK")->isDefault());
  auto* progress = console.Find<QProgressBar>("IDC_PROGRESS_BAR");
  auto* status = console.Find<QLabel>("IDC_PROGRESS_TEXT");
  // The bar ends full, at the whole frame of 77060 bytes, with its percentage now shown.
  QCOMPARE(progress->maximum(), int(whole));
  QCOMPARE(progress->value(), int(whole));
  QVERIFY(progress->isTextVisible());
  // The line tells how the Send ended, not how it went on.
  QVERIFY2(Shown(status).startsWith(Text("已发送：77060字节，用时")), qPrintable(Shown(status)));
  // ... until the text changes: then it describes nothing in the box.
  QTest::keyClick(console.Edit(), Qt::Key_B);
  // Any edit clears the outcome line and resets the bar.
  QCOMPARE(Shown(status), QString());
  QCOMPARE(progress->value(), 0);
  QVERIFY(!progress->isTextVisible());  // idle: no "0%"

  // The reader may still be draining the pty after the outcome box, so the test waits for the line
  // to go quiet before it compares the whole frame.
  send.reader.WaitIdle();
  QVERIFY(send.reader.Bytes() == FrameFor(LongText()));
}

void UiTest::longSendStopsHalfWay_data() {
  QTest::addColumn<QString>("action");
  QTest::newRow("the console's Stop, clicked") << "click";
  QTest::newRow("the console's Stop, by the keyboard") << "space";
}

// Stops the long Send once the slow reader has read a quarter of the frame, by a click or by Space
// on the focused Stop button.
void UiTest::longSendStopsHalfWay() {
  QFETCH(QString, action);
  LongSend send;
  Console& console = send.console;
  BoxAnswerer& answerer = send.answerer;
  SlowReader& reader = send.reader;
  const std::vector<std::uint8_t> expected = FrameFor(LongText());
  QVERIFY(!expected.empty());
  bool stopped = false;
  QTimer poll;
  connect(&poll, &QTimer::timeout, [&] {
    // `stopped` keeps the timer from acting a second time.
    if (stopped || reader.Count() < expected.size() / 4) return;
    stopped = true;
    auto* stop = console.Find<QPushButton>("IDC_STOP");
    if (action == "click") QTest::mouseClick(stop, Qt::LeftButton);
    if (action == "space") {
      stop->setFocus();
      QTest::keyClick(stop, Qt::Key_Space);
    }
  });
  poll.start(5);
  QVERIFY(SendToTheEnd(console, answerer));
  poll.stop();

  QVERIFY(stopped);
  QCOMPARE(int(answerer.seen.size()), 1);
  QVERIFY(answerer.seen[0].text.startsWith(Text(korvane::msg::kSendStopped)));
  QVERIFY(console.window->isVisible());
  reader.WaitIdle();
  const std::vector<std::uint8_t> partial = reader.Bytes();
  // What was read is at least the quarter that set off the stop and less than the frame, and it is
  // the frame's own first bytes.
  QVERIFY2(partial.size() >= expected.size() / 4 && partial.size() < expected.size(),
           QByteArray::number(qulonglong(partial.size())));
  QVERIFY(std::equal(partial.begin(), partial.end(), expected.begin()));

  // The port stays as it was: the next Send is a whole new frame on it.
  QVERIFY(SendToTheEnd(console, answerer));
  QCOMPARE(int(answerer.seen.size()), 2);
  QCOMPARE(answerer.seen[1].text, Text(korvane::msg::kOk));
  reader.WaitIdle();
  const std::vector<std::uint8_t> all = reader.Bytes();
  // Nothing of the stopped frame arrives later: the second frame follows the partial one directly,
  // so the total is the partial bytes plus one whole frame.
  QCOMPARE(all.size(), partial.size() + expected.size());
  QVERIFY(std::equal(expected.begin(), expected.end(), all.begin() + long(partial.size())));
}

// For example, "LED ok!" is 7 bytes: one block of 16 columns. In the last row, 中 follows 15 single
// bytes, so a double-byte glyph straddles the first block boundary.
void UiTest::previewShowsWhatTheBoardReceives_data() {
  QTest::addColumn<QString>("text");
  QTest::newRow("empty") << QString();
  QTest::newRow("ASCII") << Text("LED ok!");
  QTest::newRow("Chinese") << Text("显示屏");
  QTest::newRow("mixed, two lines") << Text("第1行 LED\n第二行");
  // 15 single bytes put the first half of 中 in column 15 of block 0.
  QTest::newRow("across block boundaries")
      << Text("0123456789ABCDE中文 crosses into block 1, then 2 and 3: 欢迎光临!");
}

void UiTest::previewShowsWhatTheBoardReceives() {
  QFETCH(QString, text);
  PortlessConsole portless("");
  Console& console = portless.console;
  console.Edit()->setPlainText(text);
  // n is the GB2312 byte count. The figures give bytes, blocks (n / 16 + 1) and seconds on the
  // line, the frame size divided by LINE_BYTES_PER_SECOND in whole seconds.
  const int n = int(Gb2312(text).size());
  const QString figures = QString::fromStdString(korvane::msg::PreviewFigures(
      n, n / 16 + 1, korvane::FrameSize(n) / korvane::LINE_BYTES_PER_SECOND));
  // QTRY_COMPARE takes events between tries, so the comparison holds once the window has handled
  // the edit.
  QTRY_COMPARE(Shown(console.Find<QLabel>("IDC_PREVIEW_FIGURES")), figures);

  const auto image = ImageFor(text);
  QVERIFY(image);
  // 16 columns a block: 0 to 15 bytes give 16 columns, 16 to 31 give 32.
  const int columns = 16 * (n / 16 + 1);
  const korvane::TextPreview& preview = console.window->Preview();
  QCOMPARE(preview.Columns(), columns);
  // Through StripPixels, compares only the text's columns of the window's preview with those of a
  // freshly composed image.
  QVERIFY(korvane::StripPixels(preview.Image().data(), preview.Image().size(), columns) ==
          korvane::StripPixels(image->data(), image->size(), columns));

  // What the operator sees, at both ends of the strip: the virtual board's
  // LED picture of the same image.
  const QImage whole =
      Picture(korvane::RenderLeds(image->data(), image->size(), columns, korvane::LedStyle{}));
  auto* strip = console.Find<CPreviewStrip>("IDC_PREVIEW");
  QCOMPARE(strip->StripWidth(), whole.width());
  QScrollBar* bar = strip->horizontalScrollBar();
  // Checks both ends of the scroll range: the viewport's grab must equal the slice of the full LED
  // picture that starts at the scroll position.
  for (const int at : {0, bar->maximum()}) {
    bar->setValue(at);
    const QImage shown =
        strip->viewport()->grab().toImage().convertToFormat(QImage::Format_RGBA8888);
    QCOMPARE(shown.height(), whole.height());
    QVERIFY2(shown == whole.copy(at, 0, shown.width(), shown.height()),
             qPrintable(QStringLiteral("scrolled to %1").arg(at)));
  }
}

void UiTest::previewMarksWhatCannotBeSent() {
  PortlessConsole portless("");
  Console& console = portless.console;
  QPlainTextEdit* edit = console.Edit();
  auto* figures = console.Find<QLabel>("IDC_PREVIEW_FIGURES");

  // 显 and 示 are one UTF-16 unit each; 😀 takes units 2 and 3, and 屏 is unit 4.
  const QString unmappable = Text("显示😀屏");
  edit->setPlainText(unmappable);
  QTextCursor cursor = edit->textCursor();
  // The cursor sits at 1, so the test can show that marking moves neither it nor the selection.
  cursor.setPosition(1);
  edit->setTextCursor(cursor);
  // Called directly, so the preview is up to date without taking events.
  console.window->UpdatePreview();
  const korvane::Gb2312Encoding encoded = korvane::EncodeGb2312(unmappable.toStdString());
  QCOMPARE(Shown(figures), QString::fromStdString(encoded.problem));
  QVERIFY(figures->styleSheet().contains(QStringLiteral("color")));
  const QList<QTextEdit::ExtraSelection> marks = edit->extraSelections();
  QCOMPARE(int(marks.size()), 1);
  QCOMPARE(marks[0].cursor.selectionStart(), 2);
  QCOMPARE(marks[0].cursor.selectionEnd(), 4);  // one character, two UTF-16 units
  QCOMPARE(edit->textCursor().position(), 1);
  QVERIFY(!edit->textCursor().hasSelection());
  // Only the mappable start is previewed: 显示 is 4 bytes, 4 / 16 + 1 = 1 block, 16 columns.
  QCOMPARE(console.window->Preview().Columns(), 16);  // 显示, as far as a Send could go

  // One byte over the limit: the figures say the text is too long, and no character is marked.
  edit->setPlainText(QString(korvane::MAX_IMAGE_TEXT_BYTES + 1, QLatin1Char('A')));
  console.window->UpdatePreview();
  QCOMPARE(Shown(figures), QString::fromStdString(korvane::msg::PreviewTooLong(
                               korvane::MAX_IMAGE_TEXT_BYTES + 1, korvane::MAX_IMAGE_TEXT_BYTES)));
  QCOMPARE(int(edit->extraSelections().size()), 0);

  edit->setPlainText(Text("好"));
  console.window->UpdatePreview();
  // A mappable text takes the warning colour away again.
  QVERIFY(figures->styleSheet().isEmpty());
}

// The saved file starts with the old message; Save asks before it overwrites the file, and Display
// reads back what was saved.
void UiTest::saveAndDisplay() {
  const std::string old_bytes = Gb2312(Text("旧信息"));
  PortlessConsole portless(old_bytes);
  BoxAnswerer& answerer = portless.answerer;
  Console& console = portless.console;
  const std::filesystem::path saved = portless.dir / "leddata.txt";
  const QString edited = Text("新信息\n第二行");
  console.Edit()->setPlainText(edited);

  // Answered no, the file keeps the old bytes.
  answerer.answers = {false};
  console.Find<QPushButton>("IDC_SAVE")->click();
  QCOMPARE(korvane::test::ReadFile(saved), old_bytes);
  QCOMPARE(int(answerer.seen.size()), 1);
  const SeenBox& question = answerer.seen[0];
  QCOMPARE(question.text, Text(korvane::msg::kConfirmOverwrite));
  QVERIFY(question.yes_no);
  QCOMPARE(question.icon, QMessageBox::Warning);
  QCOMPARE(question.title, kTitle);
  QCOMPARE(question.owner, console.Window());

  answerer.answers = {true};
  console.Find<QPushButton>("IDC_SAVE")->click();
  // Answered yes, the file holds the edit's GB2312 bytes, with the edit's line break written as CR
  // LF.
  QCOMPARE(korvane::test::ReadFile(saved), Gb2312(edited));
  QVERIFY(Gb2312(edited).find("\r\n") != std::string::npos);
  QCOMPARE(int(answerer.seen.size()), 2);

  console.Edit()->setPlainText(Text("丢弃"));
  // Display reads the saved message back over the unsaved edit, as an edit that can be undone, and
  // raises no box.
  console.Find<QPushButton>("IDC_DISPLAY")->click();
  QCOMPARE(console.Edit()->toPlainText(), edited);
  QCOMPARE(int(answerer.seen.size()), 2);
  // What Display replaced comes back with Ctrl+Z, and goes again with Ctrl+Y.
  QTest::keyClick(console.Edit(), Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(console.Edit()->toPlainText(), Text("丢弃"));
  QTest::keyClick(console.Edit(), Qt::Key_Y, Qt::ControlModifier);
  QCOMPARE(console.Edit()->toPlainText(), edited);
}

// Each row runs three times, once for each way of reaching the button, and the way is part of the
// row's name.
void UiTest::switchPort_data() {
  // Devices: "pty", "missing", or "late" (a link to a pty made after start-up).
  QTest::addColumn<QString>("com1");
  QTest::addColumn<QString>("com2");
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("message");   // the box's first line, or empty
  QTest::addColumn<QString>("receiver");  // the pty a Send then reaches: "com1", "com2" or ""
  // How the operator reaches the button: "click", "Alt" with its key, or
  // "toggle", an assistive tool's Toggle, which checks it without a click.
  QTest::addColumn<QString>("how");
  for (const char* how : {"click", "Alt", "toggle"}) {
    const auto row = [how](const char* name) -> QTestData& {
      return QTest::newRow((std::string(name) + ", " + how).c_str());
    };
    // Both ptys open at start-up, which then chooses COM2, so clicking Com1 is a switch.
    row("Com1 to a pty") << "pty"
                         << "pty"
                         << "IDC_COM1"
                         << ""
                         << "com1" << how;
    // COM2 is missing at start-up, which therefore chooses COM1; COM2's symlink appears only after
    // Open.
    row("Com2 to a pty") << "pty"
                         << "late"
                         << "IDC_COM2"
                         << ""
                         << "com2" << how;
    // The port clicked does not exist: the switch says so, and the next Send reaches no pty.
    row("Com1 missing") << "missing"
                        << "pty"
                        << "IDC_COM1" << Text(korvane::msg::kCom1DoesNotOpen) << "" << how;
    row("Com2 missing") << "pty"
                        << "missing"
                        << "IDC_COM2" << Text(korvane::msg::kCom2DoesNotOpen) << "" << how;
  }
}

void UiTest::switchPort() {
  QFETCH(QString, com1);
  QFETCH(QString, com2);
  QFETCH(QString, button);
  QFETCH(QString, message);
  QFETCH(QString, receiver);
  QFETCH(QString, how);
  TempDir dir;
  korvane::test::WriteFile(dir / "leddata.txt", "");
  Pty pty1, pty2;
  // Any kind other than "pty" names a path in the temporary folder, which stays missing for
  // "missing" and, for "late", until the symlink is made.
  const auto device = [&](const QString& kind, const Pty& pty, const char* name) {
    return kind == "pty" ? pty.slave_path() : (dir / name).string();
  };
  BoxAnswerer answerer;
  Console console(device(com1, pty1, "com1"), device(com2, pty2, "com2"), dir);
  console.Open();
  // Made after Open, so that only the switch, not start-up, can open it.
  if (com2 == "late") std::filesystem::create_symlink(pty2.slave_path(), dir / "com2");
  // Start-up boxes are not counted.
  answerer.seen.clear();

  auto* radio = console.Find<QRadioButton>(button.toLatin1().constData());
  QVERIFY(!radio->isChecked());  // a Toggle of a checked radio button does nothing
  if (how == "click") {
    QTest::mouseClick(radio, Qt::LeftButton);
  } else if (how == "Alt") {
    QVERIFY(QTest::qWaitForWindowActive(console.Window()));
    // Alt+1 and Alt+2 reach the radio buttons only while the window is active.
    QTest::keyClick(console.Window(), button == "IDC_COM1" ? Qt::Key_1 : Qt::Key_2,
                    Qt::AltModifier);
  } else {
    radio->toggle();
    // Its command follows once the toggle's own call has returned.
    QCoreApplication::processEvents();
  }
  QVERIFY(radio->isChecked());
  if (message.isEmpty()) {
    QCOMPARE(int(answerer.seen.size()), 0);
  } else {
    QCOMPARE(int(answerer.seen.size()), 1);
    QVERIFY(answerer.seen[0].text.startsWith(message));
    QCOMPARE(answerer.seen[0].icon, QMessageBox::NoIcon);
    QCOMPARE(answerer.seen[0].owner, console.Window());
  }

  QVERIFY(SendToTheEnd(console, answerer));
  // The edit box is empty, so the frame is that of a 0-byte text. The receiving pty gets the whole
  // frame within 1 s of quiet; the other yields nothing in 100 ms.
  const std::size_t frame = korvane::FrameSize(0);
  QCOMPARE(pty1.Read(frame, receiver == "com1" ? 1000 : 100).size(),
           receiver == "com1" ? frame : 0u);
  QCOMPARE(pty2.Read(frame, receiver == "com2" ? 1000 : 100).size(),
           receiver == "com2" ? frame : 0u);
  // A port that did not open is tried again by the Send, which then says it
  // went nowhere, with why; the state under the radio buttons says so too.
  if (receiver.isEmpty()) {
    QVERIFY(answerer.seen.back().text.startsWith(Text(korvane::msg::kNoPortNotSent) + "\n"));
  } else {
    QCOMPARE(answerer.seen.back().text, Text(korvane::msg::kOk));
  }
  const auto* state = console.Find<QLabel>("IDC_PORT_STATE");
  // The accessible name of the label under the radio buttons gives the port's state, with the
  // cause when the port did not open.
  QCOMPARE(state->accessibleName(),
           receiver.isEmpty() ? Text(korvane::msg::PortState(korvane::msg::kPortNotOpen,
                                                             korvane::msg::kCauseNoSuchFile)
                                         .c_str())
                              : Text(korvane::msg::kPortOpen));
  QVERIFY(state->isVisible());
}

// Plain and keypad Enter in the edit box, and Enter or Space on Exit, which has the focus as the
// window opens, each ask whether to exit.
void UiTest::enterAsksTheExitQuestion_data() {
  QTest::addColumn<QString>("target");
  QTest::addColumn<int>("key");
  QTest::newRow("Enter in the edit box") << "IDC_TEXT" << int(Qt::Key_Return);
  QTest::newRow("keypad Enter in the edit box") << "IDC_TEXT" << int(Qt::Key_Enter);
  QTest::newRow("Enter on Exit, as the window opens") << "IDOK" << int(Qt::Key_Return);
  QTest::newRow("Space on Exit, as the window opens") << "IDOK" << int(Qt::Key_Space);
}

// The same key goes to `widget` twice, answered no and then yes; the widget is looked up by its
// object name.
void UiTest::enterAsksTheExitQuestion() {
  QFETCH(QString, target);
  QFETCH(int, key);
  PortlessConsole portless("ab");
  BoxAnswerer& answerer = portless.answerer;
  Console& console = portless.console;
  QWidget* widget = console.window->findChild<QWidget*>(target);

  answerer.answers = {false};
  QTest::keyClick(widget, Qt::Key(key));
  QCOMPARE(int(answerer.seen.size()), 1);
  QCOMPARE(answerer.seen[0].text, Text(korvane::msg::kConfirmExit));
  QVERIFY(answerer.seen[0].yes_no);
  QCOMPARE(answerer.seen[0].icon, QMessageBox::Warning);
  QCOMPARE(answerer.seen[0].title, kTitle);
  QCOMPARE(answerer.seen[0].owner, console.Window());
  QVERIFY(console.window->isVisible());
  QCOMPARE(console.Edit()->toPlainText(), QStringLiteral("ab"));
  // Answered no, the typing goes on: the focus is in the edit box.
  QCOMPARE(console.window->focusWidget(), console.Find<QWidget>("IDC_TEXT"));

  // Answered yes, the window closes with OK.
  answerer.answers = {true};
  QTest::keyClick(widget, Qt::Key(key));
  QCOMPARE(int(answerer.seen.size()), 2);
  QVERIFY(!console.window->isVisible());
  QCOMPARE(console.window->result(), int(korvane::ModalResult::kOk));
}

void UiTest::ctrlEnterTypesALineBreak() {
  PortlessConsole portless("");
  BoxAnswerer& answerer = portless.answerer;
  Console& console = portless.console;
  // Ctrl+Enter types a line break in the edit box instead of asking whether to exit.
  QTest::keyClicks(console.Edit(), QStringLiteral("ab"));
  QTest::keyClick(console.Edit(), Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClicks(console.Edit(), QStringLiteral("cd"));
  QCOMPARE(console.Edit()->toPlainText(), QStringLiteral("ab\ncd"));
  QCOMPARE(int(answerer.seen.size()), 0);
}

void UiTest::cancelEndsAtOnce_data() {
  QTest::addColumn<bool>("escape");
  QTest::newRow("Esc") << true;
  QTest::newRow("close box") << false;
}

// The window is not opened beforehand: DoModal shows it, and the answerer, finding the window
// itself as the modal widget, cancels it by Esc or by the close box. DoModal then returns kCancel
// with no question asked.
void UiTest::cancelEndsAtOnce() {
  QFETCH(bool, escape);
  PortlessConsole portless("", false);
  BoxAnswerer& answerer = portless.answerer;
  Console& console = portless.console;
  answerer.on_other_modal = [&](QWidget* modal) {
    if (modal != console.Window()) return;
    if (escape) {
      QTest::keyClick(console.Edit(), Qt::Key_Escape);
    } else {
      console.window->close();
    }
  };
  QCOMPARE(console.window->DoModal(), int(korvane::ModalResult::kCancel));
  QCOMPARE(int(answerer.seen.size()), 0);
}

void UiTest::tabOrder() {
  PortlessConsole portless("");
  Console& console = portless.console;
  QVERIFY(QTest::qWaitForWindowActive(console.Window()));
  QStringList order;
  // Eight Tab presses from Exit go round the seven stops and back to Exit; the radio buttons and
  // the links are not among them.
  for (int i = 0; i < 8; ++i) {
    order << QApplication::focusWidget()->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  QCOMPARE(order, QStringList({"IDOK", "IDC_TEXT", "IDC_SEND", "IDC_STOP", "IDC_CLEAR", "IDC_SAVE",
                               "IDC_DISPLAY", "IDOK"}));
}

void UiTest::aboutEntryLastInMenu() {
  PortlessConsole portless("");
  BoxAnswerer& answerer = portless.answerer;
  Console& console = portless.console;
  // The menu's last two entries must be a separator and the About entry.
  const std::unique_ptr<QMenu> menu = console.window->CreateSystemMenu();
  const QList<QAction*> actions = menu->actions();
  QVERIFY(actions.size() >= 2);
  QVERIFY(actions[actions.size() - 2]->isSeparator());
  QCOMPARE(actions.last()->text(), Text("关于Korvane"));

  QStringList about;
  QWidget* about_owner = nullptr;
  // The About box is not a QMessageBox, so the answerer passes it here, which records its title,
  // each label with text and its OK button's caption, and then closes it with OK.
  answerer.on_other_modal = [&](QWidget* modal) {
    about << modal->windowTitle();
    for (const QLabel* label : modal->findChildren<QLabel*>()) {
      if (!label->text().isEmpty()) about << label->text();
    }
    about_owner = modal->parentWidget();
    auto* ok = modal->findChild<QPushButton*>(QStringLiteral("IDOK"));
    about << ok->text();
    ok->click();
  };
  actions.last()->trigger();
  QCOMPARE(about.value(0), QStringLiteral("About Korvane"));
  QVERIFY(about.contains(QStringLiteral("Korvane 1.0 ver")));
  QCOMPARE(about.last(), QStringLiteral("Ok"));
  QCOMPARE(about_owner, console.Window());
  QVERIFY(console.window->isVisible());
}

// Lists the whole menu, with each separator shown as "-".
void UiTest::menuOrder() {
  PortlessConsole portless("");
  const std::unique_ptr<QMenu> menu = portless.console.window->CreateSystemMenu();
  QStringList entries;
  for (const QAction* action : menu->actions()) {
    entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
  }
  QCOMPARE(entries, QStringList({Text(korvane::msg::kMenuMinimize), Text(korvane::msg::kMenuClose),
                                 "-", Text("串口设置…"), "-", Text("关于Korvane")}));
}

// The menu's entries are also in view, as links beside the preview's
// figures, below the template's controls: a click opens each box, and the
// focus and the default button stay where they were.
void UiTest::settingsLinksBesideTheFigures() {
  PortlessConsole portless("");
  BoxAnswerer& answerer = portless.answerer;
  Console& console = portless.console;
  QVERIFY(QTest::qWaitForWindowActive(console.Window()));
  auto* settings = console.Find<QPushButton>("IDC_PORT_SETTINGS_LINK");
  auto* about = console.Find<QPushButton>("IDC_ABOUT_LINK");
  const QRect figures = console.Find<QWidget>("IDC_PREVIEW_FIGURES")->geometry();
  for (QPushButton* link : {settings, about}) {
    QVERIFY(link->isVisible() && link->isEnabled());
    // NoFocus keeps a click on a link from moving the focus.
    QCOMPARE(link->focusPolicy(), Qt::NoFocus);
    QVERIFY(link->geometry().top() >= console.Edit()->geometry().bottom());
    QVERIFY(!link->geometry().intersects(figures));
    QVERIFY(console.Window()->rect().contains(link->geometry()));
    // Each link's caption fits its button without being clipped.
    QVERIFY(link->fontMetrics().horizontalAdvance(link->text()) <= link->width());
  }
  QCOMPARE(settings->text(), Text(korvane::msg::kPortSettingsMenu));
  QCOMPARE(about->text(), Text(korvane::msg::kAboutBoxMenu));

  // The focus before any box opens, which each box's closing must leave in place.
  QWidget* focus = console.window->focusWidget();
  QString settings_title;
  // Opened by a click on the link instead of from the menu.
  WorkPortSettings(
      console, answerer, {},
      [&](CPortSettingsDlg& dialog, int) {
        settings_title = dialog.windowTitle();
        Click(dialog, "IDCANCEL");
      },
      [&] { QTest::mouseClick(settings, Qt::LeftButton); });
  QCOMPARE(settings_title, Text(korvane::msg::kPortSettingsTitle));

  QString about_title;
  answerer.on_other_modal = [&](QWidget* modal) {
    about_title = modal->windowTitle();
    modal->findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
  };
  QTest::mouseClick(about, Qt::LeftButton);
  answerer.on_other_modal = nullptr;
  QCOMPARE(about_title, QStringLiteral("About Korvane"));
  QCOMPARE(console.window->focusWidget(), focus);
  QVERIFY(console.Find<QPushButton>("IDOK")->isDefault());
  QVERIFY(answerer.seen.empty());

  // Neither link is a tab stop: Alt+P and Alt+A open the same boxes, and
  // leave the focus where it was. (The offscreen platform, with no window
  // manager, gives the window back no activation once a box has closed.)
  const auto activate = [&] {
    console.window->activateWindow();
    return QTest::qWaitForWindowActive(console.Window());
  };
  QVERIFY(activate());
  settings_title.clear();
  WorkPortSettings(
      console, answerer, {},
      [&](CPortSettingsDlg& dialog, int) {
        settings_title = dialog.windowTitle();
        Click(dialog, "IDCANCEL");
      },
      [&] { QTest::keyClick(console.Window(), Qt::Key_P, Qt::AltModifier); });
  QCOMPARE(settings_title, Text(korvane::msg::kPortSettingsTitle));
  about_title.clear();
  QVERIFY(activate());
  answerer.on_other_modal = [&](QWidget* modal) {
    about_title = modal->windowTitle();
    modal->findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
  };
  // Alt+A opens About in the same way.
  QTest::keyClick(console.Window(), Qt::Key_A, Qt::AltModifier);
  answerer.on_other_modal = nullptr;
  QCOMPARE(about_title, QStringLiteral("About Korvane"));
  QCOMPARE(console.window->focusWidget(), focus);
  QVERIFY(answerer.seen.empty());
}

// Each control and link says in Chinese what it does, under its English
// caption, as its tooltip and to a screen reader; the keys that reach the
// radio buttons and the links are in their tips.
void UiTest::tooltipsExplainEachControl() {
  PortlessConsole portless("");
  Console& console = portless.console;
  // Pairs each control and link with the help entry it must show.
  const struct {
    const char* name;
    korvane::WindowItem item;
  } rows[] = {
      {"IDOK", korvane::Control::kExit},
      {"IDC_TEXT", korvane::Control::kText},
      {"IDC_SEND", korvane::Control::kSend},
      {"IDC_STOP", korvane::Control::kStop},
      {"IDC_CLEAR", korvane::Control::kClear},
      {"IDC_SAVE", korvane::Control::kSave},
      {"IDC_DISPLAY", korvane::Control::kDisplay},
      {"IDC_COM1", korvane::Control::kCom1},
      {"IDC_COM2", korvane::Control::kCom2},
      {"IDC_PORT_SETTINGS_LINK", korvane::MenuEntry::kPortSettings},
      {"IDC_ABOUT_LINK", korvane::MenuEntry::kAbout},
  };
  // There must be as many rows as help entries, so a help entry with no control here fails the
  // count.
  QCOMPARE(std::size(rows), korvane::ITEM_HELP.size());
  for (const auto& row : rows) {
    const auto* help = std::find_if(korvane::ITEM_HELP.begin(), korvane::ITEM_HELP.end(),
                                    [&](const korvane::ItemHelp& h) { return h.item == row.item; });
    QVERIFY2(help != korvane::ITEM_HELP.end(), row.name);
    auto* widget = console.Find<QWidget>(row.name);
    QVERIFY2(widget != nullptr, row.name);
    // The tooltip is built from the help entry, and a screen reader's description must be the same
    // text.
    QCOMPARE(widget->toolTip(), Text(korvane::ToolTip(*help).c_str()));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY2(accessible != nullptr, row.name);
    QCOMPARE(accessible->text(QAccessible::Description), widget->toolTip());
  }
  // Two tooltips are spelled out in full, so the format itself is fixed, and not only its
  // agreement with ToolTip.
  QCOMPARE(console.Find<QWidget>("IDC_DISPLAY")->toolTip(),
           Text("Display：重新读入已保存的信息（放弃当前修改）"));
  QCOMPARE(console.Find<QWidget>("IDC_COM2")->toolTip(),
           Text("Com2：关闭当前串口，打开串口2（Alt+2）"));
  // The captions stay the board's own.
  QCOMPARE(console.Find<QRadioButton>("IDC_COM1")->text(), QStringLiteral("Com1"));
  QCOMPARE(console.Find<QPushButton>("IDC_DISPLAY")->text(), QStringLiteral("Display"));
}

void UiTest::portSettingsListThePortsPresent() {
  TempDir dir;
  Pty pty;
  korvane::test::WriteFile(dir / "leddata.txt", "");
  BoxAnswerer answerer;
  const std::string com1 = (dir / "no-com1").string();
  // COM1 names no existing device; COM2 is a pty that is listed under a label.
  Console console(com1, pty.slave_path(), dir);
  console.Open();
  const std::string adapter = (dir / "no-usb9").string();
  // Two ports are present, the pty and a name that need not exist; each is shown by its label,
  // with its path as the item's data.
  const std::vector<korvane::SerialPort> present = {{pty.slave_path(), "board on a pty"},
                                                    {adapter, "ttyUSB9 (ftdi_sio)"}};
  QStringList seen;
  WorkPortSettings(console, answerer, present, [&](CPortSettingsDlg& dialog, int) {
    seen << dialog.windowTitle();
    for (const QLabel* label : dialog.findChildren<QLabel*>()) seen << label->text();
    for (const char* name : {"IDC_COM1_NAME", "IDC_COM2_NAME"}) {
      const QComboBox* box = PortBox(dialog, name);
      seen << QStringLiteral("%1: %2").arg(name, box->currentText());
      for (int i = 0; i < box->count(); ++i) {
        seen << box->itemText(i) + " = " + box->itemData(i).toString();
      }
      seen << QString::number(box->isEditable());
    }
    for (const char* name : {"IDOK", "IDCANCEL"}) {
      seen << dialog.findChild<QPushButton*>(QString::fromLatin1(name))->text();
    }
    Click(dialog, "IDCANCEL");
  });
  const QString q1 = QString::fromStdString(com1), q2 = QString::fromStdString(pty.slave_path());
  const QString usb = QString::fromStdString(adapter);
  // COM1's own path comes first, as both text and data, since it is not among the ports present;
  // COM2's path is, so its box shows the label. Both boxes are editable ("1"), and the buttons are
  // 确定 and 取消.
  QCOMPARE(seen, QStringList({Text("串口设置"), Text(korvane::msg::kPortSettingsHint), "Com1",
                              "Com2", "IDC_COM1_NAME: " + q1, q1 + " = " + q1,
                              "board on a pty = " + q2, "ttyUSB9 (ftdi_sio) = " + usb, "1",
                              "IDC_COM2_NAME: board on a pty", "board on a pty = " + q2,
                              "ttyUSB9 (ftdi_sio) = " + usb, "1", Text("确定"), Text("取消")}));
  // Cancel raised no box.
  QVERIFY(answerer.seen.empty());
}

void UiTest::portSettingsOk_data() {
  QTest::addColumn<QString>("box");    // the name changed
  QTest::addColumn<bool>("typed");     // typed in, or chosen from the list
  QTest::addColumn<QString>("radio");  // clicked afterwards, or empty
  QTest::newRow("Com1 typed, then its radio button") << "IDC_COM1_NAME" << true << "IDC_COM1";
  QTest::newRow("Com2, the port in use, from the list") << "IDC_COM2_NAME" << false << "";
  QTest::newRow("Com2, the port in use, typed") << "IDC_COM2_NAME" << true << "";
}

// Started on COM2 (a pty); the new device is another pty, which a Send then
// reaches: after the radio button's command, or at once for the port in use.
void UiTest::portSettingsOk() {
  QFETCH(QString, box);
  QFETCH(bool, typed);
  QFETCH(QString, radio);
  TempDir dir;
  Pty in_use, chosen;
  korvane::test::WriteFile(dir / "leddata.txt", "");
  BoxAnswerer answerer;
  const std::string com1 = (dir / "no-com1").string();
  // COM2 starts on `in_use`; the chosen box is then set to the path of `chosen`, either typed or
  // picked by its label.
  Console console(com1, in_use.slave_path(), dir);
  console.Open();
  answerer.seen.clear();
  WorkPortSettings(console, answerer, {{chosen.slave_path(), "the new board"}},
                   [&](CPortSettingsDlg& dialog, int) {
                     QComboBox* names = PortBox(dialog, box.toLatin1().constData());
                     if (typed) {
                       names->setEditText(QString::fromStdString(chosen.slave_path()));
                     } else {
                       names->setCurrentIndex(names->findText(QStringLiteral("the new board")));
                     }
                     Click(dialog, "IDOK");
                   });
  QVERIFY(answerer.seen.empty());
  // Only the edited name changes, and korvane.ini is written with CR LF line ends.
  const bool first = box == "IDC_COM1_NAME";
  const korvane::PortNames expected{first ? chosen.slave_path() : com1,
                                    first ? in_use.slave_path() : chosen.slave_path()};
  QCOMPARE(console.dlg->Ports(), expected);
  QCOMPARE(korvane::test::ReadFile(dir / "korvane.ini"),
           "[Ports]\r\nCom1=" + expected.com1 + "\r\nCom2=" + expected.com2 + "\r\n");

  // A changed COM1 takes effect only once its radio button is clicked; a changed COM2, the port in
  // use, is opened again at once.
  if (!radio.isEmpty()) {
    QTest::mouseClick(console.Find<QRadioButton>(radio.toLatin1().constData()), Qt::LeftButton);
    QVERIFY(answerer.seen.empty());
  }
  QVERIFY(SendToTheEnd(console, answerer));
  QCOMPARE(answerer.seen.back().text, Text(korvane::msg::kOk));
  // The Send reaches `chosen` only; `in_use` gets nothing in 100 ms.
  const std::size_t frame = korvane::FrameSize(0);
  QCOMPARE(chosen.Read(frame, 1000).size(), frame);
  QCOMPARE(in_use.Read(frame, 100).size(), 0u);
}

// Com2 made a group of three virtual boards in the dialog, a row added and
// removed on the way: every board gets the frame, and the dialog shows the
// group again a line a row.
void UiTest::portSettingsMakeAGroupOfThreeBoards() {
  TempDir dir;
  Pty a, b, c;
  korvane::test::WriteFile(dir / "leddata.txt", "");
  BoxAnswerer answerer;
  const std::string com1 = (dir / "no-com1").string();
  Console console(com1, a.slave_path(), dir);
  console.Open();
  answerer.seen.clear();
  // Row 1 is IDC_COM2_NAME; from row 2 on, row k is IDC_COM2_NAME_k.
  const auto row = [](CPortSettingsDlg& dialog, int number) {
    return PortBox(dialog, number == 1
                               ? "IDC_COM2_NAME"
                               : qPrintable(QStringLiteral("IDC_COM2_NAME_%1").arg(number)));
  };
  WorkPortSettings(console, answerer, {{b.slave_path(), "board b"}},
                   [&](CPortSettingsDlg& dialog, int) {
                     // A row that stands alone cannot be removed.
                     QVERIFY(!dialog.findChild<QPushButton*>("IDC_COM2_REMOVE_1")->isEnabled());
                     // Three adds make rows 1 to 4: the pty in use, an unplugged name, board b
                     // picked from the list, and c typed in.
                     for (int i = 0; i < 3; ++i) Click(dialog, "IDC_COM2_ADD");
                     row(dialog, 2)->setEditText(QStringLiteral("a board unplugged"));
                     row(dialog, 3)->setCurrentIndex(row(dialog, 3)->findText("board b"));
                     row(dialog, 4)->setEditText(QString::fromStdString(c.slave_path()));
                     // After removing row 2, three rows are left, so no row 4 remains once the
                     // removed widgets, deleted later, really are deleted.
                     Click(dialog, "IDC_COM2_REMOVE_2");
                     QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                     QVERIFY(row(dialog, 4) == nullptr);
                     Click(dialog, "IDOK");
                   });
  QVERIFY(answerer.seen.empty());
  // With the unplugged name gone the group is a, b and c: joined by ", " in COM2's name and split
  // into three line names.
  const std::vector<std::string> lines{a.slave_path(), b.slave_path(), c.slave_path()};
  const std::string group = lines[0] + ", " + lines[1] + ", " + lines[2];
  QCOMPARE(console.dlg->Ports().com2, group);
  QCOMPARE(console.dlg->LineNames(), lines);
  QCOMPARE(korvane::test::ReadFile(dir / "korvane.ini"),
           "[Ports]\r\nCom1=" + com1 + "\r\nCom2=" + group + "\r\n");

  QVERIFY(SendToTheEnd(console, answerer));
  QCOMPARE(answerer.seen.back().text, Text(korvane::msg::kOk));
  const std::size_t frame = korvane::FrameSize(0);
  // Every board gets the whole frame, and the outcome line says 3 of 3 boards received it.
  for (Pty* board : {&a, &b, &c}) QCOMPARE(board->Read(frame, 1000).size(), frame);
  QVERIFY(korvane::test::Shown(console.Find<QLabel>("IDC_PROGRESS_TEXT"))
              .endsWith(QString::fromStdString(korvane::msg::BoardsReceived(3, 3))));

  QStringList shown;
  // Opened again, the dialog shows one row for each name, board b by its label.
  WorkPortSettings(console, answerer, {{b.slave_path(), "board b"}},
                   [&](CPortSettingsDlg& dialog, int) {
                     for (int i = 1; row(dialog, i) != nullptr; ++i) {
                       shown << row(dialog, i)->currentText();
                     }
                     Click(dialog, "IDCANCEL");
                   });
  QCOMPARE(shown, QStringList({QString::fromStdString(a.slave_path()), QStringLiteral("board b"),
                               QString::fromStdString(c.slave_path())}));
}

// Rows are added up to the model's cap, the add button then disabled, and a
// remove enables it again; the focus is on the row each click leaves.
void UiTest::portSettingsFollowTheSharedCap() {
  PortlessConsole portless("");
  Console& console = portless.console;
  const korvane::PortNames before = console.dlg->Ports();
  int rows = 0;
  bool add_at_cap = true, add_after_remove = false;
  QString focus_after_add, focus_after_remove;
  WorkPortSettings(console, portless.answerer, {}, [&](CPortSettingsDlg& dialog, int) {
    auto* add = dialog.findChild<QPushButton*>(QStringLiteral("IDC_COM1_ADD"));
    // Adds rows until the button is disabled, with twice the cap as a bound on the clicks.
    for (std::size_t i = 0; i < 2 * korvane::PORT_GROUP_MAX_ROWS && add->isEnabled(); ++i) {
      add->click();
    }
    rows = 1;
    while (PortBox(dialog, qPrintable(QStringLiteral("IDC_COM1_NAME_%1").arg(rows + 1)))) ++rows;
    add_at_cap = add->isEnabled();
    focus_after_add = dialog.focusWidget() ? dialog.focusWidget()->objectName() : QString();
    // Removing row 3 enables the add button again.
    Click(dialog, "IDC_COM1_REMOVE_3");
    add_after_remove = add->isEnabled();
    focus_after_remove = dialog.focusWidget() ? dialog.focusWidget()->objectName() : QString();
    Click(dialog, "IDCANCEL");
  });
  QCOMPARE(std::size_t(rows), korvane::PORT_GROUP_MAX_ROWS);
  QVERIFY(!add_at_cap);
  QVERIFY(add_after_remove);
  // After the last add the focus is on the new last row; after the remove it is on the row before.
  QCOMPARE(focus_after_add, QStringLiteral("IDC_COM1_NAME_%1").arg(korvane::PORT_GROUP_MAX_ROWS));
  QCOMPARE(focus_after_remove,
           QStringLiteral("IDC_COM1_NAME_%1").arg(korvane::PORT_GROUP_MAX_ROWS - 1));
  // Cancel leaves the ports as they were.
  QCOMPARE(console.dlg->Ports(), before);
  QVERIFY(portless.answerer.seen.empty());
}

void UiTest::portSettingsCancelChangesNothing() {
  PortlessConsole portless("");
  Console& console = portless.console;
  const korvane::PortNames before = console.dlg->Ports();
  // Both names are edited and then cancelled: the ports stay as they were, and no korvane.ini is
  // made.
  WorkPortSettings(console, portless.answerer, {}, [&](CPortSettingsDlg& dialog, int) {
    PortBox(dialog, "IDC_COM1_NAME")->setEditText(QStringLiteral("COM5"));
    PortBox(dialog, "IDC_COM2_NAME")->setEditText(QStringLiteral("COM6"));
    Click(dialog, "IDCANCEL");
  });
  QCOMPARE(console.dlg->Ports(), before);
  QVERIFY(!std::filesystem::exists(portless.dir / "korvane.ini"));
  QVERIFY(portless.answerer.seen.empty());
}

void UiTest::portSettingsRefuseAnEmptyName() {
  PortlessConsole portless("");
  Console& console = portless.console;
  const korvane::PortNames before = console.dlg->Ports();
  QStringList still_open;
  // Called twice. The first call enters a blank name and clicks OK, which raises a warning and
  // leaves the dialog open; once that box is answered the dialog is in front again, and the second
  // call cancels.
  WorkPortSettings(console, portless.answerer, {}, [&](CPortSettingsDlg& dialog, int calls) {
    if (calls == 0) {
      // Two spaces count as an empty name.
      PortBox(dialog, "IDC_COM1_NAME")->setEditText(QStringLiteral("  "));
      Click(dialog, "IDOK");
      still_open << PortBox(dialog, "IDC_COM1_NAME")->currentText();
      // The focus on the row to mend.
      still_open << dialog.focusWidget()->objectName();
      return;
    }
    Click(dialog, "IDCANCEL");
  });
  QCOMPARE(still_open, QStringList({QStringLiteral("  "), QStringLiteral("IDC_COM1_NAME")}));
  QCOMPARE(int(portless.answerer.seen.size()), 1);
  QCOMPARE(portless.answerer.seen[0].text, QString::fromStdString(korvane::msg::PortNameEmpty(1)));
  QCOMPARE(portless.answerer.seen[0].icon, QMessageBox::Warning);
  QCOMPARE(console.dlg->Ports(), before);
  QVERIFY(!std::filesystem::exists(portless.dir / "korvane.ini"));
}

// The window reads korvane.ini from its current folder: --help shows the
// names it starts from.
void UiTest::commandLineStartsFromKorvaneIni() {
  TempDir dir;
  const std::string com1 = (dir / "ini-com1").string(), com2 = (dir / "ini-com2").string();
  // A korvane.ini with plain LF line ends, in the folder the program runs in.
  korvane::test::WriteFile(dir / "korvane.ini", "[Ports]\nCom1=" + com1 + "\nCom2=" + com2 + "\n");
  const korvane::test::ProgramRun run =
      korvane::test::RunProgram({std::string(KORVANE_BIN_DIR) + "/korvane", "--help"}, dir.path());
  QCOMPARE(run.status, 0);
  // Each name from korvane.ini appears as a default in the --help output.
  QVERIFY2(run.out.find("（默认" + com1 + "：") != std::string::npos, run.out.c_str());
  QVERIFY2(run.out.find("（默认" + com2 + "：") != std::string::npos, run.out.c_str());
}

void UiTest::menuWorksInTheUsersOwnFolder_data() {
  // @ stands for the test's folder. The run's own folder is @/here, which holds its own
  // korvane.ini.
  QTest::addColumn<QStringList>("env");     // set for the run; @ is the test's folder
  QTest::addColumn<QString>("menu");        // the folder --menu works in, under @; "": none
  QTest::addColumn<bool>("ini_there");      // korvane.ini is put there first
  QTest::addColumn<QString>("shown_from");  // whose korvane.ini --help shows: "menu", "here"
  QTest::addColumn<bool>("folder_refused");
  // With XDG_DATA_HOME set, --menu makes data/korvane, which has no korvane.ini yet, so neither
  // name is shown.
  QTest::newRow("made on first use")
      << QStringList{"XDG_DATA_HOME=@/data"} << "data/korvane" << false << "none" << false;
  QTest::newRow("its korvane.ini read")
      << QStringList{"XDG_DATA_HOME=@/data"} << "data/korvane" << true << "menu" << false;
  // An empty XDG_DATA_HOME falls back to HOME/.local/share/korvane.
  QTest::newRow("no XDG_DATA_HOME: under HOME")
      << QStringList{"XDG_DATA_HOME=", "HOME=@/home"} << "home/.local/share/korvane" << true
      << "menu" << false;
  // A file where the folder should be: the console says so and stays here.
  QTest::newRow("a file in its place")
      << QStringList{"XDG_DATA_HOME=@/here/korvane.ini"} << "" << false << "here" << true;
}

// --help shows the names korvane.ini gives, so it tells which folder the
// console works in.
void UiTest::menuWorksInTheUsersOwnFolder() {
  QFETCH(QStringList, env);
  QFETCH(QString, menu);
  QFETCH(bool, ini_there);
  QFETCH(QString, shown_from);
  QFETCH(bool, folder_refused);
  TempDir dir;
  // Creates the folder and a korvane.ini whose COM1 name tells which file was read.
  const auto ini = [](const std::filesystem::path& folder, const std::string& com1) {
    std::filesystem::create_directories(folder);
    korvane::test::WriteFile(folder / "korvane.ini", "[Ports]\nCom1=" + com1 + "\nCom2=x\n");
  };
  ini(dir / "here", "/dev/here-com1");
  if (ini_there) ini(dir / menu.toStdString(), "/dev/menu-com1");
  // /usr/bin/env applies the assignments to korvane's environment alone, not to the test's; an
  // assignment with nothing after = sets the variable empty.
  std::vector<std::string> argv{"/usr/bin/env"};
  for (QString assignment : env) {
    argv.push_back(
        assignment.replace("@", QString::fromStdString(dir.path().string())).toStdString());
  }
  argv.insert(argv.end(), {std::string(KORVANE_BIN_DIR) + "/korvane", "--menu", "--help"});
  const korvane::test::ProgramRun run = korvane::test::RunProgram(argv, dir / "here");
  QCOMPARE(run.status, 0);
  // The work folder exists after the run, made when it was missing.
  if (!menu.isEmpty()) QVERIFY(std::filesystem::is_directory(dir / menu.toStdString()));
  const bool from_menu = run.out.find("（默认/dev/menu-com1：") != std::string::npos;
  const bool from_here = run.out.find("（默认/dev/here-com1：") != std::string::npos;
  QCOMPARE(from_menu, shown_from == "menu");
  QCOMPARE(from_here, shown_from == "here");
  // kWorkFolderNotMade appears on standard error only when the folder was refused.
  QCOMPARE(run.err.find(korvane::msg::kWorkFolderNotMade) != std::string::npos, folder_refused);
  // --help lists the --menu option.
  QVERIFY2(run.out.find("--menu") != std::string::npos, run.out.c_str());
}

void UiTest::help_data() {
  QTest::addColumn<bool>("installed");
  QTest::newRow("help page beside the program") << true;
  QTest::newRow("no help page") << false;
}

void UiTest::help() {
  QFETCH(bool, installed);
  PortlessConsole portless("");
  BoxAnswerer& answerer = portless.answerer;
  Console& console = portless.console;
  // The help page is the program's name with .html, beside the program.
  const QUrl url =
      QUrl::fromLocalFile(QString::fromStdString(korvane::WindowModel::HelpPagePath()));
  QCOMPARE(url, QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/ui_test.html"));
  const std::filesystem::path page = url.toLocalFile().toStdString();
  // Installed only for the first row; the URL opener is replaced, so no browser starts.
  if (installed) korvane::test::WriteFile(page, "<p>help</p>");
  std::optional<QUrl> opened;
  console.window->SetUrlOpener([&](const QUrl& shown) {
    opened = shown;
    return true;
  });
  QTest::keyClick(console.Edit(), Qt::Key_F1);
  // Removed at once, so the page does not stay beside the test program for the next rows.
  std::filesystem::remove(page);
  if (installed) {
    QVERIFY(opened && *opened == url);
    QCOMPARE(int(answerer.seen.size()), 0);
  } else {
    QVERIFY(!opened);
    QCOMPARE(int(answerer.seen.size()), 1);
    QVERIFY(answerer.seen[0].text.startsWith(Text(korvane::msg::kHelpNotShown)));
  }
}

void UiTest::helpSaysWhenNothingOpensThePage_data() {
  QTest::addColumn<QString>("xdg_open");  // the script on PATH; "": none there
  QTest::addColumn<QString>("cause");     // what the box says under the path; "": no box
  QTest::newRow("no xdg-open") << ""
                               << "";
  QTest::newRow("xdg-open finds no browser")
      << "exit 3" << QString::fromStdString(korvane::msg::NoPageOpener("xdg-open: 3"));
  // The script writes its argument, the page's path, to xdg-open.opened beside itself and exits
  // with 0.
  QTest::newRow("a browser opens it") << "echo \"$1\" > \"$0.opened\""
                                      << "";
}

// The window's own opener, xdg-open, on a PATH of the test's: its failure to
// open the page is told, as its absence is.
void UiTest::helpSaysWhenNothingOpensThePage() {
  QFETCH(QString, xdg_open);
  QFETCH(QString, cause);
  PortlessConsole portless("");
  const std::string page = korvane::WindowModel::HelpPagePath();
  korvane::test::WriteFile(page, "<p>help</p>");
  const std::filesystem::path bin = portless.dir / "bin";
  std::filesystem::create_directory(bin);
  if (!xdg_open.isEmpty()) {
    korvane::test::WriteFile(bin / "xdg-open", "#!/bin/sh\n" + xdg_open.toStdString() + "\n");
    // Made executable, as PATH lookup runs only executable files.
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms(0755));
  }
  const QByteArray path = qgetenv("PATH");
  // PATH is just the test's bin folder, so the shell finds that script or no xdg-open at all; the
  // old PATH is put back afterwards.
  qputenv("PATH", QByteArray::fromStdString(bin.string()));
  QTest::keyClick(portless.console.Edit(), Qt::Key_F1);
  if (xdg_open.isEmpty()) {
    // With no xdg-open the box comes at once, with no wait.
    QCOMPARE(int(portless.answerer.seen.size()), 1);
  } else if (!cause.isEmpty()) {
    // A failing xdg-open is reported after it exits, so the test waits up to 10 s.
    QTRY_COMPARE_WITH_TIMEOUT(int(portless.answerer.seen.size()), 1, 10000);
    QVERIFY(portless.answerer.seen[0].text.contains(cause));
  } else {
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(bin / "xdg-open.opened"), 10000);
    QCOMPARE(korvane::test::ReadFile(bin / "xdg-open.opened"), page + "\n");
    QTest::qWait(200);  // its exit, which asks for no box
    QCOMPARE(int(portless.answerer.seen.size()), 0);
  }
  qputenv("PATH", path);
  std::filesystem::remove(page);
  // Any box that was raised must say the help was not shown.
  if (!portless.answerer.seen.empty()) {
    QVERIFY(portless.answerer.seen[0].text.startsWith(Text(korvane::msg::kHelpNotShown)));
  }
}

// Long texts wrap after a clause, never inside a short one (还需/0:49); the
// text read stays the same.
void UiTest::textsWrapAtClauses() {
  // A | in `wrapped` stands for U+2060, the word joiner.
  const struct {
    const char* text;
    const char* wrapped;  // | for U+2060
  } cases[] = {
      {"", ""},
      {"还需0:49", "还|需|0|:|4|9"},
      {"已发送：120字节，还需0:49", "已|发|送：1|2|0|字|节，还|需|0|:|4|9"},
      {"ok! 好", "o|k|! 好"},
      {"😀字", "😀|字"},
  };
  for (const auto& c : cases) {
    const QString wrapped = BreakAtClauses(c.text);
    QCOMPARE(QString(wrapped).replace(QChar(0x2060), QLatin1Char('|')), Text(c.wrapped));
    // Taking the joiners out gives back the text unchanged.
    QCOMPARE(Shown(wrapped), Text(c.text));
  }
  // A 41-character path comes back as it was, without joiners.
  const std::string path = "/" + std::string(40, 'a');  // longer than a line: its own breaks
  QCOMPARE(BreakAtClauses(path), QString::fromStdString(path));
}

void UiTest::commandLine_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("out");
  QTest::addColumn<QString>("err");
  // Status 0, with the version on standard output.
  QTest::newRow("--version") << QStringList{"--version"} << 0 << "korvane " KORVANE_VERSION "\n"
                             << "";
  QTest::newRow("--help") << QStringList{"--help"} << 0 << "用法：korvane"
                          << "";
  // Usage errors end with status 2 and the usage on standard error; an empty expected string
  // matches any output.
  QTest::newRow("unknown option") << QStringList{"--com3", "x"} << 2 << ""
                                  << "korvane：未知选项 --com3\n用法：korvane";
  QTest::newRow("port without device") << QStringList{"--com2"} << 2 << ""
                                       << "korvane：选项 --com2 需要一个值\n用法：korvane";
}

void UiTest::commandLine() {
  QFETCH(QStringList, args);
  QFETCH(int, status);
  QFETCH(QString, out);
  QFETCH(QString, err);
  TempDir dir;
  std::vector<std::string> argv{std::string(KORVANE_BIN_DIR) + "/korvane"};
  // Runs in a fresh temporary folder, so no korvane.ini is found there.
  for (const QString& arg : args) argv.push_back(arg.toStdString());
  const korvane::test::ProgramRun run = korvane::test::RunProgram(argv, dir.path());
  QCOMPARE(run.status, status);
  QVERIFY2(QString::fromStdString(run.out).startsWith(out), run.out.c_str());
  QVERIFY2(QString::fromStdString(run.err).contains(err), run.err.c_str());
}

int main(int argc, char** argv) {
  // Falls back to Qt's offscreen platform, so the tests run without a display unless a platform is
  // already set.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  UiTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "ui_test.moc"
