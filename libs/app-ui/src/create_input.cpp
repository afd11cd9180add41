#include "app-ui/create_input.hpp"

namespace quillet::ui::create {

std::optional<InputKind> classify_input(std::string_view, std::string_view) { return std::nullopt; }

}  // namespace quillet::ui::create
