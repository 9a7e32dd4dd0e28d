// save_probe PATH TEXT: saves TEXT to PATH as the console's Save does and
// prints the cause of a failure, so that a test can save as an operator who
// is not root (under setpriv), whom permissions stop. Exit status 0 when
// saved, 1 when not.
#include <iostream>

#include "store/message_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: save_probe PATH TEXT\n";
    return 2;
  }
  const auto error = korvane::ReplaceMessageFile(argv[1], argv[2]);
  if (!error) return 0;
  std::cout << error->Describe();
  return 1;
}
