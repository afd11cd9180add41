#pragma once
// Texts of the apply path.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet::engine {

// At most this many renamed fields are listed by name in the repair note.
inline constexpr size_t kListedRenamedFields = 5;

// "XFA removed: {}" for each removed part.
std::vector<std::string> xfa_removed_notes(const std::vector<std::string>& removed);

// The repair note for form fields that inserted pages brought in under new
// names (at least one pair).
std::string renamed_fields_note(const std::vector<std::pair<std::string, std::string>>& renamed);

// The error text of a step whose performer failed unexpectedly.
std::string failed_unexpectedly_text(std::string_view label, std::string_view fault);

}  // namespace quillet::engine
