#pragma once
// Helpers shared by the settings writer and reader.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quillet::ui::settings_detail {

// RFC 4648 base64 with padding and no line breaks; decoding refuses anything
// else.
std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

// Compact JSON as Python's json.dumps(sort_keys=True, separators=(',', ':'),
// ensure_ascii=False) writes it: members in byte order, floats in their
// shortest form that reads back the same (".0" kept on whole numbers), not
// finite ones as null, only quotes, backslashes and control characters
// escaped. Bytes that are not UTF-8 become U+FFFD.
std::string dump(const nlohmann::json& value);
// A float as that writer writes it.
std::string float_text(double value);

// The UTF-8 text without Unicode white space at either end.
std::string_view trim(std::string_view text);
bool equal_ascii_nocase(std::string_view a, std::string_view b);

// The index of `name` in `names`, compared byte for byte.
template <class Names>
std::optional<size_t> index_of(const Names& names, std::string_view name) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return i;
  }
  return std::nullopt;
}

}  // namespace quillet::ui::settings_detail
