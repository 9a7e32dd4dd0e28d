// The message file through the console's commands: real files in a temporary
// folder, the console's ports on paths that do not exist.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console_support.h"
#include "core/korvane_dlg.h"
#include "platform/files.h"
#include "store/message_file.h"
#include "store/port_settings.h"
#include "test_support.h"
#include "text/messages.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Shown = test::RecordingSurface::Shown;

// Whether a save's temporary file for `file` is left beside it.
bool HasTemporaries(const fs::path& file) {
  std::error_code missing;
  for (const auto& entry : fs::directory_iterator(file.parent_path(), missing)) {
    if (IsReplacementName(file.filename().string(), entry.path().filename().string())) return true;
  }
  return false;
}

class StoreTest : public ::testing::Test {
 protected:
  StoreTest() { Start(dir_ / "leddata.txt"); }

  void Start(const fs::path& message) {
    files_.font = dir_ / "hg16d.dat";
    files_.installed_font.clear();
    files_.message = message;
    console_ = std::make_unique<CKorvaneDlg>(*surface_,
                                             PortNames{dir_ / "no-com1", dir_ / "no-com2"}, files_);
    console_->StartUp();
    surface_->shown.clear();  // the start-up's port and font messages
  }

  fs::path File() const { return files_.message; }
  std::string TextBytes() const { return std::string(console_->Text(), TEXT_BUF_SIZE + 1); }

  test::TempDir dir_;
  ConsoleFiles files_;
  std::unique_ptr<test::RecordingSurface> surface_ = std::make_unique<test::RecordingSurface>();
  std::unique_ptr<CKorvaneDlg> console_;
};

