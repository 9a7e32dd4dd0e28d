/*
 * Builds the About box from its form and fixes it at the form's size, with a close box but no
 * minimise or maximise button.
 */
#include "about_dlg.h"

#include "ui_about_box.h"

namespace korvane {

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::IDD_ABOUTBOX>()) {
  m_ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(size());
}

CAboutDlg::~CAboutDlg() = default;

}  // namespace korvane
