// Inserting pages from another document, and the copy behind duplicating
// and replacing pages.

#include "organize/import.hpp"

#include <algorithm>

#include "cos/text.hpp"
#include "import_util.hpp"
#include "organize/dedupe.hpp"
#include "organize/outline.hpp"
#include "organize/pages.hpp"

namespace quillet::organize::import {

using cos::Object;

NumberSnapshot number_snapshot(const cos::Document& doc) {
  auto numbers = doc.object_numbers();
  return NumberSnapshot(numbers.begin(), numbers.end());
}

std::vector<cos::ObjectId> objects_added_since(const cos::Document& doc, const NumberSnapshot& snapshot) {
  std::vector<cos::ObjectId> out;
  for (uint32_t num : doc.object_numbers()) {
    if (!snapshot.empty() && snapshot.contains(num)) continue;
    out.push_back({num, doc.generation(num)});
  }
  return out;
}

std::expected<InsertResult, Error> copy_pages_with_rollback(cos::Document& target, const cos::Document& source,
                                                            const std::vector<uint64_t>& page_indices,
                                                            uint64_t position, bool keep_field_names) {
  const NumberSnapshot snapshot = number_snapshot(target);
  auto copy = copy_object_graph(target, source, page_indices, position, keep_field_names);
  if (!copy) {
    // Free what the failed copy added; nothing half-copied stays behind.
    for (const auto& id : objects_added_since(target, snapshot)) {
      target.delete_object(id.num, id.gen);  // raises the generation itself
    }
    return std::unexpected(std::move(copy.error()));
  }
  dedupe::merge_identical_resources(target, objects_added_since(target, snapshot), true);
  return InsertResult{std::move(copy->new_pages), std::move(copy->field_renames)};
}

std::expected<std::vector<cos::ObjectId>, Error> import_pages(cos::Document& target, const cos::Document& source,
                                                              const std::vector<uint64_t>& page_indices,
                                                              uint64_t position) {
  auto r = copy_pages_with_rollback(target, source, page_indices, position, true);
  if (!r) return std::unexpected(std::move(r.error()));
  return std::move(r->new_pages);
}

std::expected<InsertResult, Error> insert_pages(cos::Document& target, const cos::Document& source,
                                                const std::string& display_name,
                                                const std::vector<uint64_t>& page_indices, uint64_t position,
                                                bool keep_field_names) {
  const NumberSnapshot snapshot = number_snapshot(target);
  auto copy = copy_object_graph(target, source, page_indices, position, keep_field_names);
  if (!copy) return std::unexpected(std::move(copy.error()));
  dedupe::merge_identical_resources(target, objects_added_since(target, snapshot), true);
  InsertResult result{copy->new_pages, copy->field_renames};
  auto records = read_source_outline(source, copy->pages);
  if (copy->new_pages.empty() || records.empty()) return result;

  auto n = page_count(target);
  if (!n) return std::unexpected(std::move(n.error()));
  const uint64_t k = copy->new_pages.size();
  const uint64_t start = std::min<uint64_t>(*n >= k ? *n - k : 0, position);
  const uint64_t end = start + k;
  std::optional<size_t> found;
  auto top = outline::list_bookmarks(target, 0, 0, UINT64_MAX);
  for (size_t i = 0; i < top.items.size(); ++i) {
    if (top.items[i].page && *top.items[i].page >= end) {
      found = i;
      break;
    }
  }
  auto root = outline::parent_for(target, {});
  if (!root) return std::unexpected(bookmark_error_to_error(std::move(root.error())));
  const cos::ObjectId id{target.add_object(Object::null()), 0};
  cos::Dictionary dict;
  dict.insert("Title", Object(cos::encode_text_string(display_name)));
  dict.insert("Dest", Object(cos::Array{Object(copy->new_pages.front()), Object::name("Fit")}));
  auto written = write_bookmark_items(target, id, records);
  if (!written) return std::unexpected(std::move(written.error()));
  if (*written) {
    dict.insert("First", Object((*written)->first));
    dict.insert("Last", Object((*written)->last));
    dict.insert("Count", Object::integer(-static_cast<int64_t>((*written)->count)));
  }
  target.set_object(id.num, id.gen, Object(std::move(dict)));
  auto kids = outline::bookmark_children(target, *root);
  const size_t at = found ? std::min(*found, kids.size()) : kids.size();
  kids.insert(kids.begin() + static_cast<ptrdiff_t>(at), id);
  if (auto r = outline::relink_children(target, *root, kids); !r) {
    return std::unexpected(bookmark_error_to_error(std::move(r.error())));
  }
  if (auto r = outline::recompute_counts(target); !r) {
    return std::unexpected(bookmark_error_to_error(std::move(r.error())));
  }
  return result;
}

}  // namespace quillet::organize::import
