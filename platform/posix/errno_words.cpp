#include "errno_words.h"

#include <locale.h>

#include <cstring>

namespace korvane {

namespace {

// The operator's language for messages (LC_ALL, LC_MESSAGES, LANG), with
// UTF-8 for its characters whatever the environment's character set: a
// program that never calls setlocale, as korvane-send, reads the same words
// as the window, which Qt set up from the environment. Null when that
// language is not installed, and strerror's "C" words serve.
locale_t MessagesLocale() {
  const locale_t utf8 = ::newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 == static_cast<locale_t>(nullptr)) return utf8;
  const locale_t messages = ::newlocale(LC_MESSAGES_MASK, "", utf8);
  if (messages == static_cast<locale_t>(nullptr)) ::freelocale(utf8);
  return messages;
}

}  // namespace

std::string ErrnoWords(int error) {
  // Made once and kept for the process: strerror_l's text lives as long as it.
  static const locale_t messages = MessagesLocale();
  if (messages == static_cast<locale_t>(nullptr)) return std::strerror(error);
  return ::strerror_l(error, messages);
}

}  // namespace korvane
