#include "port_settings_box.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "control_text.h"
#include "resource.h"
#include "text/messages.h"
#include "win32/wide_text.h"
#include "window_placement.h"

namespace korvane {

using win32::Utf8;
using win32::Wide;

namespace {

// The rows added are numbered from IDC_PORT_ROWS, 64 ids a port name, two a
// row: room for the model's every row.
constexpr int kPortRowIds = 64;
static_assert(2 * PORT_GROUP_MAX_ROWS <= kPortRowIds);

// One port name's rows, a line name each: the template's box and remove
// button first, then those added; the add button under them.
struct PortRows {
  struct Row {
    HWND combo;
    HWND remove;
  };
  int port = PORT_COM1;
  HWND label = nullptr;
  HWND add = nullptr;
  std::vector<Row> rows{};
};

struct BoxWindow {
  PortSettingsBox& model;
  const std::function<bool()>& ok;
  PortRows com1{.port = PORT_COM1};
  PortRows com2{.port = PORT_COM2};
  int top = 0;  // the instruction's bottom, in dialog units
};

// The ports present by their descriptions, the row's text shown: chosen
// from the list when it is a listed port's, else as typed.
void FillChoice(HWND combo, const PortSettingsBox& model, const std::string& text) {
  for (const SerialPort& port : model.Present()) {
    ::SendMessageW(combo, CB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(Wide(port.description).c_str()));
  }
  if (const auto listed = model.Listed(text)) {
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(*listed), 0);
  } else {
    ::SetWindowTextW(combo, Wide(text).c_str());
  }
}

// Places `control` at a rectangle given in the box's dialog units.
void Place(HWND box, HWND control, HWND after, int x, int y, int width, int height) {
  RECT place{x, y, x + width, y + height};
  ::MapDialogRect(box, &place);
  // The tab order is the windows' order: each control after the one before.
  ::SetWindowPos(control, after, place.left, place.top, place.right - place.left,
                 place.bottom - place.top, SWP_NOACTIVATE);
}

// The instruction in lines broken at its clauses, its static as tall as
// they are at the box's width and the screen's DPI: the template's one line
// is too short for it. Returns its bottom in dialog units.
int PlaceHint(HWND box) {
  const HWND hint = ::GetDlgItem(box, IDC_PORT_HINT);
  RECT place{8, 8, 8 + 234, 8 + 10};
  ::MapDialogRect(box, &place);
  const HDC dc = ::GetDC(hint);
  const HGDIOBJ old_font =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(hint, WM_GETFONT, 0, 0)));
  const int width = static_cast<int>(place.right - place.left);
  const std::wstring text = BreakAtClauses(dc, msg::kPortSettingsHint, width, 0);
  RECT drawn{0, 0, width, 0};
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &drawn,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  ::SelectObject(dc, old_font);
  ::ReleaseDC(hint, dc);
  ::SetWindowTextW(hint, text.c_str());
  ::SetWindowPos(hint, nullptr, place.left, place.top, width, drawn.bottom,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  RECT unit{0, 0, 0, 8};
  ::MapDialogRect(box, &unit);
  const int line_units = std::max(1, static_cast<int>(unit.bottom));
  return 8 + (static_cast<int>(drawn.bottom) * 8 + line_units - 1) / line_units;
}

