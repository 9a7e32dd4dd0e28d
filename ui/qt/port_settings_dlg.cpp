#include "port_settings_dlg.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "text/messages.h"
#include "ui_port_settings.h"

namespace korvane {

namespace {

void FillPortBox(QComboBox* box, const PortSettingsBox& model, const std::string& text) {
  // Typed names stay as typed: inline completion would turn COM1 into a
  // listed COM10 unnoticed.
  box->setCompleter(nullptr);
  for (const SerialPort& port : model.Present()) {
    box->addItem(QString::fromStdString(port.description), QString::fromStdString(port.device));
    box->setItemData(box->count() - 1, QString::fromStdString(port.device), Qt::ToolTipRole);
  }
  // The list as wide as its longest name, however narrow the box.
  box->view()->setMinimumWidth(box->view()->sizeHintForColumn(0));
  // A row just added starts empty, for a name to be chosen or typed.
  if (text.empty()) {
    box->setCurrentIndex(-1);
    box->setEditText({});
    return;
  }
  if (const auto listed = model.Listed(text)) {
    box->setCurrentIndex(static_cast<int>(*listed));
    return;
  }
  const QString current = QString::fromStdString(text);
  box->insertItem(0, current, current);
  box->setCurrentIndex(0);
}

}  // namespace

CPortSettingsDlg::CPortSettingsDlg(QWidget* parent, PortSettingsBox& box, Apply apply)
    : QDialog(parent),
      m_ui(std::make_unique<Ui::IDD_PORT_SETTINGS>()),
      m_box(box),
      m_apply(std::move(apply)) {
  m_ui->setupUi(this);
  setWindowTitle(QString::fromUtf8(msg::kPortSettingsTitle));
  m_ui->IDC_STATIC_HINT->setText(QString::fromUtf8(msg::kPortSettingsHint));
  m_ui->IDC_STATIC_COM1->setText(QString::fromUtf8(msg::kPortSettingsCom1));
  m_ui->IDC_STATIC_COM2->setText(QString::fromUtf8(msg::kPortSettingsCom2));
  m_ui->IDOK->setText(QString::fromUtf8(msg::kOkButton));
  m_ui->IDCANCEL->setText(QString::fromUtf8(msg::kCancelButton));
  MakeRows(m_com1Rows, m_ui->IDC_COM1_NAME);
  MakeRows(m_com2Rows, m_ui->IDC_COM2_NAME);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  // Fixed at what its rows need, growing and shrinking with them.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  Draw();
}

CPortSettingsDlg::~CPortSettingsDlg() = default;

void CPortSettingsDlg::MakeRows(PortRows& rows, QComboBox* first) {
  int row = 0;
  QFormLayout::ItemRole role = QFormLayout::FieldRole;
  m_ui->IDC_STATIC_FORM->getWidgetPosition(first, &row, &role);
  m_ui->IDC_STATIC_FORM->removeWidget(first);
  rows.layout = new QVBoxLayout;
  rows.layout->setSpacing(2);
  m_ui->IDC_STATIC_FORM->setLayout(row, QFormLayout::FieldRole, rows.layout);
  rows.add = new QPushButton(QString::fromUtf8(msg::kPortSettingsAddLine), this);
  rows.add->setObjectName(QString::fromLatin1(rows.name) + QStringLiteral("_ADD"));
  rows.add->setAutoDefault(false);
  auto* add_row = new QHBoxLayout;
  add_row->addWidget(rows.add);
  add_row->addStretch();
  rows.layout->addLayout(add_row);
  connect(rows.add, &QPushButton::clicked, this, [this, &rows] { Add(rows); });
  rows.boxes.push_back(first);
  const std::vector<std::string>& texts = m_box.Rows(rows.port);
  for (const std::string& text : texts) {
    AddRowWidgets(rows);
    FillPortBox(rows.boxes.back(), m_box, text);
  }
}

void CPortSettingsDlg::AddRowWidgets(PortRows& rows) {
  // The form's own box is the first row, made before any other.
  if (!rows.removes.empty()) {
    auto* box = new QComboBox(this);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setSizeAdjustPolicy(rows.boxes.front()->sizeAdjustPolicy());
    box->setMinimumContentsLength(rows.boxes.front()->minimumContentsLength());
    box->setObjectName(QString::fromLatin1(rows.name) + QStringLiteral("_NAME_") +
                       QString::number(rows.boxes.size() + 1));
    rows.boxes.push_back(box);
  }
  auto* remove = new QPushButton(QString::fromUtf8(msg::kPortSettingsRemoveLine), this);
  remove->setObjectName(QString::fromLatin1(rows.name) + QStringLiteral("_REMOVE_") +
                        QString::number(rows.boxes.size()));
  remove->setAutoDefault(false);
  rows.removes.push_back(remove);
  auto* line = new QHBoxLayout;
  line->addWidget(rows.boxes.back(), 1);
  line->addWidget(remove);
  rows.layout->insertLayout(rows.layout->count() - 1, line);
  // Shown now, not once the layout gets to it: the focus may go to it at once.
  rows.boxes.back()->show();
  remove->show();
  connect(remove, &QPushButton::clicked, this, [this, &rows, remove] { Remove(rows, remove); });
}

void CPortSettingsDlg::RemoveLastRowWidgets(PortRows& rows) {
  QLayoutItem* last = rows.layout->takeAt(rows.layout->count() - 2);
  delete last;
  rows.boxes.back()->deleteLater();
  rows.removes.back()->deleteLater();
  rows.boxes.pop_back();
  rows.removes.pop_back();
}

void CPortSettingsDlg::Add(PortRows& rows) {
  Collect();
  m_box.Add(rows.port);
  while (rows.boxes.size() < m_box.Rows(rows.port).size()) {
    AddRowWidgets(rows);
    FillPortBox(rows.boxes.back(), m_box, m_box.Rows(rows.port).back());
  }
  Draw();
}

void CPortSettingsDlg::Remove(PortRows& rows, QPushButton* remove) {
  const auto at = std::find(rows.removes.begin(), rows.removes.end(), remove);
  if (at == rows.removes.end()) return;
  Collect();
  m_box.Remove({rows.port, static_cast<std::size_t>(at - rows.removes.begin())});
  // The last row's widgets go and the texts move up: so the form's own box
  // stays the first row, whichever row was removed.
  const std::vector<std::string>& texts = m_box.Rows(rows.port);
  while (rows.boxes.size() > texts.size()) RemoveLastRowWidgets(rows);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (rows.boxes[i]->currentText().toStdString() != texts[i]) {
      rows.boxes[i]->setEditText(QString::fromStdString(texts[i]));
    }
  }
  Draw();
}

