// The saved message, leddata.txt: the text as raw GB2312 bytes, line breaks as
// 13 10, no header and no terminating zero. Only its first TEXT_BUF_SIZE bytes
// are ever read.
#pragma once

#include <string>

#include "core/operator_surface.h"
#include "core/text_buffer.h"

namespace korvane {

// Loads the file at `path` into `text` (with a zero after it) and sets
// `length`, then shows it in the edit box. When it cannot be opened the
// not-found message is shown and nothing changes.
void LoadMessage(const std::string& path, OperatorSurface& surface, TextBuffer& text, int& length);

// Asks before overwriting; on yes writes the edit text (at most
// TEXT_BUF_SIZE - 1 bytes, read into `text`) to the file at `path`.
void SaveMessage(const std::string& path, OperatorSurface& surface, TextBuffer& text);

}  // namespace korvane