// Lays the rows out under each other below the instruction, the box as tall
// as they need, as the template places its first rows; the buttons enabled
// as the model says and the focus where it puts it.
void Draw(HWND box, BoxWindow& self, int top) {
  HWND after = ::GetDlgItem(box, IDC_PORT_HINT);
  int y = top + 6;
  for (PortRows* rows : {&self.com1, &self.com2}) {
    Place(box, rows->label, after, 8, y + 2, 30, 8);
    after = rows->label;
    for (const PortRows::Row& row : rows->rows) {
      Place(box, row.combo, after, 40, y, 162, 120);
      Place(box, row.remove, row.combo, 206, y - 1, 36, 14);
      ::EnableWindow(row.remove, self.model.CanRemove(rows->port) ? TRUE : FALSE);
      after = row.remove;
      y += 17;
    }
    Place(box, rows->add, after, 40, y, 60, 14);
    ::EnableWindow(rows->add, self.model.CanAdd(rows->port) ? TRUE : FALSE);
    after = rows->add;
    y += 22;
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

void MoveFocus(HWND box, BoxWindow& self) {
  const PortRow focus = self.model.Focus();
  const PortRows& rows = focus.port == PORT_COM2 ? self.com2 : self.com1;
  if (focus.row < rows.rows.size()) {
    ::SendMessageW(box, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(rows.rows[focus.row].combo), TRUE);
  }
}

HWND MakeControl(HWND box, const wchar_t* kind, DWORD style, int id) {
  const HWND control = ::CreateWindowExW(
      0, kind, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 0, 0, 0, 0, box,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
      reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(box, GWLP_HINSTANCE)), nullptr);
  ::SendMessageW(control, WM_SETFONT, ::SendMessageW(box, WM_GETFONT, 0, 0), FALSE);
  return control;
}

void AddRowControls(HWND box, PortRows& rows, const PortSettingsBox& model,
                    const std::string& text) {
  const int id = IDC_PORT_ROWS + kPortRowIds * (rows.port == PORT_COM2 ? 1 : 0) +
                 2 * static_cast<int>(rows.rows.size());
  const HWND combo = MakeControl(box, L"COMBOBOX", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL, id);
  const HWND remove = MakeControl(box, L"BUTTON", BS_PUSHBUTTON, id + 1);
  ::SetWindowTextW(remove, Wide(msg::kPortSettingsRemoveLine).c_str());
  FillChoice(combo, model, text);
  rows.rows.push_back({combo, remove});
}

void MakeRows(HWND box, PortRows& rows, int label, int combo, int remove, int add,
              const PortSettingsBox& model) {
  rows.label = ::GetDlgItem(box, label);
  rows.add = ::GetDlgItem(box, add);
  ::SetWindowTextW(rows.add, Wide(msg::kPortSettingsAddLine).c_str());
  const HWND first_remove = ::GetDlgItem(box, remove);
  ::SetWindowTextW(first_remove, Wide(msg::kPortSettingsRemoveLine).c_str());
  const std::vector<std::string>& texts = model.Rows(rows.port);
  FillChoice(::GetDlgItem(box, combo), model, texts.front());
  rows.rows.push_back({::GetDlgItem(box, combo), first_remove});
  for (std::size_t i = 1; i < texts.size(); ++i) AddRowControls(box, rows, model, texts[i]);
}

// Every row's text into the model, before an event that reads them.
void Collect(BoxWindow& self) {
  for (const PortRows* rows : {&self.com1, &self.com2}) {
    for (std::size_t i = 0; i < rows->rows.size(); ++i) {
      self.model.SetText({rows->port, i}, Utf8(ControlText(rows->rows[i].combo)));
    }
  }
}

// The add or remove button `control` of `rows`, if it is one of theirs: true
// when it was taken.
bool RowCommand(HWND box, BoxWindow& self, PortRows& rows, HWND control) {
  if (control == rows.add) {
    Collect(self);
    self.model.Add(rows.port);
    const std::vector<std::string>& texts = self.model.Rows(rows.port);
    while (rows.rows.size() < texts.size()) {
      AddRowControls(box, rows, self.model, texts[rows.rows.size()]);
    }
    return true;
  }
  for (std::size_t i = 0; i < rows.rows.size(); ++i) {
    if (rows.rows[i].remove != control) continue;
    Collect(self);
    self.model.Remove({rows.port, i});
    // The last row's controls go and the texts move up, so that the
    // template's box stays the first row whichever row was removed.
    const std::vector<std::string>& texts = self.model.Rows(rows.port);
    while (rows.rows.size() > texts.size()) {
      ::DestroyWindow(rows.rows.back().combo);
      ::DestroyWindow(rows.rows.back().remove);
      rows.rows.pop_back();
    }
    for (std::size_t j = i; j < texts.size(); ++j) {
      ::SetWindowTextW(rows.rows[j].combo, Wide(texts[j]).c_str());
    }
    return true;
  }
  return false;
}

INT_PTR CALLBACK PortSettingsProc(HWND box, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) ::SetWindowLongPtrW(box, DWLP_USER, lparam);
  auto* self = reinterpret_cast<BoxWindow*>(::GetWindowLongPtrW(box, DWLP_USER));
  if (self == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG: {
      ::SetWindowTextW(box, Wide(msg::kPortSettingsTitle).c_str());
      ::SetDlgItemTextW(box, IDC_PORT_COM1_LABEL, Wide(msg::kPortSettingsCom1).c_str());
      ::SetDlgItemTextW(box, IDC_PORT_COM2_LABEL, Wide(msg::kPortSettingsCom2).c_str());
      ::SetDlgItemTextW(box, IDOK, Wide(msg::kOkButton).c_str());
      ::SetDlgItemTextW(box, IDCANCEL, Wide(msg::kCancelButton).c_str());
      MakeRows(box, self->com1, IDC_PORT_COM1_LABEL, IDC_PORT_COM1, IDC_PORT_COM1_REMOVE,
               IDC_PORT_COM1_ADD, self->model);
      MakeRows(box, self->com2, IDC_PORT_COM2_LABEL, IDC_PORT_COM2, IDC_PORT_COM2_REMOVE,
               IDC_PORT_COM2_ADD, self->model);
      self->top = PlaceHint(box);
      Draw(box, *self, self->top);
      CentreWindow(box, ::GetWindow(box, GW_OWNER));
      // The dialog puts the focus on the first tab stop: Com1's first row,
      // where the model has it at the start.
      return TRUE;
    }
    case WM_COMMAND: {
      if (LOWORD(wparam) == IDOK) {
        Collect(*self);
        if (self->ok()) {
          ::EndDialog(box, IDOK);
        } else {
          MoveFocus(box, *self);
        }
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) {
        ::EndDialog(box, IDCANCEL);
        return TRUE;
      }
      const auto control = reinterpret_cast<HWND>(lparam);
      if (HIWORD(wparam) == BN_CLICKED && control != nullptr &&
          (RowCommand(box, *self, self->com1, control) ||
           RowCommand(box, *self, self->com2, control))) {
        Draw(box, *self, self->top);
        MoveFocus(box, *self);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

void RunPortSettingsBox(HINSTANCE instance, HWND owner, PortSettingsBox& box,
                        const std::function<bool()>& ok) {
  BoxWindow window{box, ok};
  ::DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_PORT_SETTINGS), owner, PortSettingsProc,
                    reinterpret_cast<LPARAM>(&window));
}

}  // namespace korvane
