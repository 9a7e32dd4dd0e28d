#include "port_settings_box.h"

#include <functional>
#include <string>
#include <vector>

#include "control_text.h"
#include "resource.h"
#include "store/port_names.h"
#include "text/messages.h"
#include "win32/wide_text.h"
#include "window_placement.h"

using korvane::win32::Utf8;
using korvane::win32::Wide;

namespace {

// One port name's rows, a line name each: the template's box and remove
// button first, then those added; the add button under them.
struct PortRows {
  struct Row {
    HWND combo;
    HWND remove;
  };
  int port = 1;
  HWND label = nullptr;
  HWND add = nullptr;
  std::vector<Row> rows{};
};

struct PortSettingsBox {
  const std::vector<korvane::SerialPort>& present;
  const korvane::PortNames& in_use;
  const std::function<bool(const korvane::PortNames&)>& ok;
  PortRows com1{.port = 1};
  PortRows com2{.port = 2};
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

// Every row's device, joined into a group's name when there are several.
std::string GroupOfRows(const PortRows& rows, const std::vector<korvane::SerialPort>& present) {
  std::string name;
  for (const PortRows::Row& row : rows.rows) {
    if (!name.empty()) name += ", ";
    name += ChosenDevice(row.combo, present);
  }
  return name;
}

// Places `control` at a rectangle given in the box's dialog units.
void Place(HWND box, HWND control, HWND after, int x, int y, int width, int height) {
  RECT place{x, y, x + width, y + height};
  ::MapDialogRect(box, &place);
  // The tab order is the windows' order: each control after the one before.
  ::SetWindowPos(control, after, place.left, place.top, place.right - place.left,
                 place.bottom - place.top, SWP_NOACTIVATE);
}

// Lays the rows out under each other, the box as tall as they need, as the
// template places its first rows.
void Layout(HWND box, PortSettingsBox& self) {
  HWND after = ::GetDlgItem(box, IDC_PORT_HINT);
  int y = 24;
  for (PortRows* rows : {&self.com1, &self.com2}) {
    Place(box, rows->label, after, 8, y + 2, 30, 8);
    after = rows->label;
    for (const PortRows::Row& row : rows->rows) {
      Place(box, row.combo, after, 40, y, 162, 120);
      Place(box, row.remove, row.combo, 206, y - 1, 36, 14);
      after = row.remove;
      y += 17;
    }
    Place(box, rows->add, after, 40, y, 60, 14);
    after = rows->add;
    y += 22;
    // A name keeps one line at least.
    ::EnableWindow(rows->rows.front().remove, rows->rows.size() > 1 ? TRUE : FALSE);
    ::EnableWindow(rows->add, rows->rows.size() < IDC_PORT_ROWS_MAX ? TRUE : FALSE);
  }
  Place(box, ::GetDlgItem(box, IDOK), after, 138, y - 2, 50, 14);
  Place(box, ::GetDlgItem(box, IDCANCEL), ::GetDlgItem(box, IDOK), 192, y - 2, 50, 14);
  RECT client{0, 0, 250, y + 18};
  ::MapDialogRect(box, &client);
  ::AdjustWindowRectEx(&client, static_cast<DWORD>(::GetWindowLongPtrW(box, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongPtrW(box, GWL_EXSTYLE)));
  ::SetWindowPos(box, nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND MakeControl(HWND box, const wchar_t* kind, DWORD style, int id) {
  const HWND control = ::CreateWindowExW(
      0, kind, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 0, 0, 0, 0, box,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
      reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(box, GWLP_HINSTANCE)), nullptr);
  ::SendMessageW(control, WM_SETFONT, ::SendMessageW(box, WM_GETFONT, 0, 0), FALSE);
  return control;
}

void AddRow(HWND box, PortRows& rows, const std::vector<korvane::SerialPort>& present,
            const std::string& device) {
  const int id = IDC_PORT_ROWS + 64 * (rows.port - 1) + 2 * static_cast<int>(rows.rows.size());
  const HWND combo = MakeControl(box, L"COMBOBOX", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL, id);
  const HWND remove = MakeControl(box, L"BUTTON", BS_PUSHBUTTON, id + 1);
  ::SetWindowTextW(remove, Wide(korvane::msg::kPortSettingsRemoveLine).c_str());
  FillChoice(combo, present, device);
  rows.rows.push_back({combo, remove});
}

// The rows below move up a row and the last goes, so that the template's
// box stays the first row whichever row was removed.
void RemoveRow(PortRows& rows, std::size_t at) {
  if (rows.rows.size() < 2 || at >= rows.rows.size()) return;
  for (std::size_t i = at; i + 1 < rows.rows.size(); ++i) {
    ::SetWindowTextW(rows.rows[i].combo, ControlText(rows.rows[i + 1].combo).c_str());
  }
  ::DestroyWindow(rows.rows.back().combo);
  ::DestroyWindow(rows.rows.back().remove);
  rows.rows.pop_back();
  ::SetFocus(rows.rows.back().combo);
}

void MakeRows(HWND box, PortRows& rows, int label, int combo, int remove, int add,
              const std::vector<korvane::SerialPort>& present, const std::string& in_use) {
  rows.label = ::GetDlgItem(box, label);
  rows.add = ::GetDlgItem(box, add);
  ::SetWindowTextW(rows.add, Wide(korvane::msg::kPortSettingsAddLine).c_str());
  const HWND first_remove = ::GetDlgItem(box, remove);
  ::SetWindowTextW(first_remove, Wide(korvane::msg::kPortSettingsRemoveLine).c_str());
  const std::vector<std::string> lines = korvane::GroupLineNames(in_use);
  FillChoice(::GetDlgItem(box, combo), present, lines.front());
  rows.rows.push_back({::GetDlgItem(box, combo), first_remove});
  for (std::size_t i = 1; i < lines.size() && i < IDC_PORT_ROWS_MAX; ++i) {
    AddRow(box, rows, present, lines[i]);
  }
}

// The add or remove button `id` of `rows`, if it is one of theirs: true when
// it was taken.
bool RowCommand(HWND box, PortRows& rows, const std::vector<korvane::SerialPort>& present,
                HWND control) {
  if (control == rows.add) {
    AddRow(box, rows, present, {});
    ::SetFocus(rows.rows.back().combo);
    return true;
  }
  for (std::size_t i = 0; i < rows.rows.size(); ++i) {
    if (rows.rows[i].remove == control) {
      RemoveRow(rows, i);
      return true;
    }
  }
  return false;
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
      MakeRows(box, self->com1, IDC_PORT_COM1_LABEL, IDC_PORT_COM1, IDC_PORT_COM1_REMOVE,
               IDC_PORT_COM1_ADD, self->present, self->in_use.com1);
      MakeRows(box, self->com2, IDC_PORT_COM2_LABEL, IDC_PORT_COM2, IDC_PORT_COM2_REMOVE,
               IDC_PORT_COM2_ADD, self->present, self->in_use.com2);
      Layout(box, *self);
      CentreWindow(box, ::GetWindow(box, GW_OWNER));
      return TRUE;
    }
    case WM_COMMAND: {
      if (LOWORD(wparam) == IDOK) {
        const korvane::PortNames chosen{GroupOfRows(self->com1, self->present),
                                        GroupOfRows(self->com2, self->present)};
        if (self->ok(chosen)) ::EndDialog(box, IDOK);
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) {
        ::EndDialog(box, IDCANCEL);
        return TRUE;
      }
      const auto control = reinterpret_cast<HWND>(lparam);
      if (HIWORD(wparam) == BN_CLICKED && control != nullptr &&
          (RowCommand(box, self->com1, self->present, control) ||
           RowCommand(box, self->com2, self->present, control))) {
        Layout(box, *self);
        return TRUE;
      }
      return FALSE;
    }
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
