// The real console window under Qt's offscreen platform: every control reaches
// its command, message boxes are found and answered as the operator would.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "core/korvane_dlg.h"
#include "core/messages.h"
#include "render/board_image.h"
#include "store/gb2312.h"
#include "tests/support/test_support.h"
#include "ui/korvane_window.h"
#include "ui/qt_surface.h"

using korvane::test::Pty;
using korvane::test::TempDir;

namespace {

// The caption every box must carry: this program file's name.
const QString kTitle = QStringLiteral("ui_test");

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

struct SeenBox {
  QString title;
  QMessageBox::Icon icon;
  QString text;
  QWidget* owner;
  bool yes_no;
};

// Watches for modal boxes while a command runs and answers them: questions
// from `answers` (yes when they run out), messages with OK. Any other modal
// window goes to `on_other_modal`, which must close it.
class BoxAnswerer : public QObject {
 public:
  BoxAnswerer() {
    connect(&timer_, &QTimer::timeout, this, &BoxAnswerer::Look);
    timer_.start(10);
  }
  std::deque<bool> answers;
  std::vector<SeenBox> seen;
  std::function<void(QWidget*)> on_other_modal;

 private:
  void Look() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) {
      if (on_other_modal) on_other_modal(modal);
      return;
    }
    const bool yes_no = box->button(QMessageBox::Yes) != nullptr;
    seen.push_back({box->windowTitle(), box->icon(), box->text(), box->parentWidget(), yes_no});
    if (!yes_no) {
      box->button(QMessageBox::Ok)->click();
      return;
    }
    const bool yes = answers.empty() || answers.front();
    if (!answers.empty()) answers.pop_front();
    box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
  }

  QTimer timer_;
};

std::string Gb2312(const QString& text) {
  return korvane::EncodeGb2312(text.toStdString()).bytes;
}

// A console and its window over the given devices, with the real font and the
// saved message in a temporary folder.
struct Console {
  Console(const std::string& com1, const std::string& com2, const TempDir& dir) {
    korvane::ConsoleFiles files;
    files.font = KORVANE_FONT_FILE;
    files.message = (dir / "leddata.txt").string();
    dlg = std::make_unique<korvane::CKorvaneDlg>(surface, korvane::PortNames{com1, com2}, files);
    window = std::make_unique<CKorvaneWindow>(*dlg, surface);
  }
  template <typename T>
  T* Find(const char* name) const {
    return window->findChild<T*>(QString::fromLatin1(name));
  }
  QWidget* Window() const { return window.get(); }
  QPlainTextEdit* Edit() const { return Find<QPlainTextEdit>("IDC_TEXT"); }
  void Open() {
    window->OnInitDialog();
    window->show();
  }

  QtOperatorSurface surface;
  std::unique_ptr<korvane::CKorvaneDlg> dlg;
  std::unique_ptr<CKorvaneWindow> window;
};

// A console whose ports do not exist, over a saved message: opened (unless
// told not to) and with nothing shown yet.
struct PortlessConsole {
  explicit PortlessConsole(const std::string& saved, bool open = true) {
    korvane::test::WriteFile(dir / "leddata.txt", saved);
    if (open) console.Open();
    answerer.seen.clear();
  }
  TempDir dir;
  BoxAnswerer answerer;
  Console console{(dir / "no-com1").string(), (dir / "no-com2").string(), dir};
};

