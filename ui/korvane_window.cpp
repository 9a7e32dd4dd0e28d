#include "ui/korvane_window.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTextBlock>
#include <algorithm>
#include <string>

#include "text/messages.h"
#include "ui/about_dlg.h"
#include "ui/port_settings_dlg.h"
#include "ui_korvane_dialog.h"

// The icon and the About box's picture live in the program's resources, which
// a static library must register itself.
static void InitKorvaneResources() { Q_INIT_RESOURCE(korvane); }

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

}  // namespace

CKorvaneWindow::CKorvaneWindow(korvane::CKorvaneDlg& console, QtOperatorSurface& surface)
    : m_ui(std::make_unique<Ui::IDD_KORVANE_DIALOG>()),
      m_console(console),
      m_surface(surface),
      m_openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      m_listPorts(&korvane::ListSerialPorts),
      m_preview(std::make_unique<korvane::TextPreview>()) {
  InitKorvaneResources();
  m_ui->setupUi(this);
  // A fixed dialog: it minimises, but neither maximises nor resizes.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(size());
  setWindowIcon(KorvaneIcon());
  if (const QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }

  // The edit box does not take Enter: it must reach Exit, the default button.
  m_ui->IDC_TEXT->installEventFilter(this);

  connect(m_ui->IDOK, &QPushButton::clicked, this, [this] { m_console.OnOK(); });
  connect(m_ui->IDC_SEND, &QPushButton::clicked, this, [this] { m_console.OnSend(); });
  connect(m_ui->IDC_STOP, &QPushButton::clicked, this, [this] { m_console.OnStop(); });
  connect(m_ui->IDC_CLEAR, &QPushButton::clicked, this, [this] { m_console.OnClear(); });
  connect(m_ui->IDC_SAVE, &QPushButton::clicked, this, [this] { m_console.OnSave(); });
  connect(m_ui->IDC_DISPLAY, &QPushButton::clicked, this, [this] { m_console.OnDisplay(); });
  connect(m_ui->IDC_COM1, &QRadioButton::clicked, this, [this] { m_console.OnCom1(); });
  connect(m_ui->IDC_COM2, &QRadioButton::clicked, this, [this] { m_console.OnCom2(); });

  m_surface.Attach(this, m_ui->IDC_TEXT);
  m_surface.SetSendHandlers([this](bool sending) { OnSending(sending); },
                            [this](std::size_t on_line, std::size_t total, const QString& text) {
                              ShowSendProgress(on_line, total, text);
                            });
  // The frame goes out on the console's writer; the window asks how it
  // stands ten times a second or more, and goes on drawing meanwhile.
  constexpr int kSendPollMs = 40;
  m_sendTimer.setInterval(kSendPollMs);
  connect(&m_sendTimer, &QTimer::timeout, this, [this] { m_console.PollSend(); });

  // Long enough to take a burst of keystrokes at once, short enough to be
  // felt as following the typing.
  constexpr int kPreviewDelayMs = 30;
  m_previewTimer.setSingleShot(true);
  m_previewTimer.setInterval(kPreviewDelayMs);
  connect(&m_previewTimer, &QTimer::timeout, this, &CKorvaneWindow::UpdatePreview);
  connect(m_ui->IDC_TEXT, &QPlainTextEdit::textChanged, &m_previewTimer,
          qOverload<>(&QTimer::start));
  UpdatePreview();
}

CKorvaneWindow::~CKorvaneWindow() {
  m_surface.SetSendHandlers({}, {});
  m_surface.Attach(nullptr, nullptr);
}

void CKorvaneWindow::OnSending(bool sending) {
  if (sending) m_focusBeforeSend = focusWidget();
  // Stop stays a tab stop always, as the operators' Tab presses expect; Exit
  // and the close box stay too: they end the Send.
  for (QWidget* control :
       {static_cast<QWidget*>(m_ui->IDC_SEND), static_cast<QWidget*>(m_ui->IDC_CLEAR),
        static_cast<QWidget*>(m_ui->IDC_SAVE), static_cast<QWidget*>(m_ui->IDC_DISPLAY),
        static_cast<QWidget*>(m_ui->IDC_COM1), static_cast<QWidget*>(m_ui->IDC_COM2)}) {
    control->setEnabled(!sending);
  }
  if (sending) {
    m_sendTimer.start();
    return;
  }
  m_sendTimer.stop();
  // The focus goes back where it was (Send, when Send was clicked), so the
  // operator's Tab presses land where they always do.
  if (m_focusBeforeSend != nullptr && m_focusBeforeSend->isEnabled()) {
    m_focusBeforeSend->setFocus(Qt::OtherFocusReason);
  }
  // A Send leaves its image beyond the cleared bytes for the next one.
  m_previewTimer.start();
}

void CKorvaneWindow::ShowSendProgress(std::size_t on_line, std::size_t total, const QString& text) {
  m_ui->IDC_PROGRESS_BAR->setMaximum(static_cast<int>(total));
  m_ui->IDC_PROGRESS_BAR->setValue(static_cast<int>(std::min(on_line, total)));
  m_ui->IDC_PROGRESS_TEXT->setText(text);
}

