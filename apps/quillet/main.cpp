#include <cstdio>
#include "engine/version.hpp"

int main() {
  std::printf("quillet %.*s\n", int(engine::version().size()), engine::version().data());
  return 0;
}
