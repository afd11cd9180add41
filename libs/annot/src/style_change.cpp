// Restyling one comment (colour, opacity, border, line endings), filling
// it, and changing its author, subject and note icon: the checks, the
// writes and the redraw that follows them.

#include <algorithm>
#include <cmath>

#include "edit_support.hpp"
#include "annot/access.hpp"
#include "annot/appearance.hpp"
#include "annot/edit.hpp"
#include "annot/readers.hpp"
#include "annot/style.hpp"
#include "cos/document.hpp"
#include "cos/text.hpp"

namespace quillet::annot {

namespace {

constexpr double kMaxComponent = 10'000'000;

bool usable_colour(const Rgb& c) {
  return std::all_of(c.begin(), c.end(), [](double v) { return std::isfinite(v) && std::abs(v) < kMaxComponent; });
}

std::string subtype_text(const cos::Dictionary& dict) {
  const auto name = dict.get_name("Subtype");
  return name ? cos::lossy_utf8(*name) : std::string();
}

// The comment of a request that may be restyled: found, not locked, and
// drawn by this program. Gives its id and its dictionary as read.
struct Target {
  cos::ObjectId id;
  cos::Dictionary dict;
  std::string subtype;
};

Result<Target> unlocked(cos::Document& doc, uint64_t page, uint64_t index) {
  auto found = annotation_ref_at(doc, page, index);
  if (!found) return fail(found.error());
  if (annotation_flags(doc, found->annot) & kFlagLocked) return detail::refuse_locked();
  Target target{found->annot, object_dictionary(doc, found->annot), {}};
  target.subtype = subtype_text(target.dict);
  return target;
}

}  // namespace

Result<void> change_properties(cos::Document& doc, const StyleRequest& request) {
  auto target = unlocked(doc, request.page, request.index);
  if (!target) return fail(target.error());
  if (!appearance::build_appearance(target->dict)) return fail(AnnotError::cannot_restyle(target->subtype));

  const bool finite_style = (!request.colour || usable_colour(*request.colour)) &&
                            (!request.opacity || std::isfinite(*request.opacity)) &&
                            (!request.border_width || std::isfinite(*request.border_width));
  if (!finite_style) return fail(AnnotError::message("invalid style"));

  if (request.line_endings) {
    size_t takes = 0;
    if (target->subtype == "Line" || target->subtype == "PolyLine")
      takes = 2;
    else if (target->subtype == "FreeText" && target->dict.contains("CL"))
      takes = 1;
    if (takes == 0 || request.line_endings->size() != takes)
      return fail(AnnotError::message("this comment has no line endings to change"));
  }
  if (auto drawable = check_redraw(doc, target->dict); !drawable) return fail(drawable.error());

  StyleChange change;
  change.colour = request.colour;
  change.text_colour = target->subtype == "FreeText";
  change.opacity = request.opacity;
  change.border_width = request.border_width;
  change.line_endings = request.line_endings;
  change.stamp = request.stamp;
  if (auto written = restyle_comment(doc, target->id, change); !written) return written;
  return redraw_or_restore(doc, target->id, target->dict);
}

Result<void> set_fill_colour(cos::Document& doc, const FillRequest& request) {
  auto target = unlocked(doc, request.page, request.index);
  if (!target) return fail(target.error());
  const std::string& kind = target->subtype;
  if (kind != "FreeText" && kind != "Square" && kind != "Circle" && kind != "Polygon")
    return fail(AnnotError::message("only rectangles, ovals, polygons and text boxes can be filled"));
  if (!appearance::build_appearance(target->dict)) return fail(AnnotError::cannot_restyle(kind));
  if (request.colour && !usable_colour(*request.colour)) return fail(AnnotError::message("invalid fill colour"));
  if (auto drawable = check_redraw(doc, target->dict); !drawable) return fail(drawable.error());
  if (auto written = apply_fill(doc, target->id, kind, request.colour, request.stamp); !written) return written;
  return redraw_or_restore(doc, target->id, target->dict);
}

Result<void> change_comment_details(cos::Document& doc, const DetailsRequest& request) {
  auto found = annotation_ref_at(doc, request.page, request.index);
  if (!found) return fail(found.error());
  const cos::ObjectId id = found->annot;
  if (annotation_flags(doc, id) & kFlagLocked) return detail::refuse_locked();
  if (request.icon) {
    const cos::Dictionary dict = object_dictionary(doc, id);
    const cos::Object* subtype = dict.get("Subtype");
    if (!subtype || !subtype->is_name("Text")) return fail(AnnotError::message("only sticky notes have an icon"));
  }
  const cos::ObjectRef object = doc.get_object(id.num);
  cos::Object copy = object ? *object : cos::Object();
  cos::Dictionary* dict = copy.dict_or_stream_dict();
  if (!dict) return fail(AnnotError::document(cos::Error::not_dictionary(id)));
  if (request.author) dict->insert("T", cos::Object(cos::encode_text_string(*request.author)));
  if (request.subject) dict->insert("Subj", cos::Object(cos::encode_text_string(*request.subject)));
  if (request.icon) dict->insert("Name", cos::Object::name(note_icon_name(*request.icon)));
  set_modified_date(*dict, request.stamp);
  doc.set_object(id.num, id.gen, std::move(copy));
  if (request.icon) return redraw_appearance(doc, id);
  return {};
}

}  // namespace quillet::annot
