// Duplicating and replacing pages: both copy pages in through the page
// import, which brings every object a page reaches and merges identical
// resources.

#include <fmt/format.h>

#include <algorithm>

#include "cos/document.hpp"
#include "organize/import.hpp"
#include "organize/pages.hpp"
#include "pages_internal.hpp"

namespace quillet::organize {

namespace {

using cos::Dictionary;
using cos::Document;
using cos::Object;
using cos::ObjectId;

// What a replaced page takes over from its replacement, in this order.
constexpr std::string_view kReplacedKeys[] = {"Contents", "Resources", "MediaBox", "CropBox",
                                              "BleedBox", "TrimBox",   "ArtBox",   "Rotate"};

}  // namespace

Result<void> duplicate_pages(Document& doc, std::optional<uint64_t> position, std::span<const uint64_t> pages) {
  auto count = page_count(doc);
  if (!count) return fail(count.error());
  if (pages.empty()) return {};
  if (auto checked = check_page_indices(pages, *count); !checked) return fail(checked.error());
  const std::vector<uint64_t> selected = detail::sorted_unique(pages);
  // Copies are made from the pages as they were before this call.
  const cos::DocumentSnapshot before = doc.snapshot();
  auto copied = import::import_pages(doc, before.document, selected, position.value_or(selected.back() + 1));
  if (!copied) return fail(copied.error());
  return {};
}

Result<void> replace_pages(Document& doc, std::span<const uint64_t> targets, const Document& source,
                           std::span<const uint64_t> source_pages) {
  auto count = page_count(doc);
  if (!count) return fail(count.error());
  if (auto checked = check_page_indices(targets, *count); !checked) return fail(checked.error());
  if (targets.empty() || targets.size() != source_pages.size()) {
    return fail(Error::message(fmt::format("{} pages can't replace {}", source_pages.size(), targets.size())));
  }
  auto copies = import::import_pages(doc, source, std::vector<uint64_t>(source_pages.begin(), source_pages.end()),
                                     *count);
  if (!copies) return fail(copies.error());
  auto list = collect_pages(doc);
  if (!list) return fail(list.error());

  for (size_t i = 0; i < targets.size() && i < copies->size(); ++i) {
    const ObjectId copy = (*copies)[i];
    cos::ObjectRef copy_object = doc.get_object(copy.num);
    const Dictionary* own_dict = copy_object->dict_or_stream_dict();
    const Dictionary own = own_dict ? *own_dict : Dictionary();
    Dictionary inherited;
    for (const PageEntry& entry : *list) {
      if (entry.id == copy) {
        inherited = entry.inherited;
        break;
      }
    }
    const ObjectId target = (*list)[targets[i]].id;
    auto replaced = update_dictionary(doc, target, [&](Dictionary& page) {
      for (std::string_view key : kReplacedKeys) {
        const Object* value = own.get(key);
        if (value == nullptr) value = inherited.get(key);
        if (value != nullptr) {
          page.insert(cos::Bytes(key), *value);
        } else {
          page.remove(key);
        }
      }
    });
    if (!replaced) return replaced;
  }

  // The copies go again, with everything a deletion cleans up.
  std::vector<uint64_t> copied_positions(copies->size());
  for (size_t i = 0; i < copied_positions.size(); ++i) copied_positions[i] = *count + i;
  return delete_pages(doc, copied_positions);
}

}  // namespace quillet::organize
