// A text box's font size: DA and rich text rewritten, the box fitted to the
// text at the new size, and the comment redrawn.

#include <algorithm>
#include <cmath>

#include "edit_support.hpp"
#include "annot/access.hpp"
#include "annot/appearance.hpp"
#include "annot/create.hpp"
#include "annot/edit.hpp"
#include "annot/readers.hpp"
#include "annot/style.hpp"
#include "cos/document.hpp"

namespace quillet::annot {

Result<void> change_free_text(cos::Document& doc, uint64_t page, uint64_t index, double size, const EditStamp& stamp) {
  auto found = annotation_ref_at(doc, page, index);
  if (!found) return fail(found.error());
  const cos::ObjectId id = found->annot;
  if (annotation_flags(doc, id) & kFlagLocked) return detail::refuse_locked();
  const cos::Dictionary before = object_dictionary(doc, id);
  if (const cos::Object* subtype = before.get("Subtype"); !subtype || !subtype->is_name("FreeText"))
    return fail(AnnotError::message("only text boxes, typewriter text and callouts have a font size"));
  if (!std::isfinite(size) || size < kMinTextSize || size > kMaxTextSize)
    return fail(AnnotError::message("font size must be 1\u2013400 pt"));
  if (auto drawable = check_redraw(doc, before); !drawable) return fail(drawable.error());

  if (auto written = set_text_box_font_size(doc, id, size, stamp); !written) return written;

  const cos::Dictionary now = object_dictionary(doc, id);
  const std::string text = text_entry(doc, now, "Contents").value_or("");
  Result<void> fitted;
  if (auto box = fit_text_box(doc, id.num, text)) {
    if (!now.contains("CL")) {
      if (const cos::Object* rect = now.get("Rect"); rect && rect->as_array()) {
        const std::vector<double> r = numbers_in(*rect->as_array());
        if (r.size() >= 4) (*box)[1] = std::min((*box)[1], std::min(r[1], r[3]));
      }
    }
    fitted = set_text_box_geometry(doc, id, Rect{(*box)[0], (*box)[1], (*box)[2], (*box)[3]}, stamp, false);
  } else {
    fitted = redraw_or_restore(doc, id, before);
  }
  if (!fitted) {
    doc.set_object(id.num, id.gen, cos::Object(before));
    return fitted;
  }
  return {};
}

Result<void> set_text_box_font_size(cos::Document& doc, cos::ObjectId id, double size, const EditStamp& stamp) {
  const cos::ObjectRef object = doc.get_object(id.num);
  cos::Object copy = object ? *object : cos::Object();
  cos::Dictionary* dict = copy.dict_or_stream_dict();
  if (!dict) return fail(AnnotError::document(cos::Error::not_dictionary(id)));
  const appearance::DaStyle da = appearance::parse_da(*dict);
  dict->insert("DA", cos::Object::string(free_text_da(da.colour, size)));
  set_rich_text(*dict);
  set_modified_date(*dict, stamp);
  doc.set_object(id.num, id.gen, std::move(copy));
  return {};
}

}  // namespace quillet::annot
