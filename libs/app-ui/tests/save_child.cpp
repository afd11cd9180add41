// A process for the save tests to kill: reads the new content from a file,
// says "R <pid>" on standard output, saves it over the target atomically and
// says "D" once the save returned success.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "app-ui/files.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <content file> <target>\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) return 2;
  std::printf("R %d\n", static_cast<int>(::getpid()));
  std::fflush(stdout);
  const auto saved = quillet::ui::files::save_atomically(argv[2], content);
  if (!saved) {
    std::fprintf(stderr, "%s\n", saved.error().message().c_str());
    return 1;
  }
  std::printf("D\n");
  std::fflush(stdout);
  return 0;
}
