#include "port_settings_dlg.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "store/port_names.h"
#include "text/messages.h"
#include "ui_port_settings.h"

namespace {

void FillPortBox(QComboBox* box, const std::vector<korvane::SerialPort>& present,
                 const std::string& in_use) {
  // Typed names stay as typed: inline completion would turn COM1 into a
  // listed COM10 unnoticed.
  box->setCompleter(nullptr);
  for (const korvane::SerialPort& port : present) {
    box->addItem(QString::fromStdString(port.description), QString::fromStdString(port.device));
    box->setItemData(box->count() - 1, QString::fromStdString(port.device), Qt::ToolTipRole);
  }
  // A row just added starts empty, for a name to be chosen or typed.
  if (in_use.empty()) {
    box->setCurrentIndex(-1);
    box->setEditText({});
    box->view()->setMinimumWidth(box->view()->sizeHintForColumn(0));
    return;
  }
  const QString current = QString::fromStdString(in_use);
  int chosen = box->findData(current);
  if (chosen < 0) {
    box->insertItem(0, current, current);
    chosen = 0;
  }
  box->setCurrentIndex(chosen);
  // The list as wide as its longest name, however narrow the box.
  box->view()->setMinimumWidth(box->view()->sizeHintForColumn(0));
}

}  // namespace

CPortSettingsDlg::CPortSettingsDlg(QWidget* parent, const std::vector<korvane::SerialPort>& present,
                                   const korvane::PortNames& in_use, Apply apply)
    : QDialog(parent),
      m_ui(std::make_unique<Ui::IDD_PORT_SETTINGS>()),
      m_present(present),
      m_apply(std::move(apply)) {
  m_ui->setupUi(this);
  setWindowTitle(QString::fromUtf8(korvane::msg::kPortSettingsTitle));
  m_ui->IDC_STATIC_HINT->setText(QString::fromUtf8(korvane::msg::kPortSettingsHint));
  m_ui->IDC_STATIC_COM1->setText(QString::fromUtf8(korvane::msg::kPortSettingsCom1));
  m_ui->IDC_STATIC_COM2->setText(QString::fromUtf8(korvane::msg::kPortSettingsCom2));
  m_ui->IDOK->setText(QString::fromUtf8(korvane::msg::kOkButton));
  m_ui->IDCANCEL->setText(QString::fromUtf8(korvane::msg::kCancelButton));
  MakeRows(m_com1Rows, m_ui->IDC_COM1_NAME, in_use.com1);
  MakeRows(m_com2Rows, m_ui->IDC_COM2_NAME, in_use.com2);
  UpdateRows();
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  // Fixed at what its rows need, growing and shrinking with them.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  m_ui->IDC_COM1_NAME->setFocus();
}

CPortSettingsDlg::~CPortSettingsDlg() = default;

void CPortSettingsDlg::MakeRows(PortRows& rows, QComboBox* first, const std::string& in_use) {
  int row = 0;
  QFormLayout::ItemRole role = QFormLayout::FieldRole;
  m_ui->IDC_STATIC_FORM->getWidgetPosition(first, &row, &role);
  m_ui->IDC_STATIC_FORM->removeWidget(first);
  rows.layout = new QVBoxLayout;
  rows.layout->setSpacing(2);
  m_ui->IDC_STATIC_FORM->setLayout(row, QFormLayout::FieldRole, rows.layout);
  rows.add = new QPushButton(QString::fromUtf8(korvane::msg::kPortSettingsAddLine), this);
  rows.add->setObjectName(QString::fromLatin1(rows.name) + QStringLiteral("_ADD"));
  rows.add->setAutoDefault(false);
  auto* add_row = new QHBoxLayout;
  add_row->addWidget(rows.add);
  add_row->addStretch();
  rows.layout->addLayout(add_row);
  connect(rows.add, &QPushButton::clicked, this, [this, &rows] {
    AddRow(rows, {});
    rows.boxes.back()->setFocus();
    UpdateRows();
  });
  const std::vector<std::string> lines = korvane::GroupLineNames(in_use);
  rows.boxes.push_back(first);
  for (std::size_t i = 0; i < lines.size(); ++i) AddRow(rows, lines[i]);
}

