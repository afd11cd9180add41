#include "entry.hpp"

int main(int argc, char** argv) { return app::main(argc, argv); }
