// The port settings box's model driven as an operator works the box: the
// rows it shows for the names in use, what adding and removing does, which
// buttons are enabled, what OK refuses and where the focus goes, and the
// names it gives.
#include "core/port_settings_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/korvane_dlg.h"
#include "text/messages.h"

namespace korvane {
namespace {

const std::vector<SerialPort> kPresent = {{"/dev/ttyUSB0", "ttyUSB0 (FTDI FT232R)"},
                                          {"COM5", "USB-SERIAL CH340 (COM5)"}};

using Rows = std::vector<std::string>;

// The rows each name in use opens with.
TEST(PortSettingsBoxTest, RowsOfTheNamesInUse) {
  struct Case {
    const char* name;
    std::string in_use;
    Rows rows;
    std::string names;  // what OK gives back untouched
  };
  const std::vector<Case> cases = {
      {"one line, not present", " COM1", {"COM1"}, "COM1"},
      {"one line, present: its description",
       "/dev/ttyUSB0",
       {"ttyUSB0 (FTDI FT232R)"},
       "/dev/ttyUSB0"},
      {"a group, a line a row",
       "COM5, COM6,tcp:h:1",
       {"USB-SERIAL CH340 (COM5)", "COM6", "tcp:h:1"},
       "COM5, COM6, tcp:h:1"},
      {"an empty name: one empty row", "", {""}, ""},
      {"an empty line stays a row", "COM6,", {"COM6", ""}, "COM6, "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PortSettingsBox box(kPresent, {c.in_use, "COM2"});
    EXPECT_EQ(box.Rows(PORT_COM1), c.rows);
    EXPECT_EQ(box.Rows(PORT_COM2), Rows{"COM2"});
    EXPECT_EQ(box.Focus(), (PortRow{PORT_COM1, 0}));
    EXPECT_EQ(box.Names().com1, c.names);
  }
}

// A name in use with more lines than the box shows rows keeps the rest in
// its last row: nothing of it is lost on OK.
TEST(PortSettingsBoxTest, ALongerGroupKeepsTheRestInItsLastRow) {
  std::vector<std::string> lines;
  std::string name;
  for (std::size_t i = 0; i < PORT_GROUP_MAX_ROWS + 3; ++i) {
    lines.push_back("COM" + std::to_string(10 + i));
    name += (i > 0 ? ", " : "") + lines.back();
  }
  PortSettingsBox box({}, {name, "COM2"});
  ASSERT_EQ(box.Rows(PORT_COM1).size(), PORT_GROUP_MAX_ROWS);
  EXPECT_EQ(box.Rows(PORT_COM1)[PORT_GROUP_MAX_ROWS - 2], lines[PORT_GROUP_MAX_ROWS - 2]);
  EXPECT_EQ(box.Rows(PORT_COM1).back(), "COM41, COM42, COM43, COM44");
  EXPECT_FALSE(box.CanAdd(PORT_COM1));
  EXPECT_FALSE(box.OnOk());
  EXPECT_EQ(box.Names().com1, name);
  EXPECT_EQ(GroupLineNames(box.Names().com1), lines);

  // Exactly as many lines as rows: a line a row, a listed one by its
  // description.
  lines.resize(PORT_GROUP_MAX_ROWS - 1);
  lines.push_back("COM5");
  name.clear();
  for (const std::string& line : lines) name += (name.empty() ? "" : ", ") + line;
  const PortSettingsBox full(kPresent, {name, "COM2"});
  ASSERT_EQ(full.Rows(PORT_COM1).size(), PORT_GROUP_MAX_ROWS);
  EXPECT_EQ(full.Rows(PORT_COM1).back(), "USB-SERIAL CH340 (COM5)");
  EXPECT_EQ(full.Names().com1, name);
}

// Rows are added up to the cap and removed down to the last; the buttons
// say so, and the focus follows.
TEST(PortSettingsBoxTest, AddUpToTheCapRemoveDownToTheLast) {
  PortSettingsBox box(kPresent, {"COM1", "COM2"});
  EXPECT_TRUE(box.CanAdd(PORT_COM2));
  EXPECT_FALSE(box.CanRemove(PORT_COM2));
  box.Remove({PORT_COM2, 0});
  EXPECT_EQ(box.Rows(PORT_COM2), Rows{"COM2"});

  for (std::size_t rows = 2; rows <= PORT_GROUP_MAX_ROWS; ++rows) {
    box.Add(PORT_COM2);
    ASSERT_EQ(box.Rows(PORT_COM2).size(), rows);
    EXPECT_EQ(box.Rows(PORT_COM2).back(), "");
    EXPECT_EQ(box.Focus(), (PortRow{PORT_COM2, rows - 1}));
    EXPECT_EQ(box.CanAdd(PORT_COM2), rows < PORT_GROUP_MAX_ROWS);
    EXPECT_TRUE(box.CanRemove(PORT_COM2));
  }
  box.Add(PORT_COM2);
  EXPECT_EQ(box.Rows(PORT_COM2).size(), PORT_GROUP_MAX_ROWS);
  EXPECT_EQ(box.Rows(PORT_COM1), Rows{"COM1"});

  for (std::size_t rows = PORT_GROUP_MAX_ROWS; rows > 1; --rows) {
    box.Remove({PORT_COM2, 0});
    ASSERT_EQ(box.Rows(PORT_COM2).size(), rows - 1);
    EXPECT_EQ(box.Focus(), (PortRow{PORT_COM2, rows - 2}));
  }
  EXPECT_FALSE(box.CanRemove(PORT_COM2));
  EXPECT_TRUE(box.CanAdd(PORT_COM2));
  box.Remove({PORT_COM2, 0});
  EXPECT_EQ(box.Rows(PORT_COM2), Rows{""});
}

// Taking out a row moves the rows under it up.
TEST(PortSettingsBoxTest, RemoveTakesOutThatRow) {
  struct Case {
    std::size_t removed;
    Rows left;
  };
  const std::vector<Case> cases = {{0, {"COM6", "COM7"}},
                                   {1, {"COM5", "COM7"}},
                                   {2, {"COM5", "COM6"}},
                                   {3, {"COM5", "COM6", "COM7"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed);
    PortSettingsBox box({}, {"COM5, COM6, COM7", "COM2"});
    box.Remove({PORT_COM1, c.removed});
    EXPECT_EQ(box.Rows(PORT_COM1), c.left);
  }
}

// The rows typed or chosen, then OK: the names given, or the row refused
// with the console's own message and the focus on it.
TEST(PortSettingsBoxTest, OkGivesTheNamesOrTheRowToMend) {
  struct Case {
    const char* name;
    Rows com1, com2;
    PortNames names;                        // when taken
    std::optional<PortRowRefusal> refusal;  // else
  };
  const std::vector<Case> cases = {
      {"typed, trimmed", {" COM7 "}, {"COM2"}, {"COM7", "COM2"}, {}},
      {"chosen from the list: its device",
       {"ttyUSB0 (FTDI FT232R)"},
       {"USB-SERIAL CH340 (COM5)", "tcp:127.0.0.1:2000"},
       {"/dev/ttyUSB0", "COM5, tcp:127.0.0.1:2000"},
       {}},
      {"a group's rows joined, each trimmed",
       {"COM5", " COM6\t"},
       {"COM2"},
       {"COM5, COM6", "COM2"},
       {}},
      {"a row of blanks", {"  "}, {"COM2"}, {}, {{{PORT_COM1, 0}, msg::PortNameEmpty(1)}}},
      {"Com2's empty row under others",
       {"COM1"},
       {"COM5", "COM6", ""},
       {},
       {{{PORT_COM2, 2}, msg::PortNameEmpty(2)}}},
      {"Com1 refused before Com2",
       {"COM1", ""},
       {""},
       {},
       {{{PORT_COM1, 1}, msg::PortNameEmpty(1)}}},
      {"a row with an empty line of its own",
       {"COM1", "COM5,,COM6"},
       {"COM2"},
       {},
       {{{PORT_COM1, 1}, msg::PortNameEmpty(1)}}},
      {"a control character",
       {"COM1", "CO\x01M5"},
       {"COM2"},
       {},
       {{{PORT_COM1, 1}, msg::PortNameControlCharacter(1)}}},
      // The whole name's fault comes first, as the console checks it.
      {"an empty row after a control character",
       {"CO\x01M5", ""},
       {"COM2"},
       {},
       {{{PORT_COM1, 1}, msg::PortNameEmpty(1)}}},
      {"a malformed network name: the whole name told",
       {"COM1"},
       {"COM5", "tcp:nohost"},
       {},
       {{{PORT_COM2, 1}, msg::PortNameMalformed(2, "COM5, tcp:nohost")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PortSettingsBox box(kPresent, {"COM1", "COM2"});
    for (const auto& [port, rows] : {std::pair{PORT_COM1, &c.com1}, {PORT_COM2, &c.com2}}) {
      for (std::size_t i = 1; i < rows->size(); ++i) box.Add(port);
      for (std::size_t i = 0; i < rows->size(); ++i) box.SetText({port, i}, (*rows)[i]);
    }
    box.SetText({PORT_COM1, 99}, "not a row");
    const auto refusal = box.OnOk();
    EXPECT_EQ(refusal, c.refusal);
    if (c.refusal) {
      EXPECT_EQ(box.Focus(), c.refusal->row);
      // The texts stay as typed, for the row to be mended.
      EXPECT_EQ(box.Rows(PORT_COM1), c.com1);
      EXPECT_EQ(box.Rows(PORT_COM2), c.com2);
    } else {
      EXPECT_EQ(box.Names(), c.names);
      EXPECT_EQ(CheckPortName(box.Names().com1), PortNameProblem::kNone);
    }
  }
}

TEST(PortSettingsBoxTest, ListedTextsAreThePortsDescriptions) {
  const PortSettingsBox box(kPresent, {});
  EXPECT_EQ(box.Listed("USB-SERIAL CH340 (COM5)"), 1u);
  EXPECT_EQ(box.Listed("ttyUSB0 (FTDI FT232R)"), 0u);
  EXPECT_EQ(box.Listed("COM5"), std::nullopt);
  EXPECT_EQ(box.Present(), kPresent);
}

}  // namespace
}  // namespace korvane
