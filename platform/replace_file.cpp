// ReplaceFile and CreateEmptyFileIfNone (platform/files.h), written once for
// both systems over the steps that posix/ and win32/ each fill in
// (replace_file_steps.h).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <utility>

#include "platform/files.h"
#include "replace_file_steps.h"

namespace korvane {

namespace steps = replace_steps;

SystemError replace_steps::NotRegular(const std::string& path) {
  return Refusal(Cause::kNotRegularFile, path);
}

namespace {

std::size_t NameStart(const std::string& path) {
  const auto separator = path.find_last_of(steps::FolderSeparators());
  return separator == std::string::npos ? 0 : separator + 1;
}

// The folder part of `path` with its separator; empty for the current folder.
std::string FolderPart(const std::string& path) { return path.substr(0, NameStart(path)); }

std::string NameOf(const std::string& path) { return path.substr(NameStart(path)); }

// The folder of `path` as the operator is told of it: in full, as the
// console's own leddata.txt is a bare name.
std::string FolderShown(const std::string& relative_or_full) {
  const std::string path = steps::FullPath(relative_or_full);
  const std::size_t start = NameStart(path);
  if (start == 0) return ".";
  // A root ("/", "C:\") keeps its separator.
  if (start == 1 || path[start - 2] == ':') return path.substr(0, start);
  return path.substr(0, start - 1);
}

// What stands at `path`, and whether ReplaceFile refuses it. A file its owner
// marked read-only stays as it is: a rename would replace it all the same
// (for root above all), while Windows' ReplaceFileW refuses it; both refuse
// it here as read-only, with the system's own access-denied words.
std::optional<SystemError> Refused(const std::string& path, steps::Standing& standing) {
  if (auto refused = steps::LookAt(path, standing)) return refused;
  if (standing.exists && standing.read_only) {
    return Because(Cause::kReadOnlyFile, steps::AccessDenied(path));
  }
  return std::nullopt;
}

// The lock on a file's lock file, held while it lives.
class SaveLock {
 public:
  SaveLock() = default;
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;
  ~SaveLock() {
    if (locked_) steps::Unlock(file_);
    if (file_ != steps::kNoFile) steps::Close(file_, {});
  }

  // `like`: the file the lock is for.
  std::optional<SystemError> Take(const std::string& lock_path, const steps::Standing& like) {
    std::optional<SystemError> error;
    file_ = steps::OpenLock(lock_path, true, like, error);
    // Locking needs no write access, so a lock file that may only be read
    // does. The cause told is the first one: when there is no lock file to
    // read either, it was the folder that refused to make one.
    if (file_ == steps::kNoFile && error && error->kind == ErrorKind::kAccessDenied) {
      std::optional<SystemError> reading;
      file_ = steps::OpenLock(lock_path, false, like, reading);
      if (file_ != steps::kNoFile) {
        error.reset();
      } else if (reading && reading->kind == ErrorKind::kNotFound) {
        error->subject = FolderShown(lock_path);
      }
    }
    if (file_ == steps::kNoFile) return error;
    // Polled, so that a save held up elsewhere can never hang the console.
    const auto deadline = std::chrono::steady_clock::now() + REPLACE_LOCK_WAIT;
    while (!steps::TryLock(file_, lock_path, error)) {
      if (error) return error;
      if (std::chrono::steady_clock::now() >= deadline) {
        return Refusal(Cause::kSaveUnfinished, lock_path);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    locked_ = true;
    return std::nullopt;
  }

 private:
  steps::NativeFile file_ = steps::kNoFile;
  bool locked_ = false;
};

// Only saves holding the lock make temporary files, so with the lock held
// every one there is a killed save's.
void RemoveLeftovers(const std::string& path) {
  const std::string folder = FolderPart(path);
  const std::string name = NameOf(path);
  for (const std::string& entry : steps::NamesIn(folder)) {
    if (IsReplacementName(name, entry)) steps::Remove(folder + entry);
  }
}

// Creates a temporary file of this save's own beside `path`, named in
// `temporary`: never a file or a link that was there.
steps::NativeFile CreateReplacement(const std::string& path, std::string& temporary,
                                    std::optional<SystemError>& error) {
  static std::atomic<std::uint64_t> count{0};
  const std::string folder = FolderPart(path);
  const std::string name = NameOf(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto now =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    temporary =
        folder + ReplacementName(name, now ^ (steps::ProcessNumber() << 40) ^ (count++ << 20));
    bool exists = false;
    const steps::NativeFile file = steps::CreateNew(temporary, exists, error);
    if (file != steps::kNoFile) return file;
    if (!exists) break;
  }
  // A name that was never there, refused: the folder's refusal.
  if (error && error->kind == ErrorKind::kAccessDenied) error->subject = FolderShown(path);
  return steps::kNoFile;
}

// Writes `bytes` to a temporary of its own beside `path`, with the
// permissions of `old` when it is given, flushes it and puts it in the place
// of `path`; removes it on failure.
std::optional<SystemError> WriteInPlace(const std::string& path, std::string_view bytes,
                                        const steps::Standing* old, bool replacing) {
  std::string temporary;
  std::optional<SystemError> error;
  const steps::NativeFile file = CreateReplacement(path, temporary, error);
  if (file == steps::kNoFile) return error;
  error = steps::WriteAll(file, bytes, temporary);
  if (!error && old != nullptr) error = steps::KeepPermissions(file, *old, temporary);
  if (!error) error = steps::Flush(file, temporary);
  // A close that fails fails the write too: the bytes may not all be there.
  if (auto closed = steps::Close(file, temporary); !error) error = std::move(closed);
  if (!error) error = steps::PutInPlace(temporary, path, replacing);
  if (error) steps::Remove(temporary);
  return error;
}

}  // namespace

std::optional<SystemError> ReplaceFile(const std::string& link_or_path, std::string_view bytes) {
  // A link (to a file shared by several consoles) stays one: the file it
  // leads to is replaced, beside itself.
  const std::string path = steps::FileItLeadsTo(link_or_path);
  steps::Standing standing;
  // Before the lock too, so that nothing is made beside what is refused.
  if (auto refused = Refused(path, standing)) return refused;
  SaveLock lock;
  if (auto busy = lock.Take(ReplacementLockPath(path), standing)) return busy;
  // The save before this one may have made the file, or replaced it.
  if (auto refused = Refused(path, standing)) return refused;
  RemoveLeftovers(path);

  return WriteInPlace(path, bytes, standing.exists ? &standing : nullptr, standing.exists);
}

std::optional<SystemError> WriteFileAnew(const std::string& path, std::string_view bytes) {
  // What cannot be replaced (a folder) is told by the rename, in the system's words.
  steps::Standing standing;
  const bool replacing = !steps::LookAt(path, standing) && standing.exists;
  return WriteInPlace(path, bytes, nullptr, replacing);
}

std::optional<SystemError> CreateEmptyFileIfNone(const std::string& path) {
  bool exists = false;
  std::optional<SystemError> error;
  const steps::NativeFile file = steps::CreateNew(path, exists, error);
  if (file == steps::kNoFile) return exists ? std::nullopt : error;
  return steps::Close(file, path);
}

}  // namespace korvane