void CPortSettingsDlg::AddRow(PortRows& rows, const std::string& device) {
  // The form's own box is the first row, made before any other.
  QComboBox* box = rows.removes.empty() ? rows.boxes.front() : nullptr;
  if (box == nullptr) {
    box = new QComboBox(this);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setSizeAdjustPolicy(rows.boxes.front()->sizeAdjustPolicy());
    box->setMinimumContentsLength(rows.boxes.front()->minimumContentsLength());
    box->setObjectName(QString::fromLatin1(rows.name) + QStringLiteral("_NAME_") +
                       QString::number(rows.boxes.size() + 1));
    rows.boxes.push_back(box);
  }
  FillPortBox(box, m_present, device);
  auto* remove = new QPushButton(QString::fromUtf8(korvane::msg::kPortSettingsRemoveLine), this);
  remove->setObjectName(QString::fromLatin1(rows.name) + QStringLiteral("_REMOVE_") +
                        QString::number(rows.boxes.size()));
  remove->setAutoDefault(false);
  rows.removes.push_back(remove);
  auto* line = new QHBoxLayout;
  line->addWidget(box, 1);
  line->addWidget(remove);
  rows.layout->insertLayout(rows.layout->count() - 1, line);
  connect(remove, &QPushButton::clicked, this, [this, &rows, remove] {
    RemoveRow(rows, remove);
    UpdateRows();
  });
}

void CPortSettingsDlg::RemoveRow(PortRows& rows, QPushButton* remove) {
  const auto at = std::find(rows.removes.begin(), rows.removes.end(), remove);
  if (rows.boxes.size() < 2 || at == rows.removes.end()) return;
  // The rows below move up a row and the last goes: so the form's own box
  // stays the first row, whichever row was removed.
  for (auto i = static_cast<std::size_t>(at - rows.removes.begin()); i + 1 < rows.boxes.size();
       ++i) {
    rows.boxes[i]->setEditText(rows.boxes[i + 1]->currentText());
  }
  QLayoutItem* last = rows.layout->takeAt(rows.layout->count() - 2);
  delete last;
  rows.boxes.back()->deleteLater();
  rows.removes.back()->deleteLater();
  rows.boxes.pop_back();
  rows.removes.pop_back();
  rows.boxes.back()->setFocus();
}

void CPortSettingsDlg::UpdateRows() {
  QWidget* previous = nullptr;
  const auto chain = [&previous](QWidget* next) {
    if (previous != nullptr) QWidget::setTabOrder(previous, next);
    previous = next;
  };
  for (PortRows* rows : {&m_com1Rows, &m_com2Rows}) {
    // A name keeps one line at least.
    rows->removes.front()->setEnabled(rows->boxes.size() > 1);
    for (std::size_t i = 0; i < rows->boxes.size(); ++i) {
      chain(rows->boxes[i]);
      chain(rows->removes[i]);
    }
    chain(rows->add);
  }
  chain(m_ui->IDOK);
  chain(m_ui->IDCANCEL);
}

std::string CPortSettingsDlg::GroupOfRows(const PortRows& rows) const {
  std::string name;
  for (const QComboBox* box : rows.boxes) {
    if (!name.empty()) name += ", ";
    name += korvane::DeviceOfChoice(m_present, box->currentText().toStdString());
  }
  return name;
}

korvane::PortNames CPortSettingsDlg::Names() const {
  return {GroupOfRows(m_com1Rows), GroupOfRows(m_com2Rows)};
}

void CPortSettingsDlg::accept() {
  if (!m_apply || m_apply(Names())) QDialog::accept();
}