void CPortSettingsDlg::Collect() {
  for (const PortRows* rows : {&m_com1Rows, &m_com2Rows}) {
    for (std::size_t i = 0; i < rows->boxes.size(); ++i) {
      m_box.SetText({rows->port, i}, rows->boxes[i]->currentText().toStdString());
    }
  }
}

// What the model says of the buttons, the tab order along the rows, and the
// focus where the last event put it.
void CPortSettingsDlg::Draw() {
  QWidget* previous = nullptr;
  const auto chain = [&previous](QWidget* next) {
    if (previous != nullptr) QWidget::setTabOrder(previous, next);
    previous = next;
  };
  for (PortRows* rows : {&m_com1Rows, &m_com2Rows}) {
    rows->add->setEnabled(m_box.CanAdd(rows->port));
    for (std::size_t i = 0; i < rows->boxes.size(); ++i) {
      rows->removes[i]->setEnabled(m_box.CanRemove(rows->port));
      chain(rows->boxes[i]);
      chain(rows->removes[i]);
    }
    chain(rows->add);
  }
  chain(m_ui->IDOK);
  chain(m_ui->IDCANCEL);
  const PortRow focus = m_box.Focus();
  const PortRows& rows = focus.port == PORT_COM2 ? m_com2Rows : m_com1Rows;
  if (focus.row < rows.boxes.size()) rows.boxes[focus.row]->setFocus();
}

void CPortSettingsDlg::accept() {
  Collect();
  if (!m_apply || m_apply()) {
    QDialog::accept();
    return;
  }
  Draw();
}

}  // namespace korvane
