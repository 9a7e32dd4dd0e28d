// korvane.exe: the console window on Windows. The window object comes first,
// with no dialog yet, then the window model over it, whose start-up messages
// come before the dialog opens.
#include <windows.h>
// The common controls' header needs the types of windows.h first.
#include <commctrl.h>

#include <sstream>

#include "console_window.h"
#include "core/command_line.h"
#include "core/window_model.h"
#include "first_frame.h"
#include "platform/console_io.h"
#include "store/port_settings.h"

namespace {

// --help and usage errors: on the console the program was started from, if
// any, else in a box, since a window program has no terminal of its own.
void Tell(const std::string& text, bool error) {
  if (text.empty()) return;
  if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
    korvane::UseUtf8Console();  // the texts are Chinese
    const HANDLE out = ::GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD written = 0;
    if (out != nullptr && out != INVALID_HANDLE_VALUE &&
        ::WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
      return;
    }
  }
  korvane::Win32ConsoleWindow::ShowBox(nullptr, text, MB_OK | (error ? MB_ICONEXCLAMATION : 0));
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // The options name the devices for this run, over korvane.ini's.
  korvane::PortNames ports = korvane::ReadPortSettings(korvane::PORT_SETTINGS_FILE);
  std::ostringstream out;
  std::ostringstream err;
  if (const auto status = korvane::ParseWindowCommandLine(korvane::CommandLineUtf8(__argc, __argv),
                                                          ports, out, err)) {
    Tell(out.str(), false);
    Tell(err.str(), true);
    return *status;
  }

  korvane::WatchFirstFrame();
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);

  korvane::Win32ConsoleWindow window(instance);
  korvane::WindowModel model(window, ports);
  model.StartUp();
  window.DoModal(model);
  return 0;
}
