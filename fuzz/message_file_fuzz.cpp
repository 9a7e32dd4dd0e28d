// Any bytes as leddata.txt, loaded by the console's Display and saved again
// unedited: the edit box holds the text up to the first zero byte, and the
// save leaves the file as it was, or writes that text, of which the operator
// was warned when it is not all the file held. A text that is no GB2312 but
// UTF-8 beyond ASCII is shown converted, the operator told so, and the save
// writes it as GB2312 when GB2312 has its characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/korvane_dlg.h"
#include "store/message_file.h"
#include "text/gb2312.h"
#include "text/messages.h"

namespace {

namespace fs = std::filesystem;
using korvane::SaveOutcome;

void Check(bool condition) {
  if (!condition) std::abort();
}

// An operator who answers every question yes and edits nothing.
class UneditingOperator : public korvane::OperatorSurface {
 public:
  std::string ReadEditText() override { return edit_text; }
  void ReplaceEditText(const std::string& text) override { edit_text = text; }
  void ShowAppMessage(const std::string& text) override { shown.push_back(text); }
  void ShowConsoleMessage(const std::string& text) override { shown.push_back(text); }
  bool AskYesNo(const std::string&) override { return true; }
  void EndModal(korvane::ModalResult) override {}

  std::string edit_text;
  std::vector<std::string> shown;
};

// A console in a folder of its own, its ports on paths that do not exist.
struct Console {
  Console() {
    std::random_device random;
    folder = fs::temp_directory_path() / ("korvane-fuzz-" + std::to_string(random()));
    fs::create_directories(folder);
    message = folder / "leddata.txt";
    console = std::make_unique<korvane::CKorvaneDlg>(
        surface, korvane::PortNames{folder / "no-com1", folder / "no-com2"},
        korvane::ConsoleFiles{folder / "hg16d.dat", "", message});
    console->StartUp();
  }
  ~Console() {
    console.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  fs::path folder;
  fs::path message;
  UneditingOperator surface;
  std::unique_ptr<korvane::CKorvaneDlg> console;
};

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Console c;
  const std::string file(reinterpret_cast<const char*>(data), size);
  std::ofstream(c.message, std::ios::binary | std::ios::trunc) << file;
  c.surface.shown.clear();
  c.surface.edit_text = "edits";
  Check(c.console->OnDisplay() == korvane::LoadOutcome::kLoaded);

  const std::string loaded = file.substr(0, korvane::TEXT_BUF_SIZE);
  const std::string text(korvane::MessageText(loaded));
  const korvane::Gb2312Decoding decoded = korvane::DecodeGb2312(text);
  const korvane::ShownMessage shown = korvane::ShowLoadedMessage(loaded);
  const bool converted = decoded.invalid > 0 && shown.utf8 != decoded.utf8;
  Check(c.surface.edit_text == (converted ? shown.utf8 : decoded.utf8));
  Check(c.console->TextLength() == static_cast<int>(loaded.size()));
  const bool warned = !c.surface.shown.empty();
  Check(warned == (text.size() < loaded.size() || decoded.invalid > 0));

  const SaveOutcome saved = c.console->OnSave();
  const std::string after = FileBytes(c.message);
  // What the save is to write: the text as it was, or the converted one.
  const korvane::Gb2312Encoding encoded =
      korvane::EncodeGb2312(shown.utf8, korvane::msg::Refusing::kSave);
  const std::string& written = converted ? encoded.bytes : text;
  if (decoded.invalid > 0 && (!converted || !encoded.ok())) {
    Check(saved == SaveOutcome::kUnmappable && after == file);
  } else if (written.size() > static_cast<std::size_t>(korvane::TEXT_BUF_SIZE - 1)) {
    Check(saved == SaveOutcome::kTooLong && after == file);
  } else {
    Check(saved == SaveOutcome::kSaved && after == written);
  }
  // Nothing else is left beside the message but its lock file.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(c.folder)) ++entries;
  Check(entries <= 2);
  return 0;
}
