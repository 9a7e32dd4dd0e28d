// korvane: the console window. The console is made before the window, so
// that its start-up messages come first, and on the heap, for it is large.
#include <QApplication>
#include <iostream>
#include <memory>

#include "core/command_line.h"
#include "core/korvane_dlg.h"
#include "platform/console_io.h"
#include "store/port_settings.h"
#include "ui/korvane_window.h"
#include "ui/qt_surface.h"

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

  QtOperatorSurface surface;
  auto console = std::make_unique<korvane::CKorvaneDlg>(surface, ports);
  CKorvaneWindow window(*console, surface);
  window.DoModal();
  return 0;
}
