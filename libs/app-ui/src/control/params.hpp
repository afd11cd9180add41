#pragma once
// Parameter routines of the automation methods.

#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "app-ui/control/control.hpp"

namespace quillet::ui::control {

std::expected<std::string, std::string> str_param(const Json& params, std::string_view method, std::string_view name);
std::optional<std::string> check_params(const Json& params, std::string_view method,
                                        std::initializer_list<std::string_view> allowed);
std::expected<Region, std::string> parse_region(const Json& value);
// A widget id: a non-negative integer that fits in 64 bits, or its decimal text.
std::optional<uint64_t> widget_id_param(const Json& value);
// The member, or null when absent or when params is not an object.
const Json& member(const Json& params, std::string_view name);
// Full Unicode lowercase.
std::string lowercase(std::string_view text);

}  // namespace quillet::ui::control
