#pragma once
#include <string_view>

namespace engine {
// The program's version text.
std::string_view version();
}  // namespace engine
