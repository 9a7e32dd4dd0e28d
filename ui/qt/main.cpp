// korvane: the console window. The window is made first but opened last: the
// model over it runs the console's start-up, whose messages come before it.
#include <QApplication>
#include <QTranslator>
#include <iostream>

#include "console_window.h"
#include "core/command_line.h"
#include "core/window_model.h"
#include "first_frame.h"
#include "platform/console_io.h"
#include "qt_chinese.h"
#include "store/port_settings.h"

int main(int argc, char** argv) {
  // The options name the devices for this run, over korvane.ini's.
  korvane::PortNames ports = korvane::ReadPortSettings(korvane::PORT_SETTINGS_FILE);
  if (const auto status = korvane::ParseWindowCommandLine(korvane::CommandLineUtf8(argc, argv),
                                                          ports, std::cout, std::cerr)) {
    return *status;
  }
  // Qt reads no options of its own here: a device path is never taken for one.
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  QApplication::setApplicationVersion(KORVANE_VERSION);
  // Before any box: the start-up's messages already have Qt's buttons.
  QTranslator qt_chinese;
  InstallQtChinese(qt_chinese);
  WatchFirstFrame(app);

  QtConsoleWindow window;
  // On the heap: the console is large.
  auto model = std::make_unique<korvane::WindowModel>(window, ports);
  window.Bind(*model);
  model->StartUp();
  window.DoModal();
  return 0;
}
