// The port settings dialog, "串口设置": for each of Com1 and Com2 an editable
// list of the ports present, with the name in use now, where any other name
// can be typed. A name that leads to a group of lines shows one line a row:
// rows are added under a name and removed again, down to one. The dialog only shows and collects
// names; its OK hands them to the console, which saves and applies them, and it closes once they
// were taken.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

#include "platform/serial_ports.h"
#include "store/port_names.h"

class QComboBox;
class QPushButton;
class QVBoxLayout;

namespace Ui {
class IDD_PORT_SETTINGS;
}

class CPortSettingsDlg : public QDialog {
  Q_OBJECT

 public:
  // What OK does with the names: true when they were taken and the dialog
  // is to close, false to keep it open (a name was refused, and said so).
  using Apply = std::function<bool(const korvane::PortNames& names)>;

  // Lists `present` (the description shown, the device kept) in both boxes,
  // each with its name from `in_use` chosen, listed too if not present.
  CPortSettingsDlg(QWidget* parent, const std::vector<korvane::SerialPort>& present,
                   const korvane::PortNames& in_use, Apply apply);
  ~CPortSettingsDlg() override;

  // The devices chosen or typed: a listed port's device, else the text as
  // typed; of several rows, their devices joined into a group's name.
  korvane::PortNames Names() const;

 public slots:
  void accept() override;  // OK: hands Names() to `apply`

 private:
  // The rows of one port name: the form's own box first (IDC_COM1_NAME), then
  // those added (IDC_COM1_NAME_2, ...), each with its remove button.
  struct PortRows {
    const char* name = nullptr;  // "IDC_COM1"
    QVBoxLayout* layout = nullptr;
    std::vector<QComboBox*> boxes{};
    std::vector<QPushButton*> removes{};
    QPushButton* add = nullptr;
  };
  void MakeRows(PortRows& rows, QComboBox* first, const std::string& in_use);
  void AddRow(PortRows& rows, const std::string& device);
  void RemoveRow(PortRows& rows, QPushButton* remove);
  void UpdateRows();
  std::string GroupOfRows(const PortRows& rows) const;

  std::unique_ptr<Ui::IDD_PORT_SETTINGS> m_ui;
  PortRows m_com1Rows{.name = "IDC_COM1"};
  PortRows m_com2Rows{.name = "IDC_COM2"};
  std::vector<korvane::SerialPort> m_present;
  Apply m_apply;
};