void CKorvaneWindow::UpdatePreview() {
  m_previewTimer.stop();
  QPlainTextEdit* edit = m_ui->IDC_TEXT;
  const QString text = edit->toPlainText();
  m_preview->Update(m_console.Font(), m_console.Image(), text.toStdString());
  const korvane::ImageBuffer& image = m_preview->Image();
  m_ui->IDC_PREVIEW->ShowImage(image.data(), image.size(), m_preview->Columns());

  QLabel* figures = m_ui->IDC_PREVIEW_FIGURES;
  figures->setText(QString::fromStdString(m_preview->Summary()));
  figures->setStyleSheet(m_preview->Problem().empty() ? QString()
                                                      : QStringLiteral("color: #c00000;"));

  // The character GB2312 lacks is marked where it stands; the cursor stays.
  QList<QTextEdit::ExtraSelection> marks;
  if (m_preview->ProblemPosition() > 0) {
    const auto [at, length] = CharacterAt(text, m_preview->ProblemPosition());
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(edit->document());
    mark.cursor.setPosition(at);
    mark.cursor.setPosition(at + length, QTextCursor::KeepAnchor);
    mark.format.setBackground(QColor(0xc0, 0, 0));
    mark.format.setForeground(Qt::white);
    marks << mark;
  }
  edit->setExtraSelections(marks);

  // The preview shows where the typing is.
  if (const auto column =
          korvane::TextPreview::ColumnAt(text.left(edit->textCursor().position()).toStdString())) {
    m_ui->IDC_PREVIEW->EnsureColumnVisible(*column);
  }
}

int CKorvaneWindow::DoModal() {
  OnInitDialog();
  return exec();
}

void CKorvaneWindow::OnInitDialog() {
  switch (m_console.Port()) {
    case korvane::PORT_COM1:
      m_ui->IDC_COM1->setChecked(true);
      break;
    case korvane::PORT_COM2:
      m_ui->IDC_COM2->setChecked(true);
      break;
    default:
      break;
  }
  m_console.OnInitDialog();
  m_ui->IDOK->setFocus();
}

std::unique_ptr<QMenu> CKorvaneWindow::CreateSystemMenu() {
  auto menu = std::make_unique<QMenu>(this);
  connect(menu->addAction(QString::fromUtf8(korvane::msg::kMenuMinimize)), &QAction::triggered,
          this, &QWidget::showMinimized);
  connect(menu->addAction(QString::fromUtf8(korvane::msg::kMenuClose)), &QAction::triggered, this,
          &CKorvaneWindow::reject);
  menu->addSeparator();
  connect(menu->addAction(QString::fromUtf8(korvane::msg::kPortSettingsMenu)), &QAction::triggered,
          this, &CKorvaneWindow::OnPortSettings);
  menu->addSeparator();
  connect(menu->addAction(QString::fromUtf8(korvane::msg::kAboutBoxMenu)), &QAction::triggered,
          this, &CKorvaneWindow::OnAboutBox);
  return menu;
}

void CKorvaneWindow::OnPortSettings() {
  if (m_console.Sending()) return;
  CPortSettingsDlg dialog(
      this, m_listPorts(), m_console.Ports(), [this](const korvane::PortNames& names) {
        return m_console.ApplyPortSettings(names).outcome != korvane::PortSettingsOutcome::kRefused;
      });
  dialog.exec();
}

void CKorvaneWindow::SetPortLister(std::function<std::vector<korvane::SerialPort>()> lister) {
  m_listPorts = std::move(lister);
}

void CKorvaneWindow::OnAboutBox() {
  CAboutDlg about(this);
  about.exec();
}

QUrl CKorvaneWindow::HelpUrl() const {
  const QString page = QtOperatorSurface::ApplicationTitle() + ".html";
  const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(page);
  if (QFileInfo(beside).isFile()) return QUrl::fromLocalFile(beside);
  // An installed console keeps its page in the data folder.
  const QString installed = QString::fromStdString(korvane::InstalledDataFile(page.toStdString()));
  if (!installed.isEmpty() && QFileInfo(installed).isFile()) return QUrl::fromLocalFile(installed);
  return QUrl::fromLocalFile(beside);
}

void CKorvaneWindow::OnHelp() {
  const QUrl url = HelpUrl();
  if (!QFileInfo(url.toLocalFile()).isFile() || !m_openUrl(url)) {
    m_surface.ShowAppMessage(
        korvane::msg::WithCause(korvane::msg::kHelpNotShown, url.toLocalFile().toStdString()));
  }
}

void CKorvaneWindow::SetUrlOpener(std::function<bool(const QUrl&)> opener) {
  m_openUrl = std::move(opener);
}

void CKorvaneWindow::accept() { m_console.OnOK(); }

void CKorvaneWindow::reject() { m_console.OnCancel(); }

bool CKorvaneWindow::eventFilter(QObject* watched, QEvent* event) {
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

void CKorvaneWindow::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::HelpContents)) {
    if (!m_console.Sending()) OnHelp();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CKorvaneWindow::contextMenuEvent(QContextMenuEvent* event) {
  // While a frame goes out the window takes only what ends it: the outcome's
  // box must not land over a menu or the About box.
  if (m_console.Sending()) return;
  CreateSystemMenu()->exec(event->globalPos());
}
