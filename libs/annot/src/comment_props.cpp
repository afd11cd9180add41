// One comment's style, author and state as the comment properties dialog
// and the comment tools read them.

#include <algorithm>
#include <cmath>
#include <limits>

#include "annot/access.hpp"
#include "annot/appearance.hpp"
#include "annot/comments.hpp"
#include "annot/edit.hpp"
#include "annot/readers.hpp"
#include "cos/document.hpp"
#include "cos/text.hpp"

namespace quillet::annot {

namespace {

// The Integer and Real elements of an array written directly into the
// dictionary, other elements skipped.
std::vector<double> direct_numbers(const cos::Dictionary& dict, std::string_view key) {
  std::vector<double> out;
  const cos::Object* value = dict.get(key);
  const cos::Array* items = value ? value->as_array() : nullptr;
  if (!items) return out;
  for (const cos::Object& item : *items)
    if (item.is_number()) out.push_back(*item.as_number());
  return out;
}

std::optional<Rgb> fill_of(const cos::Dictionary& dict, std::string_view key) {
  const std::vector<double> n = direct_numbers(dict, key);
  Rgb rgb;
  if (n.size() == 1)
    rgb = {n[0], n[0], n[0]};
  else if (n.size() == 3)
    rgb = {n[0], n[1], n[2]};
  else if (n.size() == 4)
    rgb = {(1 - n[0]) * (1 - n[3]), (1 - n[1]) * (1 - n[3]), (1 - n[2]) * (1 - n[3])};
  else
    return std::nullopt;
  for (double& c : rgb) {
    if (!std::isfinite(c) || std::abs(c) >= kMaxCoordinate) return std::nullopt;
    c = std::clamp(c, 0.0, 1.0);
  }
  return rgb;
}

bool locked_flag(const cos::Document& doc, const cos::Dictionary& dict) {
  const cos::Object* f = dict.get("F");
  if (!f) return false;
  const cos::ObjectRef value = doc.resolve(*f);
  if (!value) return false;
  int64_t flags = 0;
  if (auto i = value->as_integer())
    flags = *i;
  else if (auto r = value->as_real(); r && std::isfinite(*r) && std::trunc(*r) == *r)
    flags = *r >= 9223372036854775807.0 ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(*r);
  return (flags & kFlagLocked) != 0;
}

}  // namespace

std::optional<CommentProps> comment_props(const cos::Document& doc, uint64_t page, uint64_t index) {
  const auto pages = page_ids(doc);
  if (!pages || page >= pages->size()) return std::nullopt;
  const std::vector<cos::Object> entries = page_annots(doc, (*pages)[page]);
  if (index >= entries.size()) return std::nullopt;
  const cos::Object& entry = entries[index];
  cos::ObjectRef loaded;
  if (auto ref = entry.as_reference()) loaded = doc.get_object(ref->num);
  const cos::Object& object = loaded ? *loaded : entry;
  const cos::Dictionary* found = object.dict_or_stream_dict();
  if (!found) return std::nullopt;
  const cos::Dictionary& dict = *found;
  const auto subtype_name = dict.get_name("Subtype");
  if (!subtype_name) return std::nullopt;

  CommentProps props;
  props.subtype = cos::lossy_utf8(*subtype_name);
  const std::string& kind = props.subtype;
  const bool free_text = kind == "FreeText";

  if (free_text) {
    const appearance::DaStyle da = appearance::parse_da(dict);
    props.colour = Rgb{std::clamp(da.colour[0], 0.0, 1.0), std::clamp(da.colour[1], 0.0, 1.0),
                       std::clamp(da.colour[2], 0.0, 1.0)};
    props.font_size = da.size;
  } else if (const std::vector<double> c = direct_numbers(dict, "C"); c.size() == 3) {
    props.colour = Rgb{c[0], c[1], c[2]};
  }

  if (kind == "Ink" || kind == "Line" || kind == "Square" || kind == "Circle" || kind == "Polygon" ||
      kind == "PolyLine") {
    double width = 1;
    if (const cos::Object* bs = dict.get("BS"); bs && bs->dict_or_stream_dict())
      if (const cos::Object* w = bs->dict_or_stream_dict()->get("W"); w && w->is_number()) width = *w->as_number();
    props.border_width = width;
  } else if (free_text) {
    props.border_width = dict.contains("BS") || dict.contains("Border") ? border_width(dict) : 0.0;
  }

  props.fill = fill_of(dict, free_text ? "C" : "IC");
  props.author = text_entry(doc, dict, "T").value_or("");
  props.subject = text_entry(doc, dict, "Subj").value_or("");
  props.modified = text_entry(doc, dict, "M");
  props.line_endings = line_endings(dict);
  if (const cos::Object* ca = dict.get("CA"); ca && ca->is_number()) props.opacity = *ca->as_number();
  props.restylable = appearance::build_appearance(dict).has_value();
  props.locked = locked_flag(doc, dict);
  props.can_fill = free_text || kind == "Polygon" || kind == "Square" || kind == "Circle";
  if (kind == "Text") props.icon = note_icon(dict);
  return props;
}

}  // namespace quillet::annot
