#include "console_window.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStyle>
#include <QTextBlock>
#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

#include "about_dlg.h"
#include "port_settings_dlg.h"
#include "text/clauses.h"
#include "text/messages.h"
#include "ui_korvane_dialog.h"

// The icon and the About box's picture live in the program's resources, which
// a static library must register itself, from outside any namespace.
static void InitKorvaneResources() { Q_INIT_RESOURCE(korvane); }

namespace korvane {

namespace {

// The document position of the 1-based character `position` of `text`, and
// its length there (2 for a character beyond the BMP).
std::pair<int, int> CharacterAt(const QString& text, std::size_t position) {
  int at = 0;
  for (std::size_t seen = 1; seen < position && at < text.size(); ++seen) {
    at += text.at(at).isHighSurrogate() ? 2 : 1;
  }
  return {at, at < text.size() && text.at(at).isHighSurrogate() ? 2 : 1};
}

QIcon KorvaneIcon() {
  QIcon icon;
  icon.addFile(QStringLiteral(":/korvane/korvane-16.xpm"), QSize(16, 16));
  icon.addFile(QStringLiteral(":/korvane/korvane-32.xpm"), QSize(32, 32));
  return icon;
}

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

void SetWrapped(QLabel* label, const std::string& text) {
  label->setText(BreakAtClauses(text));
  // A screen reader reads the text as it is, without the joiners.
  label->setAccessibleName(QString::fromStdString(text));
}

QString BreakAtClauses(const std::string& utf8) {
  // Qt may break a line between any two Chinese characters (还需/0:49): a
  // word joiner between the characters of each clause kept whole leaves the
  // breaks after its punctuation and spaces.
  QString wrapped;
  wrapped.reserve(static_cast<qsizetype>(utf8.size()));
  for (const Clause& clause : SplitClauses(utf8)) {
    const QString words =
        QString::fromUtf8(clause.words.data(), static_cast<qsizetype>(clause.words.size()));
    for (qsizetype i = 0; i < words.size(); ++i) {
      if (clause.whole && i > 0 && !words[i].isLowSurrogate()) wrapped += QChar(0x2060);
      wrapped += words[i];
    }
    wrapped += QString::fromUtf8(clause.end.data(), static_cast<qsizetype>(clause.end.size()));
  }
  return wrapped;
}

QtConsoleWindow::QtConsoleWindow()
    : m_ui(std::make_unique<Ui::IDD_KORVANE_DIALOG>()),
      m_openUrl([this](const QUrl& url) { return OpenWithXdgOpen(url); }) {
  InitKorvaneResources();
  m_ui->setupUi(this);
  // A fixed dialog: it minimises, but neither maximises nor resizes.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  if (const QScreen* screen = this->screen()) {
    FitHeight(screen->availableGeometry().height(),
              style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
  }
  setFixedSize(size());
  setWindowIcon(KorvaneIcon());
  if (const QScreen* screen = this->screen()) {
    // The caption on screen whatever else is: never above the room's top.
    const QRect room = screen->availableGeometry();
    QPoint at = room.center() - rect().center();
    at.setY(std::max(at.y(), room.top()));
    move(at);
  }
  // The edit box does not take Enter: it must reach Exit, the default button.
  m_ui->IDC_TEXT->installEventFilter(this);
  for (const auto& [link, text] : {std::pair{m_ui->IDC_PORT_SETTINGS_LINK, msg::kPortSettingsMenu},
                                   std::pair{m_ui->IDC_ABOUT_LINK, msg::kAboutBoxMenu}}) {
    link->setText(Text(text));
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(
        QStringLiteral("QPushButton { color: palette(link); text-decoration: underline;"
                       " text-align: right; border: none; padding: 0; }"
                       " QPushButton:disabled { color: palette(mid); }"));
  }
  for (const ItemHelp& help : ITEM_HELP) Item(help.item)->setToolTip(Text(ToolTip(help).c_str()));
  m_previewTimer.setSingleShot(true);
}

QtConsoleWindow::~QtConsoleWindow() {
  if (m_bBusyCursor) QApplication::restoreOverrideCursor();
}

void QtConsoleWindow::FitHeight(int room, int title_bar) {
  if (height() + title_bar <= room) return;
  const auto children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  const auto move_up = [](QWidget* widget, int by) { widget->move(widget->x(), widget->y() - by); };
  QPlainTextEdit* edit = m_ui->IDC_TEXT;
  QWidget* label = m_ui->IDC_STATIC_EDIT;
  const int edit_bottom = edit->geometry().bottom();
  const int preview_top = m_ui->IDC_PREVIEW->y();
  // The top margin smaller, and the edit box close under its caption.
  const int lift = label->y() - 6;
  const int closer = edit->y() - (label->geometry().bottom() + 1) - 4;
  for (QWidget* child : children) move_up(child, child == label ? lift : lift + closer);
  // The buttons two pixels apart, in their order down the column.
  std::vector<QWidget*> column{m_ui->IDC_CLEAR, m_ui->IDC_DISPLAY, m_ui->IDC_SAVE,
                               m_ui->IDC_SEND,  m_ui->IDC_STOP,    m_ui->IDOK};
  std::sort(column.begin(), column.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
  int y = column.front()->y();
  for (QWidget* button : column) {
    button->move(button->x(), y);
    y += button->height() + 2;
  }
  // The radio buttons closer in their group, the port's state under them,
  // and the group as tall as they need.
  QWidget* group = m_ui->IDC_STATIC_PORT;
  QWidget* com1 = m_ui->IDC_COM1;
  QWidget* com2 = m_ui->IDC_COM2;
  QWidget* state = m_ui->IDC_PORT_STATE;
  com1->move(com1->x(), group->y() + (com1->y() - group->y()) * 3 / 4);
  com2->move(com2->x(), com1->geometry().bottom() + 6);
  state->move(state->x(), com2->geometry().bottom() + 2);
  group->resize(group->width(), state->geometry().bottom() + 6 - group->y());
  const int new_bottom = std::max(y - 2, group->geometry().bottom() + 1) - 1;
  edit->resize(edit->width(), new_bottom - edit->y() + 1);
  // Under the edit box everything moves up with it, and under the preview
  // by as much again as its dots closer together take less.
  const int up = edit_bottom - (lift + closer) - new_bottom;
  const int strip_height = m_ui->IDC_PREVIEW->height();
  m_ui->IDC_PREVIEW->SetPitch(3);
  const int shrink = strip_height - m_ui->IDC_PREVIEW->height();
  for (QWidget* child : children) {
    if (child->y() <= new_bottom) continue;
    move_up(child, up + (child->y() > preview_top - lift - closer ? shrink : 0));
  }
  setFixedSize(width(), height() - lift - closer - up - shrink);
}

void QtConsoleWindow::Bind(WindowModel& model) {
  m_model = &model;
  const auto forward = [this](QAbstractButton* button, WindowCommand command) {
    connect(button, &QAbstractButton::clicked, this,
            [this, command] { m_model->OnCommand(command); });
  };
  // An assistive tool's Toggle checks a radio button without clicking it:
  // the operator's choice all the same. A click's own check comes before its
  // clicked, which forwards it (and forgets the
  // check first: the command may run a box's event loop); the model's drawing checks none (Render).
  for (const auto& radio_command : {std::pair{m_ui->IDC_COM1, WindowCommand::kCom1},
                                    std::pair{m_ui->IDC_COM2, WindowCommand::kCom2}}) {
    QRadioButton* radio = radio_command.first;
    const WindowCommand command = radio_command.second;
    connect(radio, &QAbstractButton::toggled, this, [this, command](bool checked) {
      if (!checked) return;
      m_toggled = command;
      QMetaObject::invokeMethod(
          this,
          [this, command] {
            if (m_toggled != command) return;
            m_toggled.reset();
            m_model->OnCommand(command);
          },
          Qt::QueuedConnection);
    });
    connect(radio, &QAbstractButton::clicked, this, [this] { m_toggled.reset(); });
  }
  forward(m_ui->IDOK, WindowCommand::kExit);
  forward(m_ui->IDC_SEND, WindowCommand::kSend);
  forward(m_ui->IDC_STOP, WindowCommand::kStop);
  forward(m_ui->IDC_CLEAR, WindowCommand::kClear);
  forward(m_ui->IDC_SAVE, WindowCommand::kSave);
  forward(m_ui->IDC_DISPLAY, WindowCommand::kDisplay);
  forward(m_ui->IDC_COM1, WindowCommand::kCom1);
  forward(m_ui->IDC_COM2, WindowCommand::kCom2);
  for (const ItemHelp& help : ITEM_HELP) {
    if (help.alt_key == 0) continue;
    auto* shortcut = new QShortcut(
        QKeySequence(QKeyCombination(Qt::AltModifier, static_cast<Qt::Key>(help.alt_key))), this);
    // Held down, the key switches the port once.
    shortcut->setAutoRepeat(false);
    connect(shortcut, &QShortcut::activated, this,
            [this, key = help.alt_key] { m_model->OnAltKey(key); });
  }
  connect(m_ui->IDC_PORT_SETTINGS_LINK, &QAbstractButton::clicked, this,
          [this] { m_model->OnMenu(MenuEntry::kPortSettings); });
  connect(m_ui->IDC_ABOUT_LINK, &QAbstractButton::clicked, this,
          [this] { m_model->OnMenu(MenuEntry::kAbout); });
  connect(m_ui->IDC_TEXT, &QPlainTextEdit::textChanged, this, [this] { m_model->OnTextChanged(); });
  connect(&m_sendTimer, &QTimer::timeout, this,
          [this] { m_model->OnTimer(WindowTimer::kSendPoll); });
  connect(&m_previewTimer, &QTimer::timeout, this,
          [this] { m_model->OnTimer(WindowTimer::kPreview); });
}

int QtConsoleWindow::DoModal() {
  OnInitDialog();
  return exec();
}

void QtConsoleWindow::OnInitDialog() {
  m_bOpen = true;
  m_model->OnInitDialog();
}

const TextPreview& QtConsoleWindow::Preview() const { return m_model->Preview(); }

void QtConsoleWindow::UpdatePreview() { m_model->OnTimer(WindowTimer::kPreview); }

QWidget* QtConsoleWindow::Widget(Control control) const {
  switch (control) {
    case Control::kExit:
      return m_ui->IDOK;
    case Control::kText:
      return m_ui->IDC_TEXT;
    case Control::kSend:
      return m_ui->IDC_SEND;
    case Control::kStop:
      return m_ui->IDC_STOP;
    case Control::kClear:
      return m_ui->IDC_CLEAR;
    case Control::kSave:
      return m_ui->IDC_SAVE;
    case Control::kDisplay:
      return m_ui->IDC_DISPLAY;
    case Control::kCom1:
      return m_ui->IDC_COM1;
    case Control::kCom2:
      return m_ui->IDC_COM2;
  }
  return nullptr;
}

QWidget* QtConsoleWindow::Item(const WindowItem& item) const {
  if (const auto* control = std::get_if<Control>(&item)) return Widget(*control);
  return std::get<MenuEntry>(item) == MenuEntry::kPortSettings ? m_ui->IDC_PORT_SETTINGS_LINK
                                                               : m_ui->IDC_ABOUT_LINK;
}

QTimer& QtConsoleWindow::Timer(WindowTimer timer) {
  return timer == WindowTimer::kSendPoll ? m_sendTimer : m_previewTimer;
}

void QtConsoleWindow::Render(const WindowState& state) {
  for (std::size_t i = 0; i < CONTROL_COUNT; ++i) {
    Widget(static_cast<Control>(i))->setEnabled(state.enabled[i]);
  }
  m_ui->IDC_PORT_SETTINGS_LINK->setEnabled(state.menu_offered);
  m_ui->IDC_ABOUT_LINK->setEnabled(state.menu_offered);
  for (const auto& [port, radio] :
       {std::pair{PORT_COM1, m_ui->IDC_COM1}, std::pair{PORT_COM2, m_ui->IDC_COM2}}) {
    if (state.checked_port != port || radio->isChecked()) continue;
    // The model's own choice, not the operator's toggle.
    const QSignalBlocker quiet(radio);
    radio->setChecked(true);
  }
  SetWrapped(m_ui->IDC_PORT_STATE, state.port_state);

  QProgressBar* bar = m_ui->IDC_PROGRESS_BAR;
  bar->setRange(0, static_cast<int>(std::max<std::size_t>(state.progress_total, 1)));
  bar->setValue(static_cast<int>(std::min(state.progress, state.progress_total)));
  // An idle bar says nothing, not "0%".
  bar->setTextVisible(state.progress_total > 0);
  SetWrapped(m_ui->IDC_PROGRESS_TEXT, state.status);

  if (state.sending != m_bBusyCursor) {
    m_bBusyCursor = state.sending;
    if (m_bBusyCursor) {
      QApplication::setOverrideCursor(Qt::BusyCursor);
    } else {
      QApplication::restoreOverrideCursor();
    }
  }
}

void QtConsoleWindow::ShowPreview(const PreviewView& preview) {
  m_ui->IDC_PREVIEW->ShowImage(preview.image->data(), preview.image->size(), preview.columns);
  QLabel* figures = m_ui->IDC_PREVIEW_FIGURES;
  SetWrapped(figures, preview.summary);
  figures->setStyleSheet(preview.problem ? QStringLiteral("color: #c00000;") : QString());

  // The character at fault is marked where it stands; the cursor stays.
  QPlainTextEdit* edit = m_ui->IDC_TEXT;
  QList<QTextEdit::ExtraSelection> marks;
  if (preview.mark_position > 0) {
    const auto [at, length] = CharacterAt(edit->toPlainText(), preview.mark_position);
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(edit->document());
    mark.cursor.setPosition(at);
    mark.cursor.setPosition(at + length, QTextCursor::KeepAnchor);
    mark.format.setBackground(QColor(0xc0, 0, 0));
    mark.format.setForeground(Qt::white);
    marks << mark;
  }
  edit->setExtraSelections(marks);
  if (preview.caret_column) m_ui->IDC_PREVIEW->EnsureColumnVisible(*preview.caret_column);
}

void QtConsoleWindow::MoveFocus(Control control) {
  Widget(control)->setFocus(Qt::OtherFocusReason);
}

std::optional<Control> QtConsoleWindow::FocusedControl() {
  const QWidget* focus = focusWidget();
  for (std::size_t i = 0; i < CONTROL_COUNT; ++i) {
    if (Widget(static_cast<Control>(i)) == focus) return static_cast<Control>(i);
  }
  return std::nullopt;
}

std::string QtConsoleWindow::EditTextBeforeCaret() {
  const QPlainTextEdit* edit = m_ui->IDC_TEXT;
  return edit->toPlainText().left(edit->textCursor().position()).toStdString();
}

void QtConsoleWindow::StartTimer(WindowTimer timer, std::chrono::milliseconds interval) {
  Timer(timer).start(interval);
}

void QtConsoleWindow::StopTimer(WindowTimer timer) { Timer(timer).stop(); }

std::string QtConsoleWindow::ReadEditText() { return m_ui->IDC_TEXT->toPlainText().toStdString(); }

void QtConsoleWindow::ReplaceEditText(const std::string& text) {
  m_ui->IDC_TEXT->setPlainText(QString::fromStdString(text));
}

void QtConsoleWindow::ReplaceEditTextUndoably(const std::string& text) {
  // One edit of the document, as typing over the whole text would be, which
  // one undo takes back; the caret goes to the start, as after setPlainText.
  QPlainTextEdit* edit = m_ui->IDC_TEXT;
  QTextCursor cursor(edit->document());
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.removeSelectedText();
  cursor.insertText(QString::fromStdString(text));
  cursor.endEditBlock();
  edit->moveCursor(QTextCursor::Start);
}

int QtConsoleWindow::ShowBox(int icon, const std::string& text, int buttons) {
  QMessageBox box(static_cast<QMessageBox::Icon>(icon), ApplicationTitle(), BreakAtClauses(text),
                  QMessageBox::StandardButtons(buttons), m_bOpen ? this : nullptr);
  // Texts carry device paths and the operator's own characters: never markup.
  box.setTextFormat(Qt::PlainText);
  // A screen reader reads the text without the joiners (the box's own label).
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
    label->setAccessibleName(QString::fromStdString(text));
  }
  if (buttons & QMessageBox::Yes) box.setDefaultButton(QMessageBox::Yes);
  return box.exec();
}

void QtConsoleWindow::ShowAppMessage(const std::string& text) {
  ShowBox(QMessageBox::Warning, text, QMessageBox::Ok);
}

void QtConsoleWindow::ShowConsoleMessage(const std::string& text) {
  ShowBox(QMessageBox::NoIcon, text, QMessageBox::Ok);
}

bool QtConsoleWindow::AskYesNo(const std::string& question) {
  return ShowBox(QMessageBox::Warning, question, QMessageBox::Yes | QMessageBox::No) !=
         QMessageBox::No;
}

void QtConsoleWindow::EndModal(ModalResult result) { done(static_cast<int>(result)); }

bool QtConsoleWindow::OpenHelpPage(const std::string& path) {
  return m_openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

bool QtConsoleWindow::OpenWithXdgOpen(const QUrl& url) {
  // QDesktopServices::openUrl says true once xdg-open has started, also when
  // xdg-open then finds nothing to open the page with: its exit says that.
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) return false;
  auto* process = new QProcess(this);
  const std::string page = url.toLocalFile().toStdString();
  const auto failed = [this, process, page](const std::string& why) {
    process->deleteLater();
    ShowAppMessage(msg::WithCause(msg::kHelpNotShown, page + "\n" + msg::NoPageOpener(why)));
  };
  connect(process, &QProcess::finished, this,
          [process, failed](int code, QProcess::ExitStatus how) {
            if (how == QProcess::NormalExit && code == 0) {
              process->deleteLater();
            } else {
              failed("xdg-open: " + std::to_string(code));
            }
          });
  connect(process, &QProcess::errorOccurred, this, [failed](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) failed("xdg-open");
  });
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  process->start(opener, {url.toLocalFile()});
  return true;
}

void QtConsoleWindow::SetUrlOpener(std::function<bool(const QUrl&)> opener) {
  m_openUrl = std::move(opener);
}

void QtConsoleWindow::RunAboutBox() {
  CAboutDlg about(this);
  about.exec();
}

void QtConsoleWindow::RunPortSettingsBox(PortSettingsBox& box) {
  CPortSettingsDlg dialog(this, box, [this, &box] { return m_model->OnPortSettingsOk(box); });
  dialog.exec();
}

std::unique_ptr<QMenu> QtConsoleWindow::CreateSystemMenu() {
  auto menu = std::make_unique<QMenu>(this);
  connect(menu->addAction(Text(msg::kMenuMinimize)), &QAction::triggered, this,
          &QWidget::showMinimized);
  connect(menu->addAction(Text(msg::kMenuClose)), &QAction::triggered, this,
          &QtConsoleWindow::reject);
  for (const MenuEntry entry : ADDED_MENU_ENTRIES) {
    menu->addSeparator();
    const char* text =
        entry == MenuEntry::kPortSettings ? msg::kPortSettingsMenu : msg::kAboutBoxMenu;
    connect(menu->addAction(Text(text)), &QAction::triggered, this,
            [this, entry] { m_model->OnMenu(entry); });
  }
  return menu;
}

void QtConsoleWindow::accept() { m_model->OnCommand(WindowCommand::kExit); }

void QtConsoleWindow::reject() { m_model->OnCommand(WindowCommand::kCancel); }

bool QtConsoleWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_ui->IDC_TEXT && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (key->modifiers() & Qt::ControlModifier) {
        m_ui->IDC_TEXT->insertPlainText(QStringLiteral("\n"));
      } else {
        m_ui->IDOK->click();
      }
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void QtConsoleWindow::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::HelpContents)) {
    m_model->OnHelp();
    return;
  }
  QDialog::keyPressEvent(event);
}

void QtConsoleWindow::contextMenuEvent(QContextMenuEvent* event) {
  if (m_model->State().menu_offered) CreateSystemMenu()->exec(event->globalPos());
}

QString QtConsoleWindow::ApplicationTitle() {
  return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

}  // namespace korvane
