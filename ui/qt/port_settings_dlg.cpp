#include "port_settings_dlg.h"

#include <QAbstractItemView>
#include <QComboBox>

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
  FillPortBox(m_ui->IDC_COM1_NAME, present, in_use.com1);
  FillPortBox(m_ui->IDC_COM2_NAME, present, in_use.com2);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(sizeHint());
  m_ui->IDC_COM1_NAME->setFocus();
}

CPortSettingsDlg::~CPortSettingsDlg() = default;

korvane::PortNames CPortSettingsDlg::Names() const {
  return {korvane::DeviceOfChoice(m_present, m_ui->IDC_COM1_NAME->currentText().toStdString()),
          korvane::DeviceOfChoice(m_present, m_ui->IDC_COM2_NAME->currentText().toStdString())};
}

void CPortSettingsDlg::accept() {
  if (!m_apply || m_apply(Names())) QDialog::accept();
}
