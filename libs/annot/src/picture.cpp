// Picture stamps and image signatures (their turn lives in the Matrix of the
// normal appearance), and the question whether a document holds any visible
// Fill & Sign item.

#include <cmath>

#include "annot/access.hpp"
#include "annot/edit.hpp"
#include "edit_support.hpp"

namespace quillet::annot {
namespace {

std::optional<std::array<double, 6>> quarter_turn(uint64_t angle) {
  switch (angle) {
    case 90:
      return std::array<double, 6>{0, 1, -1, 0, 0, 0};
    case 180:
      return std::array<double, 6>{-1, 0, 0, -1, 0, 0};
    case 270:
      return std::array<double, 6>{0, -1, 1, 0, 0, 0};
    default:
      return std::nullopt;
  }
}

// The entry at the address, loaded; the reader's bounds errors.
Result<cos::Object> entry_at(const cos::Document& doc, uint64_t page, uint64_t index) {
  auto pages = page_ids(doc);
  if (!pages) return fail(pages.error());
  if (page >= pages->size()) return fail(AnnotError::page_out_of_range(page));
  const std::vector<cos::Object> entries = page_annots(doc, (*pages)[page]);
  if (index >= entries.size()) return fail(AnnotError::no_comment(page, index));
  return detail::loaded(doc, entries[index]);
}

}  // namespace

Result<void> orient_picture_stamp(cos::Document& doc, uint64_t page, uint64_t index, uint64_t angle) {
  const auto matrix = quarter_turn(angle);
  if (!matrix) return {};
  auto found = annotation_ref_at(doc, page, index);
  if (!found) return fail(found.error());
  const cos::Dictionary dict = object_dictionary(doc, found->annot);
  if (!detail::has_subtype(dict, "Stamp") || !dict.contains("QLPicture"))
    return detail::refuse("only a picture stamp can be oriented");

  std::optional<cos::ObjectId> normal;
  if (const cos::Object* ap = dict.get("AP")) {
    const cos::Object appearances = detail::loaded(doc, *ap);
    if (const cos::Dictionary* states = appearances.dict_or_stream_dict()) normal = states->get_reference("N");
  }
  if (!normal) return detail::refuse("the stamp has no normal appearance");
  cos::Object stream = *doc.get_object(normal->num);
  if (!stream.is_stream()) return detail::refuse("the stamp's normal appearance is not a stream");
  stream.as_stream()->dict.insert("Matrix", real_array(*matrix));
  detail::store(doc, *normal, std::move(stream));
  return {};
}

Result<std::optional<cos::ObjectId>> signature_picture_at(const cos::Document& doc, uint64_t page, uint64_t index) {
  auto entry = entry_at(doc, page, index);
  if (!entry) return fail(entry.error());
  const cos::Dictionary* dict = entry->dict_or_stream_dict();
  if (!dict || !detail::has_subtype(*dict, "Stamp")) return std::nullopt;
  const auto name = dict->get_name("Name");
  if (name != std::optional<cos::ByteView>("QLCustomSignature") &&
      name != std::optional<cos::ByteView>("QLCustomInitials"))
    return std::nullopt;
  const cos::Object* image = dict->get("QLPictureImage");
  if (!image || image->as_bool() != true) return std::nullopt;
  return dict->get_reference("QLPicture");
}

Result<uint64_t> picture_rotation_at(const cos::Document& doc, uint64_t page, uint64_t index) {
  auto entry = entry_at(doc, page, index);
  if (!entry) return fail(entry.error());
  const cos::Dictionary* dict = entry->dict_or_stream_dict();
  const int64_t degrees = dict ? detail::whole_number(dict->get("QLPictureRotate")) : 0;
  int64_t reduced = degrees % 360;
  if (reduced < 0) reduced += 360;
  return static_cast<uint64_t>(reduced / 90 * 90);
}

bool has_fill_sign_items(const cos::Document& doc) {
  auto pages = page_ids(doc);
  if (!pages) return false;
  for (const cos::ObjectId page : *pages) {
    for (const cos::Object& entry : page_annots(doc, page)) {
      const cos::Object annotation = detail::loaded(doc, entry);
      const cos::Dictionary* dict = annotation.dict_or_stream_dict();
      if (!dict) continue;
      if (detail::whole_number(dict->get("F")) & (kFlagHidden | kFlagNoView)) continue;
      if (is_fill_sign(doc, *dict)) return true;
    }
  }
  return false;
}

}  // namespace quillet::annot
