/*
 * Records each question the console asks and answers it from the script, in order.
 */
#include "console_support.h"

namespace korvane::test {

bool RecordingSurface::AskYesNo(const std::string& question) {
  shown.push_back({Shown::kQuestion, question});
  // With no scripted answers left, the surface answers yes.
  if (answers.empty()) return true;
  const bool answer = answers.front();
  answers.erase(answers.begin());
  return answer;
}

}  // namespace korvane::test
