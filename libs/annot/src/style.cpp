// The writers behind restyling, filling, stamp resizing and erasing: each
// changes a copy of the annotation's dictionary, dates it and stores it;
// the caller redraws.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "annot/access.hpp"
#include "annot/appearance.hpp"
#include "annot/create.hpp"
#include "annot/edit.hpp"
#include "annot/number.hpp"
#include "annot/readers.hpp"
#include "annot/style.hpp"
#include "cos/document.hpp"

namespace quillet::annot {

namespace {

double unit(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

double min_nan(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
double max_nan(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

// Loads the annotation, lets `change` edit a copy of its dictionary, dates
// it and stores it back.
template <class Change>
Result<void> rewrite(cos::Document& doc, cos::ObjectId id, const EditStamp& stamp, Change&& change) {
  const cos::ObjectRef object = doc.get_object(id.num);
  cos::Object copy = object ? *object : cos::Object();
  cos::Dictionary* dict = copy.dict_or_stream_dict();
  if (!dict) return fail(AnnotError::document(cos::Error::not_dictionary(id)));
  change(*dict);
  set_modified_date(*dict, stamp);
  doc.set_object(id.num, id.gen, std::move(copy));
  return {};
}

// A Line or PolyLine with a visible ending gets a Rect that holds the
// endings drawn at its points.
void make_room_for_endings(cos::Dictionary& dict) {
  const cos::Object* subtype = dict.get("Subtype");
  const bool line = subtype && subtype->is_name("Line");
  if (!line && !(subtype && subtype->is_name("PolyLine"))) return;
  const auto endings = line_endings(dict);
  if (!endings || std::all_of(endings->begin(), endings->end(), [](auto e) { return e == LineEnding::None; })) return;
  const auto points = point_list(dict, line ? "L" : "Vertices");
  if (!points) return;
  const auto box = bounds_of_points(*points, std::nullopt);
  if (!box) return;
  const double w = bs_width(dict);
  const double m = 3 * std::max(w, 0.0) + 6 + 0.5 * w + 1;
  const cos::Object* rect = dict.get("Rect");
  if (!rect || !rect->as_array()) return;
  const std::vector<double> r = numbers_in(*rect->as_array());
  if (r.size() < 4) return;
  const Box grown{min_nan(r[0], (*box)[0] - m), min_nan(r[1], (*box)[1] - m), max_nan(r[2], (*box)[2] + m),
                  max_nan(r[3], (*box)[3] + m)};
  bool same = true;
  for (size_t i = 0; i < 4; ++i) same = same && (grown[i] == r[i] || (std::isnan(grown[i]) && std::isnan(r[i])));
  if (!same) dict.insert("Rect", real_array(grown));
}

}  // namespace

std::string free_text_da(const Rgb& colour, double size) {
  return fmt::format("{} {} {} rg /Helv {} Tf", fmt_num(colour[0]), fmt_num(colour[1]), fmt_num(colour[2]),
                     fmt_num(size));
}

Result<void> restyle_comment(cos::Document& doc, cos::ObjectId id, const StyleChange& change) {
  return rewrite(doc, id, change.stamp, [&](cos::Dictionary& dict) {
    if (change.colour) {
      const Rgb c{unit((*change.colour)[0]), unit((*change.colour)[1]), unit((*change.colour)[2])};
      if (change.text_colour) {
        const double size = appearance::parse_da(dict).size;
        dict.insert("DA", cos::Object::string(free_text_da(c, size)));
        set_rich_text(dict);
      } else {
        dict.insert("C", colour_array(c));
      }
    }
    if (change.opacity) {
      const double opacity = unit(*change.opacity);
      if (opacity < 1)
        dict.insert("CA", cos::Object::real(opacity));
      else
        dict.remove("CA");
    }
    if (change.border_width) {
      const double w = *change.border_width > 0 ? *change.border_width : 0.0;
      cos::Dictionary bs;
      if (const cos::Object* old = dict.get("BS"); old && old->dict_or_stream_dict()) bs = *old->dict_or_stream_dict();
      bs.insert("W", cos::Object::real(w));
      dict.insert("BS", cos::Object(std::move(bs)));
      dict.remove("Border");
    }
    if (change.line_endings && !change.line_endings->empty()) {
      const auto& le = *change.line_endings;
      if (le.size() == 1) {
        dict.insert("LE", cos::Object::name(LineEnding::name(le[0])));
      } else {
        dict.insert("LE", cos::Object(cos::Array{cos::Object::name(LineEnding::name(le[0])),
                                                 cos::Object::name(LineEnding::name(le[1]))}));
      }
    }
    make_room_for_endings(dict);
  });
}

Result<void> apply_fill(cos::Document& doc, cos::ObjectId id, std::string_view subtype,
                        const std::optional<Rgb>& colour, const EditStamp& stamp) {
  const std::string_view key = subtype == "FreeText" ? "C" : "IC";
  return rewrite(doc, id, stamp, [&](cos::Dictionary& dict) {
    if (colour)
      dict.insert(cos::Bytes(key), colour_array(*colour));
    else
      dict.remove(key);
  });
}

Result<void> set_rect(cos::Document& doc, cos::ObjectId id, const Box& rect, const EditStamp& stamp) {
  return rewrite(doc, id, stamp, [&](cos::Dictionary& dict) { dict.insert("Rect", real_array(rect)); });
}

Result<void> set_ink_strokes(cos::Document& doc, cos::ObjectId id, std::span<const Stroke> strokes, const Box& rect,
                             const EditStamp& stamp) {
  return rewrite(doc, id, stamp, [&](cos::Dictionary& dict) {
    cos::Array list;
    list.reserve(strokes.size());
    for (const Stroke& stroke : strokes) list.push_back(real_array(flatten_points(stroke)));
    dict.insert("InkList", cos::Object(std::move(list)));
    dict.insert("Rect", real_array(rect));
  });
}

}  // namespace quillet::annot
