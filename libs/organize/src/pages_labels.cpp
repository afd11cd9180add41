// Page labels after a deletion: each range starts earlier by the deleted
// pages below it, so surviving pages keep their labels.

#include <algorithm>

#include "cos/document.hpp"
#include "organize/labels.hpp"
#include "organize/pages.hpp"
#include "pages_internal.hpp"

namespace quillet::organize {

Result<void> detail::shift_page_labels(cos::Document& doc, std::span<const uint64_t> deleted) {
  auto ranges = page_label_ranges(doc);
  // Labels that cannot be read do not stop a deletion; they stay as they are.
  if (!ranges) return {};
  std::vector<PageLabelRange> shifted;
  for (const PageLabelRange& range : *ranges) {
    const auto below = std::lower_bound(deleted.begin(), deleted.end(), range.start_page) - deleted.begin();
    PageLabelRange moved = range;
    moved.start_page = range.start_page - std::min<uint64_t>(range.start_page, static_cast<uint64_t>(below));
    // A range whose pages all went gives way to the next one starting there.
    if (!shifted.empty() && shifted.back().start_page == moved.start_page) {
      shifted.back() = std::move(moved);
    } else {
      shifted.push_back(std::move(moved));
    }
  }
  if (shifted == *ranges) return {};
  return write_page_labels(doc, std::move(shifted));
}

}  // namespace quillet::organize
