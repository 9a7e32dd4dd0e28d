/*
 * Keeps the editable rows of the port-settings box, one list for COM1 and one for COM2, filled
 * from the port names in use. A row shows a present port's description when its device matches a
 * line, else the line itself. Name maps each row back to a device, trims it and joins the rows
 * with ", ". OnOk checks both joined names in turn and, at the first fault, focuses the row to
 * mend and returns the refusal text.
 */
#include "core/port_settings_box.h"

#include <algorithm>
#include <utility>

#include "store/port_settings.h"
#include "text/messages.h"

namespace korvane {

namespace {

// Any port other than PORT_COM2, PORT_NONE included, uses the COM1 list.
std::size_t Index(int port) { return port == PORT_COM2 ? 1 : 0; }

// Joins lines from index `from` on; if `from` is at or past the end, the result is empty.
std::string Joined(const std::vector<std::string>& lines, std::size_t from) {
  std::string name;
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (i > from) name += ", ";
    name += lines[i];
  }
  return name;
}

}  // namespace

std::string PortNameRefusal(PortNameProblem problem, int number, const std::string& name) {
  switch (problem) {
    // kNone and kEmpty both fall through to the empty-name text.
    case PortNameProblem::kNone:
    case PortNameProblem::kEmpty:
      break;
    case PortNameProblem::kControlCharacter:
      return msg::PortNameControlCharacter(number);
    case PortNameProblem::kMalformedNetworkName:
      return msg::PortNameMalformed(number, name);
  }
  return msg::PortNameEmpty(number);
}

PortSettingsBox::PortSettingsBox(std::vector<SerialPort> present, const PortNames& in_use)
    : m_present(std::move(present)) {
  for (const auto& [port, name] : {std::pair{PORT_COM1, &in_use.com1}, {PORT_COM2, &in_use.com2}}) {
    const std::vector<std::string> lines = GroupLineNames(*name);
    std::vector<std::string>& rows = RowsOf(port);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // With more lines than PORT_GROUP_MAX_ROWS, the last row takes all remaining lines joined,
      // so the row count stays within the limit: with a limit of 4 and lines a..f, the rows are a,
      // b, c and "d, e, f".
      if (i + 1 == PORT_GROUP_MAX_ROWS && lines.size() > PORT_GROUP_MAX_ROWS) {
        rows.push_back(Joined(lines, i));
        break;
      }
      // A line counts as listed only when it equals a present port's device exactly.
      const auto listed = std::find_if(m_present.begin(), m_present.end(),
                                       [&](const SerialPort& p) { return p.device == lines[i]; });
      rows.push_back(listed != m_present.end() ? listed->description : lines[i]);
    }
  }
}

const std::vector<std::string>& PortSettingsBox::Rows(int port) const {
  return m_rows[Index(port)];
}

std::vector<std::string>& PortSettingsBox::RowsOf(int port) { return m_rows[Index(port)]; }

std::optional<std::size_t> PortSettingsBox::Listed(const std::string& text) const {
  for (std::size_t i = 0; i < m_present.size(); ++i) {
    if (m_present[i].description == text) return i;
  }
  return std::nullopt;
}

bool PortSettingsBox::CanAdd(int port) const { return Rows(port).size() < PORT_GROUP_MAX_ROWS; }

// At least one row always stays per port.
bool PortSettingsBox::CanRemove(int port) const { return Rows(port).size() > 1; }

void PortSettingsBox::SetText(PortRow row, std::string text) {
  std::vector<std::string>& rows = RowsOf(row.port);
  // A row index past the end is ignored.
  if (row.row < rows.size()) rows[row.row] = std::move(text);
}

void PortSettingsBox::Add(int port) {
  if (!CanAdd(port)) return;
  std::vector<std::string>& rows = RowsOf(port);
  rows.emplace_back();
  // The new empty row takes the focus.
  m_focus = {port, rows.size() - 1};
}

void PortSettingsBox::Remove(PortRow row) {
  std::vector<std::string>& rows = RowsOf(row.port);
  if (!CanRemove(row.port) || row.row >= rows.size()) return;
  rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(row.row));
  // The focus goes to the last remaining row, not to the removed row's neighbour.
  m_focus = {row.port, rows.size() - 1};
}

std::string PortSettingsBox::Name(int port) const {
  std::vector<std::string> lines;
  for (const std::string& text : Rows(port)) {
    lines.push_back(TrimmedPortName(DeviceOfChoice(m_present, text)));
  }
  return Joined(lines, 0);
}

PortNames PortSettingsBox::Names() const { return {Name(PORT_COM1), Name(PORT_COM2)}; }

std::optional<PortRowRefusal> PortSettingsBox::OnOk() {
  for (const int port : {PORT_COM1, PORT_COM2}) {
    const std::string name = Name(port);
    const PortNameProblem problem = CheckPortName(name);
    if (problem == PortNameProblem::kNone) continue;
    // The row to mend is the first with the fault the message names.
    const std::vector<std::string>& rows = Rows(port);
    std::size_t at = 0;
    // Stops at the first row whose own name has the same problem; if none has it, the scan ends on
    // the last row.
    while (at + 1 < rows.size() &&
           CheckPortName(TrimmedPortName(DeviceOfChoice(m_present, rows[at]))) != problem) {
      ++at;
    }
    m_focus = {port, at};
    // port + 1 numbers the ports for the operator: 1 for COM1, 2 for COM2.
    return PortRowRefusal{m_focus, PortNameRefusal(problem, port + 1, name)};
  }
  return std::nullopt;
}

}  // namespace korvane
