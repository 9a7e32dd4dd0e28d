#include "port_settings_box.h"

#include <functional>
#include <string>
#include <vector>

#include "control_text.h"
#include "resource.h"
#include "text/messages.h"
#include "win32/wide_text.h"
#include "window_placement.h"

using korvane::win32::Utf8;
using korvane::win32::Wide;

namespace {

struct PortSettingsBox {
  const std::vector<korvane::SerialPort>& present;
  const korvane::PortNames& in_use;
  const std::function<bool(const korvane::PortNames&)>& ok;
};

// The ports present by their descriptions, the device in use chosen; a
// device that is not present (typed once, or unplugged) is listed by name.
void FillChoice(HWND combo, const std::vector<korvane::SerialPort>& present,
                const std::string& in_use) {
  bool listed = false;
  for (const korvane::SerialPort& port : present) {
    const auto at = ::SendMessageW(combo, CB_ADDSTRING, 0,
                                   reinterpret_cast<LPARAM>(Wide(port.description).c_str()));
    if (port.device == in_use) {
      ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
      listed = true;
    }
  }
  if (!listed) ::SetWindowTextW(combo, Wide(in_use).c_str());
}

std::string ChosenDevice(HWND combo, const std::vector<korvane::SerialPort>& present) {
  return korvane::DeviceOfChoice(present, Utf8(ControlText(combo)));
}

INT_PTR CALLBACK PortSettingsProc(HWND box, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) ::SetWindowLongPtrW(box, DWLP_USER, lparam);
  auto* self = reinterpret_cast<PortSettingsBox*>(::GetWindowLongPtrW(box, DWLP_USER));
  if (self == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG: {
      ::SetWindowTextW(box, Wide(korvane::msg::kPortSettingsTitle).c_str());
      ::SetDlgItemTextW(box, IDC_PORT_HINT, Wide(korvane::msg::kPortSettingsHint).c_str());
      ::SetDlgItemTextW(box, IDC_PORT_COM1_LABEL, Wide(korvane::msg::kPortSettingsCom1).c_str());
      ::SetDlgItemTextW(box, IDC_PORT_COM2_LABEL, Wide(korvane::msg::kPortSettingsCom2).c_str());
      ::SetDlgItemTextW(box, IDOK, Wide(korvane::msg::kOkButton).c_str());
      ::SetDlgItemTextW(box, IDCANCEL, Wide(korvane::msg::kCancelButton).c_str());
      FillChoice(::GetDlgItem(box, IDC_PORT_COM1), self->present, self->in_use.com1);
      FillChoice(::GetDlgItem(box, IDC_PORT_COM2), self->present, self->in_use.com2);
      CentreWindow(box, ::GetWindow(box, GW_OWNER));
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK) {
        const korvane::PortNames chosen{
            ChosenDevice(::GetDlgItem(box, IDC_PORT_COM1), self->present),
            ChosenDevice(::GetDlgItem(box, IDC_PORT_COM2), self->present)};
        if (self->ok(chosen)) ::EndDialog(box, IDOK);
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) {
        ::EndDialog(box, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

void RunPortSettingsBox(HINSTANCE instance, HWND owner,
                        const std::vector<korvane::SerialPort>& present,
                        const korvane::PortNames& in_use,
                        const std::function<bool(const korvane::PortNames&)>& ok) {
  PortSettingsBox box{present, in_use, ok};
  ::DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_PORT_SETTINGS), owner, PortSettingsProc,
                    reinterpret_cast<LPARAM>(&box));
}
