#include "engine/version.hpp"

namespace engine {
std::string_view version() { return "0.17.7"; }
}  // namespace engine
