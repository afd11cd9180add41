// Marks that leave a comment's geometry and text alone: the Locked flag, the
// reviewer's private checkmark and the review status (both replies in a PDF
// state model).

#include <fmt/format.h>

#include "annot/access.hpp"
#include "annot/comments.hpp"
#include "annot/edit.hpp"
#include "cos/text.hpp"
#include "edit_support.hpp"

namespace quillet::annot {
namespace {

// Hidden, Print, NoZoom and NoRotate: the checkmark is the reviewer's own.
constexpr int64_t kCheckmarkFlags = 30;

std::string set_by(std::string_view state, std::string_view author) {
  return fmt::format("{} set by {}", state, author.empty() ? std::string_view("unknown") : author);
}

}  // namespace

Result<void> set_locked(cos::Document& doc, uint64_t page, uint64_t index, bool locked) {
  auto found = annotation_ref_at(doc, page, index);
  if (!found) return fail(found.error());
  const cos::ObjectId id = found->annot;
  const int64_t flags = annotation_flags(doc, id);
  auto object = detail::editable_copy(doc, id);
  if (!object) return fail(object.error());
  object->dict_or_stream_dict()->insert("F", cos::Object::integer(locked ? flags | kFlagLocked : flags & ~kFlagLocked));
  detail::store(doc, id, std::move(*object));
  return {};
}

Result<uint64_t> set_checkmark(cos::Document& doc, uint64_t page, uint64_t index, bool marked, std::string_view author,
                               const EditStamp& stamp) {
  auto found = annotation_ref_at(doc, page, index);
  if (!found) return fail(found.error());
  const cos::Dictionary comment = object_dictionary(doc, found->annot);
  if (detail::has_subtype(comment, "Popup")) return detail::refuse("pop-ups can't be marked");

  const std::string_view state = marked ? "Marked" : "Unmarked";
  cos::Dictionary reply = base_annotation_dict("Text", {0, 0, 0, 0}, found->page, set_by(state, author), author, stamp);
  if (const cos::Object* rect = comment.get("Rect")) reply.insert("Rect", *rect);
  reply.insert("IRT", cos::Object(found->annot));
  reply.insert("F", cos::Object::integer(kCheckmarkFlags));
  reply.insert("State", cos::Object(cos::encode_text_string(state)));
  reply.insert("StateModel", cos::Object(cos::encode_text_string("Marked")));
  const uint32_t num = doc.add_dictionary(std::move(reply));

  std::vector<cos::Object> entries = page_annots(doc, found->page);
  const uint64_t position = entries.size();
  entries.push_back(cos::Object::reference(num, 0));
  if (auto written = set_page_annots(doc, found->page, std::move(entries)); !written) return fail(written.error());
  return position;
}

Result<uint64_t> set_status(cos::Document& doc, uint64_t page, uint64_t index, ReviewStatus::Value status,
                            std::string_view author, const EditStamp& stamp) {
  return add_reply(doc, page, index, set_by(ReviewStatus::name(status), author), author, stamp, status);
}

}  // namespace quillet::annot
