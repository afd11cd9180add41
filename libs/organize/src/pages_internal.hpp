#pragma once
// Small pieces the page operations share inside the library.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "cos/object.hpp"
#include "organize/organize.hpp"

namespace quillet::cos {
class Document;
}

namespace quillet::organize::detail {

// The degrees a Rotate value counts as, reduced to 0..359: an integer, or a
// real without fraction (saturating); a reference is resolved; anything
// else, or no value (nullptr), 0.
int64_t rotation_degrees(const cos::Document& doc, const cos::Object* value);

// The page list, with the indices checked against it (check_page_indices).
Result<std::vector<PageEntry>> checked_pages(const cos::Document& doc, std::span<const uint64_t> indices);

// Ascending, each index once.
std::vector<uint64_t> sorted_unique(std::span<const uint64_t> indices);

// The annotations of a page (by reference in its /Annots) whose Subtype is
// the given name, appended to `out`; anything else in the list is skipped.
void page_annotations_of_subtype(const cos::Document& doc, cos::ObjectId page, std::string_view subtype,
                                 std::vector<cos::ObjectId>& out);

// Moves the page-label ranges back over deleted pages (ascending, unique
// indices); labels that cannot be read are left as they are.
Result<void> shift_page_labels(cos::Document& doc, std::span<const uint64_t> deleted);

}  // namespace quillet::organize::detail
