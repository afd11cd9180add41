// A comment's text: Contents, and for a text box its rich text, fitted box
// and appearance.

#include "annot/access.hpp"
#include "annot/edit.hpp"
#include "annot/style.hpp"
#include "cos/text.hpp"
#include "edit_support.hpp"

namespace quillet::annot {
namespace {

// A line drawing its caption shows its text.
bool draws_caption(const cos::Dictionary& dict) {
  const cos::Object* cap = dict.get("Cap");
  return detail::has_subtype(dict, "Line") && cap && cap->as_bool() == true && !dict.contains("QLMeasureValue");
}

}  // namespace

Result<void> edit_comment(cos::Document& doc, uint64_t page, uint64_t index, std::string_view text,
                          const EditStamp& stamp) {
  auto found = annotation_ref_at(doc, page, index);
  if (!found) return fail(found.error());
  const cos::ObjectId id = found->annot;

  const cos::Dictionary earlier = object_dictionary(doc, id);
  const bool text_box = detail::has_subtype(earlier, "FreeText");

  auto object = detail::editable_copy(doc, id);
  if (!object) return fail(object.error());
  cos::Dictionary& dict = *object->dict_or_stream_dict();
  dict.insert("Contents", cos::Object(cos::encode_text_string(text)));
  if (text_box) {
    set_rich_text(dict);
  } else {
    dict.remove("RC");
  }
  set_modified_date(dict, stamp);
  detail::store(doc, id, std::move(*object));

  if (text_box) {
    if (auto box = fit_text_box(doc, id.num, text))
      return set_text_box_geometry(doc, id, Rect{(*box)[0], (*box)[1], (*box)[2], (*box)[3]}, stamp, true);
    return rebuild_appearance(doc, id);
  }
  // A line's caption shows its text; other comments do not draw it.
  if (draws_caption(earlier)) return redraw_or_restore(doc, id, earlier);
  return {};
}

}  // namespace quillet::annot
