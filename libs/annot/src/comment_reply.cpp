// Replies to comments (also those that set a review state) and the test
// that ties replies and pop-ups to the comments being removed.

#include "annot/access.hpp"
#include "annot/comments.hpp"
#include "cos/document.hpp"
#include "cos/text.hpp"

namespace quillet::annot {

namespace {

constexpr int64_t kReplyFlags = 28;  // print, no zoom, no rotate

cos::Object zero_rect() {
  constexpr std::array<double, 4> kZeros{0, 0, 0, 0};
  return real_array(kZeros);
}

}  // namespace

Result<uint64_t> add_reply(cos::Document& doc, uint64_t page, uint64_t index, std::string_view text,
                           std::string_view author, const EditStamp& stamp, uint8_t status) {
  auto found = annotation_ref_at(doc, page, index);
  if (!found) return fail(found.error());
  const cos::Dictionary parent = object_dictionary(doc, found->annot);
  if (const cos::Object* subtype = parent.get("Subtype"); subtype && subtype->is_name("Popup"))
    return fail(AnnotError::message("pop-ups can't be replied to"));

  const cos::Object* parent_rect = parent.get("Rect");
  cos::Dictionary reply = base_annotation_dict("Text", {0, 0, 0, 0}, found->page, text, author, stamp);
  reply.insert("Rect", parent_rect ? *parent_rect : zero_rect());
  reply.insert("IRT", cos::Object(found->annot));
  reply.insert("F", cos::Object::integer(kReplyFlags));
  reply.insert("Name", cos::Object::name("Comment"));
  if (const cos::Object* colour = parent.get("C")) reply.insert("C", *colour);
  if (status < ReviewStatus::kCount) {
    reply.insert("State", cos::Object(cos::encode_text_string(ReviewStatus::name(status))));
    reply.insert("StateModel", cos::Object(cos::encode_text_string("Review")));
    reply.insert("Subj", cos::Object(cos::encode_text_string("Status")));
  }

  cos::Dictionary form;
  form.insert("Type", cos::Object::name("XObject"));
  form.insert("Subtype", cos::Object::name("Form"));
  form.insert("BBox", zero_rect());
  const uint32_t appearance = doc.add_object(cos::Object(cos::Stream(std::move(form), cos::Bytes())));
  cos::Dictionary ap;
  ap.insert("N", cos::Object::reference(appearance, 0));
  reply.insert("AP", cos::Object(std::move(ap)));
  const uint32_t number = doc.add_dictionary(std::move(reply));

  std::vector<cos::Object> entries = page_annots(doc, found->page);
  const uint64_t position = entries.size();
  entries.push_back(cos::Object::reference(number, 0));
  if (auto written = set_page_annots(doc, found->page, std::move(entries)); !written) return fail(written.error());
  return position;
}

bool entry_in_set(const cos::Object& entry, const IdSet& ids) {
  if (ids.empty()) return false;
  if (auto ref = entry.as_reference()) return ids.contains(*ref);
  if (const cos::Dictionary* dict = entry.dict_or_stream_dict()) {
    for (std::string_view key : {"IRT", "Parent"})
      if (auto target = dict->get_reference(key); target && ids.contains(*target)) return true;
  }
  return false;
}

}  // namespace quillet::annot