// What a Send of `text` must put on the line, composed here from the real font.
std::vector<std::uint8_t> FrameFor(const QString& text) {
  auto font = std::make_unique<korvane::FontBuffer>();
  auto image = std::make_unique<korvane::ImageBuffer>();
  if (korvane::LoadFont(KORVANE_FONT_FILE, *font) != korvane::FontLoad::kLoaded) return {};
  std::string bytes = Gb2312(text);
  const int n = static_cast<int>(bytes.size());
  bytes.push_back(0);
  korvane::ComposeImage(*font, bytes.data(), n, *image);
  return korvane::test::ExpectedFrame(*image, n);
}

}  // namespace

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
  void help_data();
  void help();
  void commandLine_data();
  void commandLine();
};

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
  korvane::test::WriteFile(dir / "leddata.txt", Gb2312(Text("你好\nLED")));
  BoxAnswerer answerer;
  Console console(com1 ? pty1.slave_path() : (dir / "no-com1").string(),
                  com2 ? pty2.slave_path() : (dir / "no-com2").string(), dir);

  // Shown before the window exists: owned by nothing, the console's own box.
  QCOMPARE(int(answerer.seen.size()), port_message ? 1 : 0);
  if (port_message) {
    const SeenBox& box = answerer.seen[0];
    QVERIFY(box.text.startsWith(Text(korvane::msg::kNeitherPortOpens)));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.title, kTitle);
    QCOMPARE(box.owner, nullptr);
  }
  console.Open();
  QCOMPARE(console.Find<QRadioButton>("IDC_COM1")->isChecked(), checked == "IDC_COM1");
  QCOMPARE(console.Find<QRadioButton>("IDC_COM2")->isChecked(), checked == "IDC_COM2");
  QCOMPARE(console.Edit()->toPlainText(), Text("你好\nLED"));
  QCOMPARE(console.window->focusWidget(), console.Find<QPushButton>("IDOK"));
  QCOMPARE(console.window->windowTitle(), Text("Led Display Board"));
  QCOMPARE(int(answerer.seen.size()), port_message ? 1 : 0);
}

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
  console.Find<QPushButton>("IDC_SEND")->click();

  QCOMPARE(int(answerer.seen.size()), 1);
  const SeenBox& box = answerer.seen[0];
  QCOMPARE(box.icon, QMessageBox::Warning);
  QCOMPARE(box.title, kTitle);
  QCOMPARE(box.owner, console.Window());
  if (!mappable) {
    QCOMPARE(box.text, QString::fromStdString(korvane::EncodeGb2312(text.toStdString()).problem));
    QVERIFY(pty.Read(1, 200).empty());
    return;
  }
  QCOMPARE(box.text, Text(korvane::msg::kOk));
  const std::vector<std::uint8_t> expected = FrameFor(text);
  QVERIFY(!expected.empty());
  QVERIFY(pty.Read(expected.size() + 1, 500) == expected);
  QCOMPARE(std::string(console.dlg->Text()), Gb2312(text));
}

void UiTest::clearAndStop() {
  PortlessConsole portless(Gb2312(Text("旧信息")));
  BoxAnswerer& answerer = portless.answerer;
  Console& console = portless.console;
  console.Find<QPushButton>("IDC_STOP")->click();
  QCOMPARE(console.Edit()->toPlainText(), Text("旧信息"));
  console.Find<QPushButton>("IDC_CLEAR")->click();
  QCOMPARE(console.Edit()->toPlainText(), QString());
  QCOMPARE(int(answerer.seen.size()), 0);
}

void UiTest::sendCanBeStopped_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<int>("result");  // the modal run's result afterwards, 0 while it goes on
  QTest::newRow("Stop") << "Stop" << 0;
  QTest::newRow("Exit, answered yes") << "Exit" << korvane::IDOK;
  QTest::newRow("Esc") << "Esc" << korvane::IDCANCEL;
}

void UiTest::sendCanBeStopped() {
  QFETCH(QString, action);
  QFETCH(int, result);
  TempDir dir;
  Pty pty;
  korvane::test::WriteFile(dir / "leddata.txt", std::string(200, 'A'));
  BoxAnswerer answerer;
  Console console((dir / "no-com1").string(), pty.slave_path(), dir);
  console.Open();
  // Runs as soon as the Send takes events, after its first byte.
  QTimer::singleShot(0, console.window.get(), [&] {
    if (action == "Stop") console.Find<QPushButton>("IDC_STOP")->click();
    if (action == "Exit") console.Find<QPushButton>("IDOK")->click();
    if (action == "Esc") QTest::keyClick(console.Edit(), Qt::Key_Escape);
  });
  console.Find<QPushButton>("IDC_SEND")->click();

  const std::size_t whole = korvane::FrameSize(200);
  const std::size_t received = pty.Read(whole, 300).size();
  QVERIFY2(received > 0 && received < whole, QByteArray::number(qulonglong(received)));
  QVERIFY(!answerer.seen.empty());
  QCOMPARE(answerer.seen[0].text, Text(korvane::msg::kSendStopped));
  QCOMPARE(int(answerer.seen.size()), action == "Exit" ? 2 : 1);
  if (action == "Exit") QCOMPARE(answerer.seen[1].text, Text(korvane::msg::kConfirmExit));
  QCOMPARE(console.window->isVisible(), result == 0);
  if (result != 0) QCOMPARE(console.window->result(), result);
}

