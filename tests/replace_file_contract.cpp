// ReplaceFile's contract (platform/files.h) as one table, compiled into the
// seam's tests of both systems: platform_test on Linux, win32_platform_test
// under wine. Real files in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "test_support.h"
#include "text/messages.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr long kAccessDeniedCode = 5;  // ERROR_ACCESS_DENIED
constexpr bool kLinksKept = false;     // the Windows half's reparse points: no test of ours
#else
constexpr long kAccessDeniedCode = EACCES;
constexpr bool kLinksKept = true;
#endif

// Everything under `dir`, sorted, with '/' between folders; a link is marked
// "-> link".
std::vector<std::string> Everything(const fs::path& dir) {
  std::vector<std::string> names;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
       ++it) {
    const std::u8string name = it->path().lexically_relative(dir).generic_u8string();
    names.emplace_back(name.begin(), name.end());
    if (it->is_symlink()) {
      names.back() += " -> link";
      it.disable_recursion_pending();
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

void SetReadOnly(const fs::path& path, bool read_only) {
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  read_only ? fs::perm_options::remove : fs::perm_options::add);
}

struct ReplaceCase {
  const char* name;
  std::function<void(const fs::path& dir)> before;  // what stands in `dir` before the save
  std::string target;                               // the path saved, under `dir`
  bool bare;  // saved by its bare name, with `dir` the current folder
  std::optional<ErrorKind> refused;
  std::string subject;             // of the refusal, under `dir`
  std::string file;                // where the bytes are after, under `dir`
  std::string holds;               // what that file holds after
  std::vector<std::string> after;  // Everything(dir) after
  bool links = false;              // needs a symbolic link
};

void Old(const fs::path& dir) { test::WriteFile(dir / "leddata.txt", "old"); }

const ReplaceCase kCases[] = {
    {"a new file",
     [](const fs::path&) {},
     "leddata.txt",
     false,
     std::nullopt,
     "",
     "leddata.txt",
     "new",
     {".leddata.txt.lock", "leddata.txt"}},
    {"an existing file replaced",
     Old,
     "leddata.txt",
     false,
     std::nullopt,
     "",
     "leddata.txt",
     "new",
     {".leddata.txt.lock", "leddata.txt"}},
    {"a relative bare name",
     Old,
     "leddata.txt",
     true,
     std::nullopt,
     "",
     "leddata.txt",
     "new",
     {".leddata.txt.lock", "leddata.txt"}},
    {"a link kept, the lock beside the file it leads to",
     [](const fs::path& dir) {
       fs::create_directory(dir / "shared");
       test::WriteFile(dir / "shared" / "leddata.txt", "old");
       fs::create_symlink(dir / "shared" / "leddata.txt", dir / "leddata.txt");
     },
     "leddata.txt",
     false,
     std::nullopt,
     "",
     "shared/leddata.txt",
     "new",
     {"leddata.txt -> link", "shared", "shared/.leddata.txt.lock", "shared/leddata.txt"},
     true},
    {"a folder in the file's place refused",
     [](const fs::path& dir) { fs::create_directory(dir / "leddata.txt"); },
     "leddata.txt",
     false,
     ErrorKind::kNotRegularFile,
     "leddata.txt",
     "",
     "",
     {"leddata.txt"}},
    {"a missing folder",
     [](const fs::path&) {},
     "gone/leddata.txt",
     false,
     ErrorKind::kNotFound,
     "gone/.leddata.txt.lock",
     "",
     "",
     {}},
    {"a killed save's leftovers removed, no other file",
     [](const fs::path& dir) {
       Old(dir);
       test::WriteFile(dir / "leddata.txt.tmp-Ab3dE9", "half a save");
       test::WriteFile(dir / "other.txt.tmp-Ab3dE9", "not this file's");
     },
     "leddata.txt",
     false,
     std::nullopt,
     "",
     "leddata.txt",
     "new",
     {".leddata.txt.lock", "leddata.txt", "other.txt.tmp-Ab3dE9"}},
    {"a read-only file refused and kept",
     [](const fs::path& dir) {
       Old(dir);
       SetReadOnly(dir / "leddata.txt", true);
     },
     "leddata.txt",
     false,
     ErrorKind::kAccessDenied,
     "leddata.txt",
     "leddata.txt",
     "old",
     {"leddata.txt"}},
};

TEST(ReplaceFileContractTest, EachCaseAsFilesHPromises) {
  for (const ReplaceCase& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.links && !kLinksKept) continue;
    test::TempDir dir;
    c.before(dir.path());
    const fs::path was = fs::current_path();
    if (c.bare) fs::current_path(dir.path());
    const std::optional<SystemError> error =
        ReplaceFile(c.bare ? c.target : std::string(dir / c.target), "new");
    if (c.bare) fs::current_path(was);

    EXPECT_EQ(error ? std::optional(error->kind) : std::nullopt, c.refused) << Describe(error);
    if (error && c.refused) {
      EXPECT_EQ(error->subject, std::string(dir / c.subject));
      EXPECT_FALSE(error->cause.empty());
      // The system's words follow ours where the system refused.
      EXPECT_EQ(error->text.empty(), error->code == 0) << error->Describe();
    }
    if (error && c.refused == ErrorKind::kNotRegularFile) {
      EXPECT_EQ(error->cause, msg::kCauseNotRegularFile);
    }
    if (error && c.refused == ErrorKind::kAccessDenied) {
      // Read-only in our words, and the system's own error, as for a file
      // the system refuses itself.
      EXPECT_EQ(error->cause, msg::kCauseReadOnlyFile);
      EXPECT_EQ(error->code, kAccessDeniedCode);
    }
    if (!c.file.empty()) {
      EXPECT_EQ(test::ReadFile(dir / c.file), c.holds);
    }
    EXPECT_EQ(Everything(dir.path()), c.after);
    for (const std::string& name : c.after) {
      if (name.ends_with(".lock")) {
        EXPECT_EQ(fs::file_size(dir / name), 0u) << name;
      }
    }
    if (c.refused == ErrorKind::kAccessDenied) SetReadOnly(dir / c.file, false);
  }
}

}  // namespace
}  // namespace korvane
