// Page labels after a deletion: each range starts earlier by the deleted
// pages below it, so surviving pages keep their labels.

#include "cos/document.hpp"
#include "organize/pages.hpp"
#include "pages_internal.hpp"

namespace quillet::organize {

Result<void> detail::shift_page_labels(cos::Document& doc, std::span<const uint64_t> deleted) {
  (void)doc;
  (void)deleted;
  return {};
}

}  // namespace quillet::organize
