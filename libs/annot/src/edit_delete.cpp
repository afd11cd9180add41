// Deleting a comment with everything that belongs to it (pop-up, replies,
// replies to replies), and the opposite: a page stripped down to one comment.

#include <unordered_map>

#include "annot/access.hpp"
#include "annot/comments.hpp"
#include "annot/edit.hpp"
#include "annot/readers.hpp"
#include "edit_support.hpp"

namespace quillet::annot {
namespace {

struct PageList {
  cos::ObjectId page;
  std::vector<cos::Object> entries;
};

// The page's list and the bounds checks of an address.
Result<PageList> page_list_at(const cos::Document& doc, uint64_t page, uint64_t index) {
  auto pages = page_ids(doc);
  if (!pages) return fail(pages.error());
  if (page >= pages->size()) return fail(AnnotError::page_out_of_range(page));
  PageList list{(*pages)[page], page_annots(doc, (*pages)[page])};
  if (index >= list.entries.size()) return fail(AnnotError::no_comment(page, index));
  return list;
}

// The flags of a comment written directly into /Annots, read as the flags
// of an object are.
int64_t direct_flags(const cos::Document& doc, const cos::Dictionary& dict) {
  const cos::Object* f = dict.get("F");
  if (!f) return 0;
  const cos::Object value = detail::loaded(doc, *f);
  return detail::whole_number(&value);
}

// Where a directly written entry is keyed: its pop-up's id.
std::optional<cos::ObjectId> entry_key(const cos::Object& entry, const cos::Dictionary& dict) {
  if (auto id = entry.as_reference()) return id;
  return dict.get_reference("Popup");
}

}  // namespace

Result<void> delete_annotation(cos::Document& doc, uint64_t page, uint64_t index) {
  auto list = page_list_at(doc, page, index);
  if (!list) return fail(list.error());
  const cos::Object& target = list->entries[index];

  std::optional<cos::ObjectId> root;
  if (auto id = target.as_reference()) {
    if (annotation_flags(doc, *id) & kFlagLocked) return detail::refuse_locked();
    root = id;
  } else if (const cos::Dictionary* dict = target.dict_or_stream_dict()) {
    if (direct_flags(doc, *dict) & kFlagLocked) return detail::refuse_locked();
    root = dict->get_reference("Popup");
  }

  // Which entries hang on which annotation, through IRT and Parent.
  std::unordered_map<cos::ObjectId, std::vector<cos::ObjectId>, cos::ObjectIdHash> hanging;
  for (const cos::Object& entry : list->entries) {
    const cos::Object annotation = detail::loaded(doc, entry);
    const cos::Dictionary* dict = annotation.dict_or_stream_dict();
    if (!dict) continue;
    const auto key = entry_key(entry, *dict);
    if (!key) continue;
    for (std::string_view link : {"IRT", "Parent"}) {
      if (auto to = dict->get_reference(link)) hanging[*to].push_back(*key);
    }
  }

  IdSet gone;
  std::vector<cos::ObjectId> stack;
  if (root) stack.push_back(*root);
  while (!stack.empty()) {
    const cos::ObjectId id = stack.back();
    stack.pop_back();
    if (!gone.insert(id).second) continue;
    if (auto it = hanging.find(id); it != hanging.end())
      stack.insert(stack.end(), it->second.begin(), it->second.end());
    if (const cos::Dictionary* dict = doc.get_object(id.num)->dict_or_stream_dict()) {
      if (auto popup = dict->get_reference("Popup")) stack.push_back(*popup);
    }
  }

  std::vector<cos::Object> kept;
  kept.reserve(list->entries.size());
  for (size_t i = 0; i < list->entries.size(); ++i) {
    if (i != index && !entry_in_set(list->entries[i], gone)) kept.push_back(list->entries[i]);
  }
  return set_page_annots(doc, list->page, std::move(kept));
}

Result<void> remove_page_contents(cos::Document& doc, cos::ObjectId page) {
  auto object = detail::editable_copy(doc, page);
  if (!object) return fail(object.error());
  object->dict_or_stream_dict()->remove("Contents");
  detail::store(doc, page, std::move(*object));
  return {};
}

Result<bool> isolate_annotation(cos::Document& doc, uint64_t page, uint64_t index) {
  auto list = page_list_at(doc, page, index);
  if (!list) return fail(list.error());
  const cos::Object entry = list->entries[index];
  const cos::Object annotation = detail::loaded(doc, entry);
  const cos::Dictionary* dict = annotation.dict_or_stream_dict();
  if (!dict) return false;
  const cos::Object* ap = dict->get("AP");
  if (!ap) return false;
  const cos::Object resolved = ap->is_reference() ? *doc.get_object(ap->as_reference()->num) : *ap;
  const cos::Dictionary* appearances = resolved.dict_or_stream_dict();
  if (!appearances || !appearances->contains("N")) return false;

  if (auto written = set_page_annots(doc, list->page, {entry}); !written) return fail(written.error());
  if (auto removed = remove_page_contents(doc, list->page); !removed) return fail(removed.error());
  return true;
}

}  // namespace quillet::annot
