#pragma once
// The document information dictionary (the trailer's Info), kept in step
// with the XMP packet for the six keys that have a counterpart there.
// Reading prefers Info and falls back to XMP; writing changes Info first and
// then the packet; nothing copies XMP values into Info.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cos/document.hpp"
#include "organize/organize.hpp"

namespace quillet::organize {

// At most this many custom properties are listed.
inline constexpr size_t kMaxCustomProperties = 256;
// A custom property name is at most this many bytes of UTF-8.
inline constexpr size_t kMaxCustomPropertyNameBytes = 127;

// One Info entry that is not a standard key and holds a non-blank text.
struct CustomProperty {
  std::string name;   // the key read as UTF-8, invalid sequences replaced
  std::string value;  // decoded and trimmed
  friend bool operator==(const CustomProperty&, const CustomProperty&) = default;
};

// Title, Author, Subject, Keywords, Creator, Producer, CreationDate,
// ModDate, Trapped: compared byte for byte.
bool is_standard_info_key(std::string_view key);

// The value as the user sees it: the Info text when it is not blank
// (untrimmed), else the matching XMP property.
std::optional<std::string> info_value(const cos::Document& doc, std::string_view key);

// Sets the key to the trimmed value (blank removes it) and keeps the XMP
// packet in step where there is one; XMP problems are never reported.
// Custom keys are checked first.
Result<void> set_info_value(cos::Document& doc, std::string_view key, std::string_view value);

// Puts the object under the key (none removes it), creating the Info
// dictionary when needed; no XMP, no checks.
Result<void> set_info_entry(cos::Document& doc, std::string_view key, std::optional<cos::Object> value);

// The custom properties in stored order, at most kMaxCustomProperties.
std::vector<CustomProperty> custom_properties(const cos::Document& doc);

// Whether a new custom property may have this name.
Result<void> check_custom_property_name(std::string_view name);

// Whether Info holds the key at all, whatever its value.
bool info_has_key(const cos::Document& doc, std::string_view key);

}  // namespace quillet::organize
