// The port settings dialog, "串口设置": for each of Com1 and Com2 an editable
// list of the ports present, with the name in use now, where any other name
// can be typed; a name that leads to a group of lines shows one line a row.
// It draws the box's model (core/port_settings_box.h), whose rules say what
// adding and removing rows does, what each button is enabled for and where
// the focus goes; it hands every text back before an event, and its OK to the
// console, which saves and applies the names.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

#include "core/port_settings_box.h"

class QComboBox;
class QPushButton;
class QVBoxLayout;

namespace Ui {
class IDD_PORT_SETTINGS;
}

namespace korvane {

class CPortSettingsDlg : public QDialog {
  Q_OBJECT

 public:
  // What OK does once the rows' texts are in the model: true when the names
  // were taken and the dialog is to close, false to keep it open (a name was
  // refused, and said so).
  using Apply = std::function<bool()>;

  // Draws `box`, which outlives the dialog.
  CPortSettingsDlg(QWidget* parent, PortSettingsBox& box, Apply apply);
  ~CPortSettingsDlg() override;

 public slots:
  void accept() override;  // OK: hands the texts to the model, then calls `apply`

 private:
  // The widgets of one port name's rows: the form's own box first
  // (IDC_COM1_NAME), then those added (IDC_COM1_NAME_2, ...), each with its
  // remove button, and the add button under them.
  struct PortRows {
    const char* name = nullptr;  // "IDC_COM1"
    int port = PORT_COM1;
    QVBoxLayout* layout = nullptr;
    std::vector<QComboBox*> boxes{};
    std::vector<QPushButton*> removes{};
    QPushButton* add = nullptr;
  };
  void MakeRows(PortRows& rows, QComboBox* first);
  void AddRowWidgets(PortRows& rows);
  void RemoveLastRowWidgets(PortRows& rows);
  void Add(PortRows& rows);
  void Remove(PortRows& rows, QPushButton* remove);
  void Collect();
  void Draw();

  std::unique_ptr<Ui::IDD_PORT_SETTINGS> m_ui;
  PortSettingsBox& m_box;
  PortRows m_com1Rows{.name = "IDC_COM1", .port = PORT_COM1};
  PortRows m_com2Rows{.name = "IDC_COM2", .port = PORT_COM2};
  Apply m_apply;
};

}  // namespace korvane