void UiTest::saveAndDisplay() {
  const std::string old_bytes = Gb2312(Text("旧信息"));
  PortlessConsole portless(old_bytes);
  BoxAnswerer& answerer = portless.answerer;
  Console& console = portless.console;
  const std::filesystem::path saved = portless.dir / "leddata.txt";
  const QString edited = Text("新信息\n第二行");
  console.Edit()->setPlainText(edited);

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
  QCOMPARE(korvane::test::ReadFile(saved), Gb2312(edited));
  QVERIFY(Gb2312(edited).find("\r\n") != std::string::npos);
  QCOMPARE(int(answerer.seen.size()), 2);

  console.Edit()->setPlainText(Text("丢弃"));
  console.Find<QPushButton>("IDC_DISPLAY")->click();
  QCOMPARE(console.Edit()->toPlainText(), edited);
  QCOMPARE(int(answerer.seen.size()), 2);
}

void UiTest::switchPort_data() {
  // Devices: "pty", "missing", or "late" (a link to a pty made after start-up).
  QTest::addColumn<QString>("com1");
  QTest::addColumn<QString>("com2");
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("message");   // the box's first line, or empty
  QTest::addColumn<QString>("receiver");  // the pty a Send then reaches: "com1", "com2" or ""
  QTest::newRow("Com1 to a pty") << "pty" << "pty" << "IDC_COM1" << "" << "com1";
  QTest::newRow("Com2 to a pty") << "pty" << "late" << "IDC_COM2" << "" << "com2";
  QTest::newRow("Com1 missing") << "missing" << "pty" << "IDC_COM1"
                                << Text(korvane::msg::kCom1DoesNotOpen) << "";
  QTest::newRow("Com2 missing") << "pty" << "missing" << "IDC_COM2"
                                << Text(korvane::msg::kCom2DoesNotOpen) << "";
}

void UiTest::switchPort() {
  QFETCH(QString, com1);
  QFETCH(QString, com2);
  QFETCH(QString, button);
  QFETCH(QString, message);
  QFETCH(QString, receiver);
  TempDir dir;
  korvane::test::WriteFile(dir / "leddata.txt", "");
  Pty pty1, pty2;
  const auto device = [&](const QString& kind, const Pty& pty, const char* name) {
    return kind == "pty" ? pty.slave_path() : (dir / name).string();
  };
  BoxAnswerer answerer;
  Console console(device(com1, pty1, "com1"), device(com2, pty2, "com2"), dir);
  console.Open();
  if (com2 == "late") std::filesystem::create_symlink(pty2.slave_path(), dir / "com2");
  answerer.seen.clear();

  auto* radio = console.Find<QRadioButton>(button.toLatin1().constData());
  QTest::mouseClick(radio, Qt::LeftButton);
  QVERIFY(radio->isChecked());
  if (message.isEmpty()) {
    QCOMPARE(int(answerer.seen.size()), 0);
  } else {
    QCOMPARE(int(answerer.seen.size()), 1);
    QVERIFY(answerer.seen[0].text.startsWith(message));
    QCOMPARE(answerer.seen[0].icon, QMessageBox::NoIcon);
    QCOMPARE(answerer.seen[0].owner, console.Window());
  }

  console.Find<QPushButton>("IDC_SEND")->click();
  const std::size_t frame = korvane::FrameSize(0);
  QCOMPARE(pty1.Read(frame, receiver == "com1" ? 1000 : 100).size(),
           receiver == "com1" ? frame : 0u);
  QCOMPARE(pty2.Read(frame, receiver == "com2" ? 1000 : 100).size(),
           receiver == "com2" ? frame : 0u);
  QCOMPARE(answerer.seen.back().text,
           Text(receiver.isEmpty() ? korvane::msg::kNoPortNotSent : korvane::msg::kOk));
}

