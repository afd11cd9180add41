#include "entry.hpp"

int main(int argc, char** argv) { return quillet::app::main(argc, argv); }
