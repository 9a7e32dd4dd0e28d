// The About box: the program's name, version and icon, closed with "Ok".
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class IDD_ABOUTBOX;
}

namespace korvane {

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent);
  ~CAboutDlg() override;

 private:
  std::unique_ptr<Ui::IDD_ABOUTBOX> m_ui;
};

}  // namespace korvane