void UiTest::enterAsksTheExitQuestion_data() {
  QTest::addColumn<QString>("target");
  QTest::addColumn<int>("key");
  QTest::newRow("Enter in the edit box") << "IDC_TEXT" << int(Qt::Key_Return);
  QTest::newRow("keypad Enter in the edit box") << "IDC_TEXT" << int(Qt::Key_Enter);
  QTest::newRow("Enter on Exit, as the window opens") << "IDOK" << int(Qt::Key_Return);
  QTest::newRow("Space on Exit, as the window opens") << "IDOK" << int(Qt::Key_Space);
}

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

  answerer.answers = {true};
  QTest::keyClick(widget, Qt::Key(key));
  QCOMPARE(int(answerer.seen.size()), 2);
  QVERIFY(!console.window->isVisible());
  QCOMPARE(console.window->result(), korvane::IDOK);
}

void UiTest::ctrlEnterTypesALineBreak() {
  PortlessConsole portless("");
  BoxAnswerer& answerer = portless.answerer;
  Console& console = portless.console;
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
  QCOMPARE(console.window->DoModal(), korvane::IDCANCEL);
  QCOMPARE(int(answerer.seen.size()), 0);
}

void UiTest::tabOrder() {
  PortlessConsole portless("");
  Console& console = portless.console;
  QVERIFY(QTest::qWaitForWindowActive(console.Window()));
  QStringList order;
  for (int i = 0; i < 8; ++i) {
    order << QApplication::focusWidget()->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  QCOMPARE(order, QStringList({"IDOK", "IDC_TEXT", "IDC_SEND", "IDC_STOP", "IDC_CLEAR",
                               "IDC_SAVE", "IDC_DISPLAY", "IDOK"}));
}

void UiTest::aboutEntryLastInMenu() {
  PortlessConsole portless("");
  BoxAnswerer& answerer = portless.answerer;
  Console& console = portless.console;
  const std::unique_ptr<QMenu> menu = console.window->CreateSystemMenu();
  const QList<QAction*> actions = menu->actions();
  QVERIFY(actions.size() >= 2);
  QVERIFY(actions[actions.size() - 2]->isSeparator());
  QCOMPARE(actions.last()->text(), Text("关于Korvane"));

  QStringList about;
  QWidget* about_owner = nullptr;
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
  const QUrl url = console.window->HelpUrl();
  QCOMPARE(url, QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/ui_test.html"));
  const std::filesystem::path page = url.toLocalFile().toStdString();
  if (installed) korvane::test::WriteFile(page, "<p>help</p>");
  std::optional<QUrl> opened;
  console.window->SetUrlOpener([&](const QUrl& shown) {
    opened = shown;
    return true;
  });
  QTest::keyClick(console.Edit(), Qt::Key_F1);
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

void UiTest::commandLine_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("out");
  QTest::addColumn<QString>("err");
  QTest::newRow("--version") << QStringList{"--version"} << 0 << "korvane 1.0.0.1\n" << "";
  QTest::newRow("--help") << QStringList{"--help"} << 0 << "usage: korvane" << "";
  QTest::newRow("unknown option") << QStringList{"--com3", "x"} << 2 << ""
                                  << "unexpected argument '--com3'";
  QTest::newRow("port without device") << QStringList{"--com2"} << 2 << ""
                                       << "--com2 needs a DEVICE";
}

void UiTest::commandLine() {
  QFETCH(QStringList, args);
  QFETCH(int, status);
  QFETCH(QString, out);
  QFETCH(QString, err);
  TempDir dir;
  std::vector<std::string> argv{std::string(KORVANE_BIN_DIR) + "/korvane"};
  for (const QString& arg : args) argv.push_back(arg.toStdString());
  const korvane::test::ProgramRun run = korvane::test::RunProgram(argv, dir.path());
  QCOMPARE(run.status, status);
  QVERIFY2(QString::fromStdString(run.out).startsWith(out), run.out.c_str());
  QVERIFY2(QString::fromStdString(run.err).contains(err), run.err.c_str());
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  UiTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "ui_test.moc"
