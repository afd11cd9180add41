// Moving, reversing, rotating and inserting pages: page-list rearrangements
// written back as a flat tree, and rotation of single page objects.

#include <algorithm>

#include "cos/document.hpp"
#include "organize/pages.hpp"
#include "pages_internal.hpp"

namespace quillet::organize {

namespace {

using cos::Dictionary;
using cos::Document;
using cos::Object;
using cos::ObjectId;
using detail::checked_pages;
using detail::sorted_unique;

}  // namespace

Result<void> move_pages(Document& doc, std::span<const uint64_t> pages, uint64_t to) {
  auto list = checked_pages(doc, pages);
  if (!list) return fail(list.error());
  const std::vector<uint64_t> selected = sorted_unique(pages);
  std::vector<PageEntry> moved, rest;
  for (uint64_t i = 0; i < list->size(); ++i) {
    const bool chosen = std::binary_search(selected.begin(), selected.end(), i);
    (chosen ? moved : rest).push_back(std::move((*list)[i]));
  }
  const auto at = rest.begin() + static_cast<ptrdiff_t>(std::min<uint64_t>(to, rest.size()));
  rest.insert(at, std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
  return write_page_tree(doc, rest);
}

Result<void> reverse_pages(Document& doc, std::span<const uint64_t> pages) {
  auto list = checked_pages(doc, pages);
  if (!list) return fail(list.error());
  const std::vector<uint64_t> selected = sorted_unique(pages);
  if (selected.size() < 2) return fail(Error::message("reversing needs at least two pages"));
  for (size_t i = 0, j = selected.size() - 1; i < j; ++i, --j) std::swap((*list)[selected[i]], (*list)[selected[j]]);
  return write_page_tree(doc, *list);
}

Result<void> rotate_pages(Document& doc, std::span<const uint64_t> pages, int64_t angle) {
  if (angle % 90 != 0) return fail(Error::message("rotation must be a multiple of 90 degrees"));
  auto list = checked_pages(doc, pages);
  if (!list) return fail(list.error());
  const int64_t turn = ((angle % 360) + 360) % 360;
  for (uint64_t index : pages) {
    const PageEntry& entry = (*list)[index];
    Object page = *doc.get_object(entry.id.num);
    Dictionary* dict = page.dict_or_stream_dict();
    if (dict == nullptr) return fail(Error::not_dictionary(entry.id));
    const Object* own = dict->get("Rotate");
    const int64_t current = detail::rotation_degrees(doc, own ? own : entry.inherited.get("Rotate"));
    dict->insert("Rotate", Object::integer((current + turn) % 360));
    doc.set_object(entry.id.num, entry.id.gen, std::move(page));
  }
  return {};
}

Result<ObjectId> insert_blank_page(Document& doc, uint64_t at, double width, double height) {
  auto list = collect_pages(doc);
  if (!list) return fail(list.error());
  auto root = pages_root(doc);
  if (!root) return fail(root.error());
  Dictionary page;
  page.insert("Type", Object::name("Page"));
  page.insert("Parent", Object(*root));
  page.insert("MediaBox", Object(cos::Array{Object::integer(0), Object::integer(0), Object::real(width),
                                            Object::real(height)}));
  page.insert("Resources", Object(Dictionary()));
  const ObjectId id{doc.add_dictionary(std::move(page)), 0};
  const auto position = list->begin() + static_cast<ptrdiff_t>(std::min<uint64_t>(at, list->size()));
  list->insert(position, PageEntry{id, Dictionary()});
  if (auto written = write_page_tree(doc, *list); !written) return fail(written.error());
  return id;
}

}  // namespace quillet::organize
