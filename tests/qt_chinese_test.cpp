// Qt's own texts in the console window under LANG=C: the boxes' standard
// buttons and the edit box's menu come from Qt's Chinese translation, as the
// program loads it, so that no box mixes English buttons with Chinese text.
#include "qt_chinese.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <QtTest>
#include <functional>
#include <memory>

#include "console_window.h"

using korvane::InstallQtChinese;
using korvane::QtConsoleWindow;
using korvane::QtTranslationFor;

namespace {

// Whether `text` holds a CJK ideograph: a translated entry does, Qt's own
// English never.
bool HasChinese(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
  }
  return false;
}

}  // namespace

class QtChineseTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void translationFor_data();
  void translationFor();
  void boxButtons_data();
  void boxButtons();
  void editMenu();

 private:
  QTranslator translator_;
};

void QtChineseTest::initTestCase() {
  QCOMPARE(QLocale::system().name(), QStringLiteral("C"));
  QVERIFY2(InstallQtChinese(translator_), "qtbase_zh_CN.qm (qt6-translations-l10n) is missing");
}

void QtChineseTest::translationFor_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QString>("translation");
  QTest::newRow("C") << "C"
                     << "qtbase_zh_CN";
  QTest::newRow("POSIX") << "POSIX"
                         << "qtbase_zh_CN";
  QTest::newRow("English") << "en_US"
                           << "qtbase_zh_CN";
  QTest::newRow("German") << "de_DE"
                          << "qtbase_zh_CN";
  QTest::newRow("Simplified Chinese") << "zh_CN"
                                      << "qtbase_zh_CN";
  QTest::newRow("Singapore") << "zh_SG"
                             << "qtbase_zh_CN";
  QTest::newRow("Taiwan") << "zh_TW"
                          << "qtbase_zh_TW";
  QTest::newRow("Hong Kong") << "zh_HK"
                             << "qtbase_zh_TW";
  QTest::newRow("Traditional script") << "zh_Hant_CN"
                                      << "qtbase_zh_TW";
}

void QtChineseTest::translationFor() {
  QFETCH(QString, locale);
  QFETCH(QString, translation);
  QCOMPARE(QtTranslationFor(QLocale(locale)), translation);
}

void QtChineseTest::boxButtons_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QStringList>("buttons");
  QTest::newRow("question") << "question" << QStringList{"是(&Y)", "否(&N)"};
  QTest::newRow("warning") << "warning" << QStringList{"确定"};
  QTest::newRow("message") << "message" << QStringList{"确定"};
}

// The window's own boxes, as its model asks for them, answered with the
// last button (No for a question).
void QtChineseTest::boxButtons() {
  QFETCH(QString, kind);
  QFETCH(QStringList, buttons);
  QtConsoleWindow window;
  QStringList seen;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    look.stop();
    const QList<QAbstractButton*> shown = box->buttons();
    for (QAbstractButton* button : shown) seen << button->text();
    shown.back()->click();
  });
  look.start(10);
  if (kind == "question") {
    QVERIFY(!window.AskYesNo("是否确定退出系统？"));
  } else if (kind == "warning") {
    window.ShowAppMessage("找不到文件leddata.txt");
  } else {
    window.ShowConsoleMessage("ok!");
  }
  seen.sort();
  buttons.sort();
  QCOMPARE(seen, buttons);
}

// The edit box's own menu (right click in the text): every entry Chinese.
void QtChineseTest::editMenu() {
  QPlainTextEdit edit(QStringLiteral("欢迎"));
  std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  int entries = 0;
  for (const QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    ++entries;
    QVERIFY2(HasChinese(action->text()), qPrintable(action->text()));
  }
  QVERIFY(entries >= 5);
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QtChineseTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "qt_chinese_test.moc"
