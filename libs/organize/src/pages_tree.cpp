// The page list and the flat page-tree writer every page operation ends with.

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "cos/document.hpp"
#include "organize/pages.hpp"
#include "pages/pages.hpp"
#include "pages_internal.hpp"

namespace quillet::organize {

namespace {

using cos::Dictionary;
using cos::Document;
using cos::Object;
using cos::ObjectId;

// Carried down the page tree, in the order a page receives them.
constexpr std::string_view kInheritable[] = {"Resources", "MediaBox", "CropBox", "Rotate"};

// The catalog's id and a copy of its dictionary, when Root is a reference to
// a dictionary or stream.
std::optional<std::pair<ObjectId, Dictionary>> catalog_of(const Document& doc) {
  const Object* root = doc.trailer.get("Root");
  if (root == nullptr || !root->is_reference()) return std::nullopt;
  const ObjectId id = *root->as_reference();
  cos::ObjectRef catalog = doc.get_object(id.num);
  const Dictionary* dict = catalog ? catalog->dict_or_stream_dict() : nullptr;
  if (dict == nullptr) return std::nullopt;
  return std::pair{id, *dict};
}

// Puts a new, empty Pages node above a root that is itself a page, so the
// page can be listed as a kid instead of losing it; gives the new root.
Result<ObjectId> new_root_above(Document& doc) {
  auto catalog = catalog_of(doc);
  if (!catalog) return fail(Error::no_page_tree());
  const ObjectId root{doc.add_dictionary(Dictionary()), 0};
  auto changed = update_dictionary(doc, catalog->first, [&](Dictionary& dict) { dict.insert("Pages", Object(root)); });
  if (!changed) return fail(changed.error());
  return root;
}

}  // namespace

Result<ObjectId> pages_root(const Document& doc) {
  auto catalog = catalog_of(doc);
  if (!catalog) return fail(Error::no_page_tree());
  const Object* pages = catalog->second.get("Pages");
  if (pages == nullptr || !pages->is_reference()) return fail(Error::no_page_tree());
  return *pages->as_reference();
}

Result<std::vector<PageEntry>> collect_pages(const Document& doc) {
  auto root = pages_root(doc);
  if (!root) return fail(root.error());
  // The shared walk already applies the node limit, the visited set and the
  // page/node classification; each page's copy holds its own values with the
  // inherited ones appended, so the four keys read from it are the nearest.
  std::vector<pages::PageRef> refs = pages::page_list(doc);
  std::vector<PageEntry> list;
  list.reserve(refs.size());
  for (pages::PageRef& ref : refs) {
    PageEntry entry{ref.id, Dictionary()};
    for (std::string_view key : kInheritable) {
      if (const Object* value = ref.dict.get(key)) entry.inherited.insert(cos::Bytes(key), *value);
    }
    list.push_back(std::move(entry));
  }
  return list;
}

Result<uint64_t> page_count(const Document& doc) {
  auto root = pages_root(doc);
  if (!root) return fail(root.error());
  return pages::page_list(doc).size();
}

Result<void> write_page_tree(Document& doc, std::span<const PageEntry> list) {
  auto found = pages_root(doc);
  if (!found) return fail(found.error());
  ObjectId root = *found;
  for (const PageEntry& entry : list) {
    if (entry.id.num != root.num) continue;
    auto above = new_root_above(doc);
    if (!above) return fail(above.error());
    root = *above;
    break;
  }

  for (const PageEntry& entry : list) {
    Object page = *doc.get_object(entry.id.num);
    Dictionary* dict = page.dict_or_stream_dict();
    if (dict == nullptr) return fail(Error::not_dictionary(entry.id));
    for (std::string_view key : kInheritable) {
      if (dict->contains(key)) continue;
      if (const Object* value = entry.inherited.get(key)) dict->insert(cos::Bytes(key), *value);
    }
    dict->insert("Parent", Object(root));
    doc.set_object(entry.id.num, entry.id.gen, std::move(page));
  }

  cos::Array kids;
  kids.reserve(list.size());
  for (const PageEntry& entry : list) kids.emplace_back(entry.id);
  const int64_t count = static_cast<int64_t>(list.size());
  return update_dictionary(doc, root, [&](Dictionary& dict) {
    dict.insert("Type", Object::name("Pages"));
    dict.insert("Kids", Object(std::move(kids)));
    dict.insert("Count", Object::integer(count));
    for (std::string_view key : kInheritable) dict.remove(key);
    dict.remove("Parent");
  });
}

Result<int> page_rotation(const Document& doc, uint64_t page) {
  auto list = collect_pages(doc);
  if (!list) return fail(list.error());
  if (page >= list->size()) return fail(Error::page_out_of_range(page));
  return static_cast<int>(detail::rotation_degrees(doc, (*list)[page].inherited.get("Rotate")));
}

int64_t detail::rotation_degrees(const Document& doc, const Object* value) {
  if (value == nullptr) return 0;
  cos::ObjectRef resolved = doc.resolve(*value);
  int64_t degrees = 0;
  if (auto integer = resolved->as_integer()) {
    degrees = *integer;
  } else if (auto real = resolved->as_real(); real && std::isfinite(*real) && *real == std::trunc(*real)) {
    constexpr double kTwo63 = 9223372036854775808.0;
    degrees = *real >= kTwo63   ? std::numeric_limits<int64_t>::max()
              : *real < -kTwo63 ? std::numeric_limits<int64_t>::min()
                                : static_cast<int64_t>(*real);
  }
  const int64_t reduced = degrees % 360;
  return reduced < 0 ? reduced + 360 : reduced;
}

void detail::page_annotations_of_subtype(const Document& doc, cos::ObjectId page, std::string_view subtype,
                                         std::vector<cos::ObjectId>& out) {
  cos::ObjectRef object = doc.get_object(page.num);
  const cos::Dictionary* dict = object->dict_or_stream_dict();
  const Object* annots = dict ? dict->get("Annots") : nullptr;
  if (annots == nullptr) return;
  cos::ObjectRef list = doc.resolve(*annots);
  const cos::Array* array = list->as_array();
  if (array == nullptr) return;
  for (const Object& element : *array) {
    auto id = element.as_reference();
    if (!id) continue;
    const cos::Dictionary* annot = doc.get_object(id->num)->dict_or_stream_dict();
    if (annot && annot->get_name("Subtype") == subtype) out.push_back(*id);
  }
}

bool first_kid_is_node(const Document& doc) {
  auto root = pages_root(doc);
  if (!root) return false;
  const cos::ObjectRef node = doc.get_object(root->num);
  const cos::Dictionary* dict = node->dict_or_stream_dict();
  const Object* kids = dict ? dict->get("Kids") : nullptr;
  if (kids == nullptr) return false;
  const cos::ObjectRef list = doc.resolve(*kids);
  const cos::Array* array = list->as_array();
  return array && !array->empty() && doc.resolve(array->front())->dict_or_stream_dict() != nullptr;
}

Result<std::vector<PageEntry>> detail::checked_pages(const Document& doc, std::span<const uint64_t> indices) {
  auto list = collect_pages(doc);
  if (!list) return fail(list.error());
  if (auto checked = check_page_indices(indices, list->size()); !checked) return fail(checked.error());
  return list;
}

std::vector<uint64_t> detail::sorted_unique(std::span<const uint64_t> indices) {
  std::vector<uint64_t> sorted(indices.begin(), indices.end());
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  return sorted;
}

Result<void> check_page_indices(std::span<const uint64_t> indices, uint64_t count) {
  for (uint64_t index : indices) {
    if (index < count) continue;
    if (count == 0) return fail(Error::message(std::string(kNoPagesListed)));
    return fail(Error::page_out_of_range(index));
  }
  return {};
}

Result<void> update_dictionary(Document& doc, ObjectId id, const std::function<void(Dictionary&)>& change) {
  Object copy = *doc.get_object(id.num);
  Dictionary* dict = copy.dict_or_stream_dict();
  if (dict == nullptr) return fail(Error::not_dictionary(id));
  change(*dict);
  doc.set_object(id.num, id.gen, std::move(copy));
  return {};
}

Result<void> set_resources(Document& doc, ObjectId id, Dictionary resources) {
  return update_dictionary(doc, id, [&](Dictionary& dict) { dict.insert("Resources", Object(std::move(resources))); });
}

std::optional<Rect> read_rect_lenient(const Document& doc, const Dictionary& dict, std::string_view key) {
  const Object* value = dict.get(key);
  if (value == nullptr) return std::nullopt;
  cos::ObjectRef held = doc.resolve(*value);
  const cos::Array* array = held ? held->as_array() : nullptr;
  if (array == nullptr) return std::nullopt;
  double numbers[4];
  size_t count = 0;
  for (const Object& element : *array) {
    cos::ObjectRef resolved = doc.resolve(element);
    const std::optional<double> number = resolved ? resolved->as_number() : std::nullopt;
    if (!number) continue;
    if (count == 4) return std::nullopt;
    numbers[count++] = *number;
  }
  if (count != 4) return std::nullopt;
  // std::fmin/fmax give the other argument when one is NaN.
  return Rect{std::fmin(numbers[0], numbers[2]), std::fmin(numbers[1], numbers[3]), std::fmax(numbers[0], numbers[2]),
              std::fmax(numbers[1], numbers[3])};
}

}  // namespace quillet::organize
