// Writes the hostile files into fuzzer seed folders:
//   hostile_seeds <dir>   ->  <dir>/open_fuzz/*.pdf, <dir>/content_parse_fuzz/*

#include <cstdio>

#include "testsupport/hostile_files.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: hostile_seeds <folder>\n", stderr);
    return 2;
  }
  if (!quillet::testsupport::write_hostile_seeds(argv[1])) {
    std::fprintf(stderr, "hostile_seeds: could not write every file below %s\n", argv[1]);
    return 1;
  }
  return 0;
}