TEST_F(StoreTest, DisplayLoadsWhatTheFileHolds) {
  const std::string mixed = "\xBB\xB6\xD3\xAD Korvane\r\n\xCF\xC2\xD2\xBB\xD5\xBE";
  const std::string long_file = std::string(TEXT_BUF_SIZE, 'a') + "tail";
  struct Case {
    const char* name;
    std::string file;
    std::string edit;  // what the edit box shows
    int length;
    std::string warning;  // shown after loading, if any
  };
  const Case cases[] = {
      {"mixed text", mixed, "\u6B22\u8FCE Korvane\n\u4E0B\u4E00\u7AD9",
       static_cast<int>(mixed.size()), ""},
      {"empty", "", "", 0, ""},
      {"longer than the buffer", long_file, long_file.substr(0, TEXT_BUF_SIZE), TEXT_BUF_SIZE, ""},
      {"zero byte", std::string("AB\0CD", 5), "AB", 5, msg::ZeroByteEndsText(3, 1)},
      {"zero byte on line 2", std::string("A\r\nB\0\0C", 7), "A\nB", 7,
       msg::ZeroByteEndsText(5, 2)},
      {"invalid byte, then a zero byte", std::string("\xD6z\0\xD6", 4), "\uFFFDz", 4,
       msg::ZeroByteEndsText(3, 1) + "\n" + msg::InvalidGb2312(1, 1)},
      {"invalid byte", "A\xD6", "A\uFFFD", 2, msg::InvalidGb2312(1, 2)},
      {"lone line feed", "a\nb", "a\uFFFDb", 3, msg::InvalidGb2312(1, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    surface_->shown.clear();
    surface_->edit_text = "edits";
    test::WriteFile(File(), c.file);
    console_->OnDisplay();
    EXPECT_EQ(surface_->edit_text, c.edit);
    EXPECT_EQ(console_->TextLength(), c.length);
    EXPECT_EQ(std::string(console_->Text(), static_cast<std::size_t>(c.length)),
              c.file.substr(0, static_cast<std::size_t>(c.length)));
    EXPECT_EQ(console_->Text()[c.length], 0);
    std::vector<Shown> shown;
    if (!c.warning.empty()) shown.push_back({Shown::kApp, c.warning});
    EXPECT_EQ(surface_->shown, shown);
  }
}

// What may stand where a file is read: nothing, a folder, a FIFO (which must
// never be waited on), a link to a device.
const std::function<void(const fs::path&)> kNoRegularFile[] = {
    [](const fs::path&) {},
    [](const fs::path& p) { fs::create_directory(p); },
    [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
    [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
};

// Whatever stands in the file's place, the window does not hang and the edits
// stay, as do the text and its length.
TEST_F(StoreTest, DisplayOfNoRegularFileIsNotFoundAndChangesNothing) {
  test::WriteFile(File(), "old");
  console_->OnDisplay();
  const std::string before = TextBytes();
  for (const auto& put_in_place : kNoRegularFile) {
    fs::remove_all(File());
    put_in_place(File());
    surface_->shown.clear();
    surface_->edit_text = "edits";
    console_->OnDisplay();
    EXPECT_EQ(surface_->shown, (std::vector<Shown>{{Shown::kApp, msg::kMessageNotFound}}));
    EXPECT_EQ(surface_->edit_text, "edits");
    EXPECT_EQ(console_->TextLength(), 3);
    EXPECT_EQ(TextBytes(), before);
  }
}

// A regular file whose read fails after the open: a sysfs attribute that has
// no value to show answers EIO.
TEST_F(StoreTest, DisplayReportsAReadErrorAndChangesNothing) {
  const char* failing = "/sys/devices/system/cpu/power/autosuspend_delay_ms";
  std::ifstream probe(failing);
  char c;
  if (!probe || probe.get(c)) GTEST_SKIP() << failing << " is missing or readable here";
  test::WriteFile(File(), "old");
  console_->OnDisplay();
  const std::string before = TextBytes();
  fs::remove(File());
  fs::create_symlink(failing, File());
  surface_->shown.clear();
  surface_->edit_text = "edits";
  console_->OnDisplay();
  ASSERT_EQ(surface_->shown.size(), 1u);
  EXPECT_EQ(surface_->shown[0].text.rfind(std::string(msg::kMessageReadFault) + "\n", 0), 0u)
      << surface_->shown[0].text;
  EXPECT_EQ(surface_->edit_text, "edits");
  EXPECT_EQ(console_->TextLength(), 3);
  EXPECT_EQ(TextBytes(), before);
}

TEST_F(StoreTest, TheWindowOpensWithTheSavedMessageOrAnEmptyBox) {
  console_->OnInitDialog();
  EXPECT_EQ(surface_->shown, (std::vector<Shown>{{Shown::kApp, msg::kMessageNotFound}}));
  EXPECT_EQ(surface_->edit_text, "");
  test::WriteFile(File(), "Hi\r\n\xD6\xD0");
  Start(File());
  console_->OnInitDialog();
  EXPECT_TRUE(surface_->shown.empty());
  EXPECT_EQ(surface_->edit_text, "Hi\n\u4E2D");
  EXPECT_EQ(console_->TextLength(), 6);
}

// A work folder's first message: an empty file where nothing stands, so that
// the window opens with no not-found box; whatever stands there stays as it
// was, and a FIFO is never waited on.
TEST_F(StoreTest, StartingTheMessageFileMakesOneOnlyWhereNothingStands) {
  const std::string message = "\xBB\xB6\xD3\xAD\r\nA";
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> put;  // what stands there first
    fs::file_type type;                        // what stands there after
    std::string bytes;                         // a regular file's after
    bool not_found;                            // the window's load says 找不到文件
  };
  const Case cases[] = {
      {"nothing", [](const fs::path&) {}, fs::file_type::regular, "", false},
      {"a message", [&](const fs::path& p) { test::WriteFile(p, message); }, fs::file_type::regular,
       message, false},
      {"an empty message", [](const fs::path& p) { test::WriteFile(p, ""); },
       fs::file_type::regular, "", false},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, fs::file_type::directory, "",
       true},
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
       fs::file_type::fifo, "", true},
      {"a link to nothing", [](const fs::path& p) { fs::create_symlink("gone", p); },
       fs::file_type::symlink, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(File());
    c.put(File());
    const std::optional<SystemError> error = StartMessageFile(File());
    EXPECT_FALSE(error.has_value()) << Describe(error);
    EXPECT_EQ(fs::symlink_status(File()).type(), c.type);
    if (c.type == fs::file_type::regular) {
      EXPECT_EQ(test::ReadFile(File()), c.bytes);
    }
    EXPECT_FALSE(fs::exists(dir_ / "gone"));
    Start(File());
    console_->OnInitDialog();
    EXPECT_EQ(!surface_->shown.empty() && surface_->shown[0].text == msg::kMessageNotFound,
              c.not_found);
  }
  // A folder that is not there: the cause, and nothing made.
  const std::optional<SystemError> missing = StartMessageFile(dir_ / "missing" / "leddata.txt");
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->kind, ErrorKind::kNotFound);
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

// The zip's sample message, which an operator may send as it is: Chinese in
// GB2312 with the edit box's line breaks, and no Latin letter.
TEST_F(StoreTest, TheSampleMessageIsChineseGb2312) {
  const std::string sample = test::ReadFile(fs::path(KORVANE_SOURCE_DIR) / "res" / "leddata.txt");
  ASSERT_FALSE(sample.empty());
  EXPECT_EQ(LoadedMessageWarning(sample), "");
  EXPECT_TRUE(std::none_of(sample.begin(), sample.end(), [](char c) {
    return std::isalpha(static_cast<unsigned char>(c));
  })) << sample;
  EXPECT_NE(sample.find("\r\n"), std::string::npos);
}

// Where the help page and the zip's README say the files are, by the names
// the store gives them.
TEST_F(StoreTest, TheHelpNamesTheFilesAsTheStoreMakesThem) {
  const ConsoleFiles files;
  const std::string lock = ReplacementLockPath(files.message);
  const std::string temporary = files.message + ".tmp-XXXXXX";
  EXPECT_EQ(ReplacementName(files.message, 0).size(), temporary.size());
  for (const char* document : {"res/korvane.html", "packaging/README-windows.txt"}) {
    SCOPED_TRACE(document);
    const std::string text = test::ReadFile(fs::path(KORVANE_SOURCE_DIR) / document);
    for (const std::string& name : {files.message, files.font, files.settings, lock}) {
      EXPECT_NE(text.find(name), std::string::npos) << name;
    }
  }
  const std::string page = test::ReadFile(fs::path(KORVANE_SOURCE_DIR) / "res" / "korvane.html");
  EXPECT_NE(page.find(temporary), std::string::npos);
  // The menu's work folder, as the window's --menu option names it.
  EXPECT_NE(page.find("$XDG_DATA_HOME/korvane"), std::string::npos);
  EXPECT_NE(page.find("~/.local/share/korvane"), std::string::npos);
  EXPECT_NE(std::string(msg::kWindowMenuOption).find("~/.local/share/korvane"), std::string::npos);
}

TEST_F(StoreTest, SaveAnsweredYesWritesTheEditTextKeepingThePermissions) {
  const std::pair<std::string, std::string> cases[] = {
      {"\u6B22\u8FCE Korvane\n\u4E0B\u4E00\u7AD9",
       "\xBB\xB6\xD3\xAD Korvane\r\n\xCF\xC2\xD2\xBB\xD5\xBE"},
      {std::string(TEXT_BUF_SIZE - 1, 'x'), std::string(TEXT_BUF_SIZE - 1, 'x')},
      {"", ""},
  };
  for (const auto& [typed, bytes] : cases) {
    test::WriteFile(File(), "old message");
    fs::permissions(File(), fs::perms(0604));
    surface_->shown.clear();
    surface_->edit_text = typed;
    EXPECT_EQ(console_->OnSave(), SaveOutcome::kSaved);
    EXPECT_EQ(surface_->shown, (std::vector<Shown>{{Shown::kQuestion, msg::kConfirmOverwrite}}));
    EXPECT_EQ(test::ReadFile(File()), bytes);
    EXPECT_EQ(fs::status(File()).permissions(), fs::perms(0604));
    EXPECT_FALSE(HasTemporaries(File()));
    EXPECT_EQ(console_->TextLength(), 0);  // Save leaves the length to Send and Display
  }
}

TEST_F(StoreTest, SaveCreatesAMissingFile) {
  surface_->edit_text = "new";
  console_->OnSave();
  EXPECT_EQ(test::ReadFile(File()), "new");
}

TEST_F(StoreTest, SaveThroughALinkReplacesTheFileItLeadsTo) {
  // Several consoles may share one message through links to it.
  fs::create_directory(dir_ / "shared");
  const fs::path shared = dir_ / "shared" / "leddata.txt";
  test::WriteFile(shared, "old message");
  fs::create_symlink(shared, File());
  surface_->edit_text = "new message";
  console_->OnSave();
  EXPECT_TRUE(fs::is_symlink(File()));
  EXPECT_EQ(test::ReadFile(shared), "new message");
  EXPECT_FALSE(HasTemporaries(shared));

  // A link to something that is no regular file is refused, not replaced.
  fs::remove(File());
  fs::create_symlink("/dev/null", File());
  surface_->shown.clear();
  console_->OnSave();
  EXPECT_TRUE(fs::is_symlink(File()));
  ASSERT_EQ(surface_->shown.size(), 2u);
  EXPECT_TRUE(surface_->shown[1].text.starts_with(msg::kMessageWriteFailed));
}

TEST_F(StoreTest, SaveRefusedOrAnsweredNoLeavesTheFileAsItWas) {
  struct Case {
    const char* name;
    bool answer;
    std::string edit;
    SaveOutcome outcome;
    std::string message;  // shown after the question; empty for none
    bool read_only = false;
  };
  const Case cases[] = {
      {"answered no", false, "new", SaveOutcome::kDeclined, ""},
      // Also for root, whom the permission alone would not stop.
      {"marked read-only by its owner", true, "new", SaveOutcome::kWriteFailed,
       msg::WithCause(msg::kMessageWriteFailed,
                      test::Said(File(), msg::kCauseReadOnlyFile, EACCES)),
       true},
      {"too long", true, std::string(TEXT_BUF_SIZE, 'x'), SaveOutcome::kTooLong,
       msg::TooLongToSave(TEXT_BUF_SIZE, TEXT_BUF_SIZE - 1)},
      {"not GB2312", true, "a\u5011", SaveOutcome::kUnmappable,
       msg::UnmappableCharacter("\u5011", 0x5011, 2, msg::Refusing::kSave)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(File(), "old message");
    fs::permissions(File(), fs::perms(c.read_only ? 0444 : 0644));
    surface_->shown.clear();
    surface_->answers = {c.answer};
    surface_->edit_text = c.edit;
    EXPECT_EQ(console_->OnSave(), c.outcome);
    std::vector<Shown> shown = {{Shown::kQuestion, msg::kConfirmOverwrite}};
    if (!c.message.empty()) shown.push_back({Shown::kApp, c.message});
    EXPECT_EQ(surface_->shown, shown);
    EXPECT_EQ(test::ReadFile(File()), "old message");
    EXPECT_FALSE(HasTemporaries(File()));
  }
}

void ExpectWriteFailed(const test::RecordingSurface& surface) {
  ASSERT_EQ(surface.shown.size(), 2u);
  EXPECT_EQ(surface.shown[1].kind, Shown::kApp);
  EXPECT_EQ(surface.shown[1].text.rfind(std::string(msg::kMessageWriteFailed) + "\n", 0), 0u)
      << surface.shown[1].text;
}

// Whatever stands where the save's lock file goes (a folder, a FIFO, a link)
// is left alone, and so is the old file. What stands at a fixed temporary
// name, as earlier consoles used, is no save's and is left too.
TEST_F(StoreTest, SaveLeavesWhatItDidNotMakeAlone) {
  const std::string old = "\xBB\xB6\xD3\xAD old\r\n";
  struct Case {
    const char* name;
    std::string where;
    std::function<void(const fs::path&)> put_in_place;
    bool saved;
  };
  const auto folder = [](const fs::path& p) { fs::create_directory(p); };
  const auto fifo = [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); };
  const auto null_link = [](const fs::path& p) { fs::create_symlink("/dev/null", p); };
  const std::string lock = ReplacementLockPath(File());
  const std::string fixed = File().string() + ".tmp";
  const Case cases[] = {
      {"folder at the lock", lock, folder, false},
      {"FIFO at the lock", lock, fifo, false},
      {"link to a device at the lock", lock, null_link, false},
      {"folder at the fixed name", fixed, folder, true},
      {"FIFO at the fixed name", fixed, fifo, true},
      {"link to a device at the fixed name", fixed, null_link, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(File(), old);
    c.put_in_place(c.where);
    surface_->shown.clear();
    surface_->edit_text = "new";
    console_->OnSave();
    if (c.saved) {
      EXPECT_EQ(test::ReadFile(File()), "new");
    } else {
      ExpectWriteFailed(*surface_);
      EXPECT_EQ(test::ReadFile(File()), old);
    }
    EXPECT_TRUE(fs::exists(fs::symlink_status(c.where)));  // not ours: left where it was
    EXPECT_FALSE(HasTemporaries(File()));
    fs::remove(c.where);
  }
}

// A save that was killed leaves its temporary file; the next save of the file
// removes it, and nothing else.
TEST_F(StoreTest, SaveRemovesWhatAKilledSaveLeft) {
  const fs::path stale = File().string() + ".tmp-Ab3dE9";
  const fs::path others[] = {File().string() + ".tmp-Ab3dE", File().string() + ".tmp-Ab3dE99",
                             File().string() + ".tmp", dir_ / "other.txt.tmp-Ab3dE9"};
  test::WriteFile(stale, "half a mess");
  for (const fs::path& other : others) test::WriteFile(other, "not a save's");
  // Not taken for the message either.
  surface_->edit_text = "edits";
  console_->OnDisplay();
  EXPECT_EQ(surface_->edit_text, "edits");

  surface_->edit_text = "new";
  EXPECT_EQ(console_->OnSave(), SaveOutcome::kSaved);
  EXPECT_EQ(test::ReadFile(File()), "new");
  EXPECT_FALSE(fs::exists(stale));
  for (const fs::path& other : others) EXPECT_TRUE(fs::exists(other)) << other;
}

// Another program that saves `text` to `path` each time it is told to, and
// says whether the save succeeded: a console saving the same message.
class Saver {
 public:
  Saver(const std::string& path, const std::string& text) {
    int go[2];
    int done[2];
    if (::pipe(go) != 0 || ::pipe(done) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(go[1]);
      ::close(done[0]);
      char byte = 0;
      while (::read(go[0], &byte, 1) == 1) {
        byte = ReplaceMessageFile(path, text) ? 'n' : 'y';
        if (::write(done[1], &byte, 1) != 1) break;
      }
      ::_exit(0);
    }
    ::close(go[0]);
    ::close(done[1]);
    go_ = go[1];
    done_ = done[0];
  }
  Saver(const Saver&) = delete;
  Saver& operator=(const Saver&) = delete;
  ~Saver() {
    ::close(go_);  // the saver ends when it reads the end
    ::close(done_);
    ::waitpid(pid_, nullptr, 0);
  }

  void Go() { ASSERT_EQ(::write(go_, "g", 1), 1); }
  bool Saved() {
    char byte = 0;
    return ::read(done_, &byte, 1) == 1 && byte == 'y';
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  int done_ = -1;
};

// Two consoles saving one message at the same moment, round after round, by
// its own path and through links to it from two folders: each round ends with
// one text whole, each save succeeds, and a reader meanwhile never sees
// anything but a whole text.
TEST_F(StoreTest, SavesOfOneMessageAtOnceEachLeaveItWhole) {
  const std::string longest(TEXT_BUF_SIZE - 1, 'L');
  const std::string shorter(3000, 's');
  fs::create_directories(dir_ / "shared");
  fs::create_directories(dir_ / "one");
  fs::create_directories(dir_ / "two");
  const std::string shared = dir_ / "shared" / "leddata.txt";
  fs::create_symlink(shared, dir_ / "one" / "leddata.txt");
  fs::create_symlink(shared, dir_ / "two" / "leddata.txt");
  const std::pair<std::string, std::string> cases[] = {
      {shared, shared},
      {dir_ / "one" / "leddata.txt", dir_ / "two" / "leddata.txt"},
  };
  for (const auto& [first_path, second_path] : cases) {
    SCOPED_TRACE(first_path);
    test::WriteFile(shared, shorter);
    Saver first(first_path, longest);
    Saver second(second_path, shorter);
    std::atomic<bool> reading{true};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
      while (reading) {
        const MessageFileRead read = ReadMessageFile(shared);
        if (read.status != MessageFileStatus::kRead ||
            (read.bytes != longest && read.bytes != shorter)) {
          ++torn;
        }
        ++reads;
      }
    });
    int mixed = 0;
    int failed = 0;
    for (int round = 0; round < 200; ++round) {
      first.Go();
      second.Go();
      failed += first.Saved() ? 0 : 1;
      failed += second.Saved() ? 0 : 1;
      const std::string now = test::ReadFile(shared);
      mixed += now == longest || now == shorter ? 0 : 1;
    }
    reading = false;
    reader.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_GT(reads, 0);
    EXPECT_FALSE(HasTemporaries(shared));
    EXPECT_TRUE(fs::is_symlink(dir_ / "one" / "leddata.txt"));
  }
}

TEST_F(StoreTest, FailedSaveInPlaceOfAFolderOrInAMissingFolderWritesNothing) {
  for (const fs::path& message : {dir_ / "leddata.txt", dir_ / "gone" / "leddata.txt"}) {
    fs::remove_all(dir_ / "leddata.txt");
    fs::create_directory(dir_ / "leddata.txt");
    Start(message);
    surface_->edit_text = "new";
    console_->OnSave();
    ExpectWriteFailed(*surface_);
    EXPECT_TRUE(fs::is_directory(dir_ / "leddata.txt"));
    EXPECT_FALSE(HasTemporaries(message));
  }
}

// The path of `program` on $PATH; empty when there is none.
std::string OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= folders.size();) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const fs::path candidate = fs::path(folders.substr(start, end - start)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

// A folder the operator may not write: the cause told is the folder's own
// permission error, not one of the lock file's fallback, and the message
// stays. CI runs as root, whom no permission stops, so the save runs as
// nobody under setpriv.
TEST_F(StoreTest, SaveInAFolderTheOperatorMayNotWriteTellsTheFoldersRefusal) {
  const std::string setpriv = OnPath("setpriv");
  if (::geteuid() == 0 && setpriv.empty()) GTEST_SKIP() << "setpriv is missing";
  const fs::path folder = dir_ / "theirs";
  struct Case {
    const char* name;
    std::vector<std::string> files;  // in the folder before the save, holding "old"
    bool bare;                       // saved by its bare name, as the console saves it
  };
  const Case cases[] = {
      {"nothing saved there yet", {}, false},
      {"nothing saved there yet, by the bare name", {}, true},
      {"the message and its lock there", {".leddata.txt.lock", "leddata.txt"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::create_directory(folder);
    for (const std::string& name : c.files) test::WriteFile(folder / name, "old");
    for (const std::string& name : c.files) fs::permissions(folder / name, fs::perms(0644));
    // Owned by root and 0755, as a folder of another user's: a test not run
    // as root owns the folder, which it may not write once it is 0555.
    fs::permissions(dir_.path(), fs::perms(0755));
    fs::permissions(folder, fs::perms(::geteuid() == 0 ? 0755 : 0555));
    std::vector<std::string> argv = {std::string(KORVANE_BIN_DIR) + "/save_probe",
                                     c.bare ? "leddata.txt" : (folder / "leddata.txt").string(),
                                     "new"};
    if (::geteuid() == 0) {
      argv.insert(argv.begin(), {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    const auto run = test::RunProgram(argv, folder);
    fs::permissions(folder, fs::perms(0755));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, test::Said(folder, msg::kCausePermission, EACCES));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.files);
    for (const std::string& name : c.files) {
      EXPECT_EQ(test::ReadFile(folder / name), "old") << name;
    }
  }
}

// A full disk: the real fault the temporary file guards against.
class SmallFilesystem {
 public:
  explicit SmallFilesystem(const fs::path& where) : path_(where) {
    fs::create_directory(path_);
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k") != 0) {
      error_ = std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallFilesystem() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

  // Fills what is left, so that the next write fails with ENOSPC.
  void Fill() {
    std::ofstream filler(path_ / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) &&
           filler.flush()) {
    }
  }

 private:
  fs::path path_;
  bool mounted_ = false;
  std::string error_;
};

TEST_F(StoreTest, SaveOnAFullDiskLeavesTheOldFileAsItWas) {
  SmallFilesystem small(dir_ / "small");
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << small.error();
  Start(dir_ / "small" / "leddata.txt");
  const std::string old = "\xBB\xB6\xD3\xAD old\r\n";
  test::WriteFile(File(), old);
  fs::permissions(File(), fs::perms(0600));
  small.Fill();
  surface_->edit_text = std::string(TEXT_BUF_SIZE - 1, 'n');
  console_->OnSave();
  ExpectWriteFailed(*surface_);
  EXPECT_EQ(test::ReadFile(File()), old);
  EXPECT_EQ(fs::status(File()).permissions(), fs::perms(0600));
  EXPECT_FALSE(HasTemporaries(File()));
}

// With the window's Unicode edit box: files of earlier consoles read and save
// back byte for byte; what the text cannot hold is marked on loading and
// makes Save refuse, so an unedited file never changes unnoticed.
TEST_F(StoreTest, LoadingThenSavingNeverChangesAFileUnnoticed) {
  struct Case {
    const char* name;
    std::string file;
    std::string saved;     // what the file holds after the save
    std::size_t messages;  // shown: [warning,] question[, refusal]
  };
  const std::string mixed =
      "\xBB\xB6\xD3\xAD Korvane\r\n\xCF\xC2\xD2\xBB\xD5\xBE\r\n\xA1\xA4\xA1\xAA";
  const Case cases[] = {
      {"mixed text", mixed, mixed, 1},
      {"lone line feed", "a\nb", "a\nb", 3},
      {"lone carriage return", "a\rb", "a\rb", 3},
      {"invalid bytes", "\xAA\xA1 GBK user-defined", "\xAA\xA1 GBK user-defined", 3},
      // The text ends at a zero byte: the save keeps it, and was warned of.
      {"zero byte", std::string("ab\r\n\0cd", 7), "ab\r\n", 2},
      {"lone first byte at the end", "ab\xD6", "ab\xD6", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(File(), c.file);
    surface_->shown.clear();
    console_->OnDisplay();
    console_->OnSave();
    EXPECT_EQ(test::ReadFile(File()), c.saved);
    EXPECT_EQ(surface_->shown.size(), c.messages);
  }
  EXPECT_EQ(surface_->edit_text, "ab\uFFFD");
  EXPECT_NE(surface_->shown.back().text.find("U+FFFD"), std::string::npos);
}

// A leddata.txt saved as UTF-8 (a Linux editor's, or Notepad's with its byte
// order mark) is shown converted and said so, once, and Save writes it back
// as GB2312; the bytes read are the file's, as ever. A GB2312 file, and one
// that is neither, read as they always did.
TEST_F(StoreTest, AUtf8MessageIsShownConvertedAndSavedAsGb2312) {
  const std::string gb2312 = "\xBB\xB6\xD3\xAD Korvane\r\n\xCF\xC2\xD2\xBB\xD5\xBE";
  const std::string typed = "\u6B22\u8FCE Korvane\n\u4E0B\u4E00\u7AD9";
  struct Case {
    const char* name;
    std::string file;
    std::string shown;    // the edit box's text
    std::string warning;  // what Display says
    std::string saved;    // the file after Save, answered yes
  };
  const std::string neither = "\xAA\xA1 GBK user-defined";
  const Case cases[] = {
      {"UTF-8, line feeds", "\u6B22\u8FCE Korvane\n\u4E0B\u4E00\u7AD9", typed, msg::kMessageWasUtf8,
       gb2312},
      {"UTF-8, byte order mark and CR LF", "\xEF\xBB\xBF\u6B22\u8FCE Korvane\r\n\u4E0B\u4E00\u7AD9",
       typed, msg::kMessageWasUtf8, gb2312},
      {"UTF-8, a zero byte", std::string("\u6B22\u8FCE\0x", 8), "\u6B22\u8FCE",
       msg::ZeroByteEndsText(7, 1) + "\n" + msg::kMessageWasUtf8, "\xBB\xB6\xD3\xAD"},
      {"GB2312", gb2312, typed, "", gb2312},
      {"neither", neither, "\uFFFD\uFFFD GBK user-defined", LoadedMessageWarning(neither), neither},
      // ASCII alone reads the same either way: a lone line feed stays a fault.
      {"ASCII, a lone line feed", "a\nb", "a\uFFFDb", LoadedMessageWarning("a\nb"), "a\nb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(File(), c.file);
    surface_->shown.clear();
    EXPECT_EQ(console_->OnDisplay(), LoadOutcome::kLoaded);
    EXPECT_EQ(surface_->edit_text, c.shown);
    std::vector<Shown> told;
    if (!c.warning.empty()) told.push_back({Shown::kApp, c.warning});
    EXPECT_EQ(surface_->shown, told);
    EXPECT_EQ(console_->TextLength(), static_cast<int>(c.file.size()));
    EXPECT_EQ(std::string(console_->Text(), c.file.size()), c.file);
    console_->OnSave();
    EXPECT_EQ(test::ReadFile(File()), c.saved);
  }
}

// A sparse file of a gigabyte, all zero bytes: an empty text, and said so.
TEST_F(StoreTest, AFileOfZeroBytesLoadsAsAnEmptyTextWithAWarning) {
  test::WriteFile(File(), "");
  fs::resize_file(File(), std::uintmax_t{1} << 30);
  surface_->edit_text = "edits";
  console_->OnDisplay();
  EXPECT_EQ(surface_->edit_text, "");
  EXPECT_EQ(surface_->shown, (std::vector<Shown>{{Shown::kApp, msg::ZeroByteEndsText(1, 1)}}));
}

TEST_F(StoreTest, UnicodeTextRoundTripsThroughTheFile) {
  const std::string text = "\u6B22\u8FCE Korvane \u00B7 \u2014\n\u4E0B\u4E00\u7AD9: 42\n";
  surface_->edit_text = text;
  console_->OnSave();
  EXPECT_EQ(test::ReadFile(File()),
            "\xBB\xB6\xD3\xAD Korvane \xA1\xA4 \xA1\xAA\r\n\xCF\xC2\xD2\xBB\xD5\xBE: 42\r\n");
  surface_->edit_text = "edits";
  console_->OnDisplay();
  EXPECT_EQ(surface_->edit_text, text);
}

// korvane-send reads its FILE as Display does, but names that file.
TEST_F(StoreTest, SendToolNamesTheFileItCannotRead) {
  fs::copy_file(KORVANE_FONT_FILE, dir_ / "hg16d.dat");
  test::Pty board;
  fs::create_directory(dir_ / "folder.txt");
  const std::pair<std::string, std::string> cases[] = {
      {"missing.txt", msg::FileNotFound("missing.txt") + "\n" +
                          test::Said("missing.txt", msg::kCauseNoSuchFile, ENOENT)},
      {"folder.txt",
       msg::FileNotFound("folder.txt") + "\nfolder.txt：" + msg::kCauseNotRegularFile},
  };
  for (const auto& [file, message] : cases) {
    const auto run = test::RunProgram({std::string(KORVANE_BIN_DIR) + "/korvane-send", "--com1",
                                       dir_ / "no-com1", "--com2", board.slave_path(), file},
                                      dir_.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    EXPECT_TRUE(board.Read(SIZE_MAX, 100).empty());
  }
}

// korvane.ini: real files in a temporary folder, read over defaults of the
// test's own so that a name taken from the file shows.
class PortSettingsTest : public ::testing::Test {
 protected:
  PortNames Read() const { return ReadPortSettings(File(), kDefaults); }
  std::string File() const { return dir_ / "korvane.ini"; }
  // What the folder holds, sorted: nothing is left behind by a write.
  std::vector<std::string> Names(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  const PortNames kDefaults{"default-1", "default-2"};
  test::TempDir dir_;
};

TEST_F(PortSettingsTest, ReadTakesTheNamesTheFileGivesProperlyAndNothingElse) {
  const std::string comment_lines(PORT_SETTINGS_LIMIT, ';');
  struct Case {
    const char* name;
    std::string file;
    PortNames expected;
  };
  const Case cases[] = {
      {"both", "[Ports]\nCom1=COM5\nCom2=/dev/ttyUSB0\n", {"COM5", "/dev/ttyUSB0"}},
      {"as Notepad saves it, blanks and quotes",
       "\xEF\xBB\xBF[ports]\r\n  com1 = COM7 \r\nCOM2=\"\\\\.\\COM12\"\r\n",
       {"COM7", "\\\\.\\COM12"}},
      {"only Com2, no line end", "[Ports]\nCom2=COM6", {"default-1", "COM6"}},
      {"empty values", "[Ports]\nCom1=\nCom2=  \t\n", {"default-1", "default-2"}},
      {"control characters", "[Ports]\nCom1=CO\x01M5\nCom2=CO\tM6\n", {"default-1", "default-2"}},
      {"network names",
       "[Ports]\nCom1=tcp:10.0.0.7:4001\nCom2=RFC2217:[fe80::1]:2217\n",
       {"tcp:10.0.0.7:4001", "RFC2217:[fe80::1]:2217"}},
      {"malformed network names",
       "[Ports]\nCom1=tcp:10.0.0.7\nCom2=rfc2217::2217\n",
       {"default-1", "default-2"}},
      {"another section", "[Board]\nCom1=COM5\n[Ports]\nCom2=COM6\n", {"default-1", "COM6"}},
      {"no section", "Com1=COM5\n", {"default-1", "default-2"}},
      {"comments", "[Ports]\n;Com1=COM5\n# Com2=COM6\n", {"default-1", "default-2"}},
      {"the first of a key counts",
       "[Ports]\nCom1=COM5\nCom1=COM6\nCom2=\nCom2=COM7\n",
       {"COM5", "default-2"}},
      {"a second [Ports]", "[Ports]\nCom1=COM5\n[Board]\n[Ports]\nCom2=COM6\n", {"COM5", "COM6"}},
      {"damaged headers",
       "[Ports\nCom1=COM5\n[Ports]\nCom2=COM6\n[Bo\nCom1=COM7\n",
       {"default-1", "COM6"}},
      {"binary junk around",
       "\0\xFF\xFE\r\n[Ports]\nCom2=COM6\n\0garbage=\x80\n"s,
       {"default-1", "COM6"}},
      {"empty file", "", {"default-1", "default-2"}},
      {"a group, kept as given",
       "[Ports]\nCom2=tcp:10.1.0.5:4001, tcp:10.1.0.6:4001 ,/dev/ttyUSB0\n",
       {"default-1", "tcp:10.1.0.5:4001, tcp:10.1.0.6:4001 ,/dev/ttyUSB0"}},
      {"a group with an empty line name",
       "[Ports]\nCom1=COM5,,COM6\nCom2=COM7,\n",
       {"default-1", "default-2"}},
      {"just within the limit",
       "[Ports]\nCom1=COM5\n" + comment_lines.substr(0, PORT_SETTINGS_LIMIT - 18),
       {"COM5", "default-2"}},
      {"larger than the limit", "[Ports]\nCom1=COM5\n" + comment_lines, {"default-1", "default-2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(File(), c.file);
    EXPECT_EQ(Read(), c.expected);
  }
}

TEST_F(PortSettingsTest, AGroupsLineNamesAreSplitAtCommasAndTrimmed) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    PortNameProblem problem;
  };
  const Case cases[] = {
      {"/dev/ttyUSB0", {"/dev/ttyUSB0"}, PortNameProblem::kNone},
      {"COM5, COM6", {"COM5", "COM6"}, PortNameProblem::kNone},
      {"a ,\tb\t, c", {"a", "b", "c"}, PortNameProblem::kNone},
      {"COM5,", {"COM5", ""}, PortNameProblem::kEmpty},
      {",COM5", {"", "COM5"}, PortNameProblem::kEmpty},
      {"COM5, ,COM6", {"COM5", "", "COM6"}, PortNameProblem::kEmpty},
      {"", {""}, PortNameProblem::kEmpty},
      {"COM5,CO\x01M6", {"COM5", "CO\x01M6"}, PortNameProblem::kControlCharacter},
      {"tcp:10.1.0.5:4001, tcp:10.1.0.6:4001 ,/dev/ttyUSB0",
       {"tcp:10.1.0.5:4001", "tcp:10.1.0.6:4001", "/dev/ttyUSB0"},
       PortNameProblem::kNone},
      {"tcp:10.1.0.5:4001, tcp:10.1.0.6",
       {"tcp:10.1.0.5:4001", "tcp:10.1.0.6"},
       PortNameProblem::kMalformedNetworkName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GroupLineNames(c.name), c.lines);
    EXPECT_EQ(CheckPortName(c.name), c.problem);
  }
}

// Nothing in the file's place is waited on or complained about.
TEST_F(PortSettingsTest, ReadOfNoRegularFileGivesTheDefaults) {
  for (const auto& put_in_place : kNoRegularFile) {
    fs::remove_all(File());
    put_in_place(File());
    EXPECT_EQ(Read(), kDefaults);
  }
  EXPECT_EQ(ReadPortSettings(dir_ / "gone" / "korvane.ini"), PortNames{});
}

TEST_F(PortSettingsTest, WriteRewritesOnlyTheTwoNamesAndKeepsEveryOtherLine) {
  struct Case {
    const char* name;
    std::string before;  // empty: no file
    std::string after;
  };
  const Case cases[] = {
      {"a new file, line ends as in leddata.txt", "",
       "[Ports]\r\nCom1=COM5\r\nCom2=/dev/ttyUSB0\r\n"},
      {"a file of ours", "[Ports]\r\nCom1=COM1\r\nCom2=COM2\r\n",
       "[Ports]\r\nCom1=COM5\r\nCom2=/dev/ttyUSB0\r\n"},
      {"other keys and sections, line feeds",
       "; kept\n[Board]\nBrightness = 7\n\n[ports]\n  com1 = old\nSpeed=fast\nCom1=again\n\n"
       "[Later]\nCom2=not a port\n",
       "; kept\n[Board]\nBrightness = 7\n\n[ports]\nCom1=COM5\nSpeed=fast\nCom2=/dev/ttyUSB0\n\n"
       "[Later]\nCom2=not a port\n"},
      {"no [Ports], no last line end", "\xEF\xBB\xBF[Board]\r\nBrightness=7",
       "\xEF\xBB\xBF[Board]\r\nBrightness=7\r\n\r\n[Ports]\r\nCom1=COM5\r\nCom2=/dev/ttyUSB0\r\n"},
      {"a damaged file", "\0junk\n[Ports\nCom1=x\n"s,
       "\0junk\n[Ports\nCom1=x\n\n[Ports]\nCom1=COM5\nCom2=/dev/ttyUSB0\n"s},
  };
  const PortNames names{"COM5", "/dev/ttyUSB0"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(File());
    if (!c.before.empty()) test::WriteFile(File(), c.before);
    EXPECT_EQ(Describe(WritePortSettings(File(), names)), "");
    EXPECT_EQ(test::ReadFile(File()), c.after);
    EXPECT_EQ(Read(), names);
    // No temporary is left: only the file and the lock its saves take turns on.
    EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{".korvane.ini.lock", "korvane.ini"}));
  }
}

// A failed write says why and leaves whatever stood there as it was.
TEST_F(PortSettingsTest, FailedWriteLeavesTheFileAsItWas) {
  const PortNames names{"COM5", "COM6"};
  const std::string large = "[Ports]\nCom1=COM1\n" + std::string(PORT_SETTINGS_LIMIT, ';');
  struct Case {
    const char* name;
    std::function<void()> put_in_place;
    ErrorKind kind;
    std::string cause;  // how it begins
    std::string kept;   // the file afterwards; empty: no regular file
  };
  const Case cases[] = {
      {"a folder in its place", [&] { fs::create_directory(File()); }, ErrorKind::kNotRegularFile,
       File() + "：" + msg::kCauseNotRegularFile, ""},
      {"larger than any of ours", [&] { test::WriteFile(File(), large); }, ErrorKind::kOther,
       File() + "：" + msg::PortSettingsTooLarge(PORT_SETTINGS_LIMIT), large},
      {"marked read-only by its owner",
       [&] {
         test::WriteFile(File(), "[Ports]\r\nCom1=COM1\r\n");
         fs::permissions(File(), fs::perms(0444));
       },
       ErrorKind::kAccessDenied, test::Said(File(), msg::kCauseReadOnlyFile, EACCES),
       "[Ports]\r\nCom1=COM1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(File());
    c.put_in_place();
    const auto error = WritePortSettings(File(), names);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, c.kind);
    EXPECT_TRUE(error->Describe().starts_with(c.cause)) << error->Describe();
    if (c.kept.empty()) {
      EXPECT_TRUE(fs::is_directory(File()));
    } else {
      EXPECT_EQ(test::ReadFile(File()), c.kept);
    }
    EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"korvane.ini"});
  }
  fs::remove_all(File());
  // No name that a line of the file could not hold is ever written.
  for (const PortNames& bad :
       {PortNames{"", "COM6"}, PortNames{"COM5", "CO\nM6"}, PortNames{" COM5", "COM6"}}) {
    EXPECT_TRUE(WritePortSettings(File(), bad).has_value());
    EXPECT_FALSE(fs::exists(File()));
  }
}

TEST_F(PortSettingsTest, WriteOnAFullDiskLeavesTheOldFileAsItWas) {
  SmallFilesystem small(dir_ / "small");
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << small.error();
  const std::string file = dir_ / "small" / "korvane.ini";
  const std::string old =
      "[Ports]\r\nCom1=COM1\r\nCom2=COM2\r\n; " + std::string(2000, 'x') + "\r\n";
  test::WriteFile(file, old);
  small.Fill();
  const auto error = WritePortSettings(file, {"COM5", "COM6"});
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->code, ENOSPC) << error->Describe();
  EXPECT_EQ(test::ReadFile(file), old);
  EXPECT_EQ(Names(dir_ / "small"),
            (std::vector<std::string>{".korvane.ini.lock", "filler", "korvane.ini"}));
}

}  // namespace
}  // namespace korvane
