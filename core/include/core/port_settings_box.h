// The port settings box's rules, apart from drawing them.
//
// Principles of operation. "串口设置…" edits which device each of the
// console's two port names opens. A name that leads to a group of lines
// shows a line a row: rows are added under a name, up to
// PORT_GROUP_MAX_ROWS, and removed down to one. The model holds each row's
// text as the box shows it (a listed port's description, or a name as
// typed); the Qt box and the Win32 box draw the rows, hand every text back
// before an add, a remove or OK, and put the focus where the model says.
// OK checks every row and either names the row to mend, in the console's own
// words for the name, or gives the names, which the console saves and
// applies (WindowModel::OnPortSettingsOk).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/korvane_dlg.h"  // PORT_COM1, PORT_COM2
#include "platform/serial_ports.h"
#include "store/port_names.h"
#include "store/port_settings.h"

namespace korvane {

// The rows a port name's group shows at most, in either window. A name in
// use with more lines keeps the rest in its last row, as typed, so that OK
// gives it back whole.
inline constexpr std::size_t PORT_GROUP_MAX_ROWS = 32;

// One row of the box: of the name of `port` (PORT_COM1 or PORT_COM2), the
// row `row`, counted from 0.
struct PortRow {
  int port = 0;
  std::size_t row = 0;
  bool operator==(const PortRow&) const = default;
};

// Why OK keeps the box open: the row to mend, and the message that says so.
struct PortRowRefusal {
  PortRow row;
  std::string message;
  bool operator==(const PortRowRefusal&) const = default;
};

// What the console says of the name `name` of port `number` (1 or 2) that
// the settings refuse for `problem` (not kNone).
std::string PortNameRefusal(PortNameProblem problem, int number, const std::string& name);

class PortSettingsBox {
 public:
  // The box over the ports `present`, showing `in_use` a line a row: a
  // present device by its description, any other by its name.
  PortSettingsBox(std::vector<SerialPort> present, const PortNames& in_use);

  const std::vector<SerialPort>& Present() const { return m_present; }
  // The texts of the rows of `port`'s name: one at least.
  const std::vector<std::string>& Rows(int port) const;
  // The port of Present() that `text` describes, if it is a listed one.
  std::optional<std::size_t> Listed(const std::string& text) const;

  // What the buttons are enabled for: add while the group is below the cap,
  // remove while it has more than one row.
  bool CanAdd(int port) const;
  bool CanRemove(int port) const;
  // Where the focus goes after the last event: the first row at the start,
  // a row added, the last row after a remove, the row a refused OK names.
  PortRow Focus() const { return m_focus; }

  // The operator's text of `row`, as the box shows it; a row that is not
  // there is ignored.
  void SetText(PortRow row, std::string text);
  // An empty row under `port`'s, when CanAdd.
  void Add(int port);
  // Takes `row` out, when CanRemove: the rows under it move up.
  void Remove(PortRow row);

  // OK: what it refuses, the focus then on the row to mend, or nothing when
  // the names may go to the console. Of a name that is empty, holds a control
  // character or is a malformed network name (Com1's before Com2's), the
  // message is the console's own for the whole name, and the row the first
  // with that fault.
  std::optional<PortRowRefusal> OnOk();
  // The names: each row's device (a listed port's, else the text), trimmed,
  // several joined into a group's name ("COM5, COM6").
  PortNames Names() const;

 private:
  std::string Name(int port) const;
  std::vector<std::string>& RowsOf(int port);

  std::vector<SerialPort> m_present;
  std::array<std::vector<std::string>, 2> m_rows;
  PortRow m_focus;
};

}  // namespace korvane
