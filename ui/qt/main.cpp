// korvane: the console window. The window is made first but opened last: the
// model over it runs the console's start-up, whose messages come before it.
#include <QApplication>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTranslator>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "console_window.h"
#include "core/command_line.h"
#include "core/korvane_dlg.h"
#include "core/window_model.h"
#include "first_frame.h"
#include "platform/console_io.h"
#include "platform/program.h"
#include "platform/system_error.h"
#include "qt_chinese.h"
#include "store/message_file.h"
#include "store/port_settings.h"
#include "text/messages.h"

namespace {

// Started from the desktop menu, the console works in the user's own folder
// ($XDG_DATA_HOME/korvane, made on first use) rather than wherever the
// desktop started it, so that its files never land in $HOME. Returns why it
// could not, for the operator; empty when it is there.
std::string EnterMenuWorkFolder() {
  const std::filesystem::path folder =
      std::filesystem::path(
          QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString()) /
      "korvane";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!error) std::filesystem::current_path(folder, error);
  if (!error) return {};
  // The filesystem library's codes are errno values here.
  return korvane::msg::WithCause(korvane::msg::kWorkFolderNotMade,
                                 korvane::ErrnoError(error.value(), folder.string()).Describe());
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = korvane::CommandLineUtf8(argc, argv);
  const bool from_menu = korvane::StartedFromMenu(args);
  const std::string folder_problem = from_menu ? EnterMenuWorkFolder() : std::string();
  if (!folder_problem.empty()) {
    std::cerr << korvane::ProgramTitle() << "：" << folder_problem << "\n";
  }
  // The options name the devices for this run, over korvane.ini's.
  korvane::PortNames ports = korvane::ReadPortSettings(korvane::PORT_SETTINGS_FILE);
  if (const auto status = korvane::ParseWindowCommandLine(args, ports, std::cout, std::cerr)) {
    return *status;
  }
  // The menu's folder is the operator's own and has no message until a Save:
  // an empty one spares every start the not-found box. One that is there is
  // never touched; one that cannot be made leaves the load to say why.
  if (from_menu && folder_problem.empty()) {
    (void)korvane::StartMessageFile(korvane::ConsoleFiles{}.message);
  }
  // Qt reads no options of its own here: a device path is never taken for one.
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  QApplication::setApplicationVersion(KORVANE_VERSION);
  // Before any box: the start-up's messages already have Qt's buttons.
  QTranslator qt_chinese;
  korvane::InstallQtChinese(qt_chinese);
  korvane::WatchFirstFrame(app);

  if (!folder_problem.empty()) {
    QMessageBox::warning(nullptr, QString::fromStdString(korvane::ProgramTitle()),
                         QString::fromStdString(folder_problem));
  }

  korvane::QtConsoleWindow window;
  // On the heap: the console is large.
  auto model = std::make_unique<korvane::WindowModel>(window, ports);
  window.Bind(*model);
  model->StartUp();
  window.DoModal();
  return 0;
}
