// The frame of every appearance: the common keys, the dispatch by subtype
// and the finish that makes the Form XObject.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <fmt/core.h>

#include "annot/appearance.hpp"
#include "annot/readers.hpp"
#include "appearance_internal.hpp"
#include "cos/text.hpp"
#include "fonts/winansi.hpp"

namespace quillet::annot {

namespace {

constexpr double kMeasureLabelSize = 10;

int rotation_of(const cos::Dictionary& dict, std::string_view key) {
  const cos::Object* v = dict.get(key);
  if (!v) return 0;
  int64_t angle;
  if (auto i = v->as_integer()) {
    angle = *i;
  } else if (auto r = v->as_real(); r && std::isfinite(*r) && std::trunc(*r) == *r) {
    if (*r >= 9223372036854775807.0) {
      angle = INT64_MAX;
    } else if (*r <= -9223372036854775808.0) {
      angle = INT64_MIN;
    } else {
      angle = static_cast<int64_t>(*r);
    }
  } else {
    return 0;
  }
  int64_t reduced = angle % 360;
  if (reduced < 0) reduced += 360;
  return static_cast<int>(reduced - reduced % 90);
}

}  // namespace

int stamp_rotation(const cos::Dictionary& dict) { return rotation_of(dict, "QLStampRotate"); }
int picture_rotation(const cos::Dictionary& dict) { return rotation_of(dict, "QLPictureRotate"); }
int text_rotation(const cos::Dictionary& dict) { return rotation_of(dict, "QLTextRotate"); }

namespace appearance {

ColourEntry number_array_checked(const cos::Dictionary& dict, std::string_view key) {
  ColourEntry out;
  const cos::Object* v = dict.get(key);
  if (!v) return out;
  const cos::Array* a = v->as_array();
  std::vector<double> n;
  if (a) {
    for (const cos::Object& e : *a) {
      auto x = e.as_number();
      if (!x) {
        a = nullptr;
        break;
      }
      n.push_back(*x);
    }
  }
  if (!a) {
    out.state = ColourEntry::State::Invalid;
    return out;
  }
  switch (n.size()) {
    case 0:
      return out;
    case 1:
      out.rgb = {n[0], n[0], n[0]};
      break;
    case 3:
      out.rgb = {n[0], n[1], n[2]};
      break;
    case 4:
      out.rgb = {(1 - n[0]) * (1 - n[3]), (1 - n[1]) * (1 - n[3]), (1 - n[2]) * (1 - n[3])};
      break;
    default:
      out.state = ColourEntry::State::Invalid;
      return out;
  }
  out.state = ColourEntry::State::Present;
  return out;
}

namespace detail {

std::optional<cos::Stream> finish(Frame& frame) {
  frame.content += frame.caption;
  const bool measured_kind = frame.subtype == "Line" || frame.subtype == "Polygon" || frame.subtype == "PolyLine";
  if (const cos::Object* value = frame.dict.get("QLMeasureValue"); measured_kind && value && value->as_string()) {
    const std::string label = cos::decode_text_string(value->as_string()->bytes);
    if (cos::utf8_to_code_points(label).size() <= kMaxMeasureLabelChars) {
      const double tw = fonts::helvetica_width(label, kMeasureLabelSize);
      const Rgb colour = frame.colour.present() ? frame.colour.rgb : Rgb{0, 0.47, 0.84};
      const auto [x0, y0, x1, y1] = frame.rect;
      frame.content += fmt::format("{}BT /Helv {} Tf {} {} Td {} Tj ET\n", fill_colour_op(colour),
                                   fmt_num(kMeasureLabelSize), fmt_num((x0 + x1 - tw) / 2), fmt_num(y1 - 12),
                                   pdf_text(label));
      frame.resources.insert("Font", helv_font_resources());
    }
  }
  return form_xobject(frame.rect, frame.content, std::move(frame.resources));
}

}  // namespace detail

std::optional<cos::Stream> build_appearance(const cos::Dictionary& dict) {
  // Measurements made by other programs keep the appearance they have.
  if (dict.contains("Measure") && !dict.contains("QLMeasureValue")) return std::nullopt;
  const auto subtype = dict.get_name("Subtype");
  if (!subtype) return std::nullopt;
  const auto rect = number_array(dict, "Rect");
  if (!rect || rect->size() != 4) return std::nullopt;

  detail::Frame frame{dict, std::string(*subtype)};
  const auto& r = *rect;
  frame.rect = {std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
  if (const cos::Dictionary* be = detail::direct_dict(dict, "BE"); be && be->get("S") && be->get("S")->is_name("C")) {
    if (frame.subtype != "Polygon") return std::nullopt;
    frame.cloudy = true;
  }
  if (const auto ca = detail::number_of(dict.get("CA"))) {
    frame.opacity = *ca < 0 ? 0 : *ca > 1 ? 1 : *ca;
  }
  frame.colour = number_array_checked(dict, "C");
  if (frame.colour.invalid()) return std::nullopt;
  frame.width = border_width(dict);
  if (auto gs = opacity_gstate(frame.opacity, frame.subtype == "Highlight")) {
    frame.resources.insert("ExtGState", cos::Object(std::move(*gs)));
    frame.content = "/GS0 gs\n";
  }

  const std::string_view s = frame.subtype;
  if (s == "Text") return detail::draw_note(frame);
  if (s == "FileAttachment") return detail::draw_attachment(frame);
  if (s == "Highlight" || s == "Underline" || s == "StrikeOut" || s == "Squiggly") return detail::draw_markup(frame);
  if (s == "Line") return detail::draw_line(frame);
  if (s == "Ink") return detail::draw_ink(frame);
  if (s == "Caret") return detail::draw_caret(frame);
  if (s == "Stamp") return detail::draw_stamp(frame);
  if (s == "Redact") return detail::draw_redact(frame);
  if (s == "Square" || s == "Circle") return detail::draw_square_circle(frame);
  if (s == "Polygon" || s == "PolyLine") return detail::draw_poly(frame);
  if (s == "FreeText") return detail::draw_free_text(frame);
  return std::nullopt;
}

}  // namespace appearance
}  // namespace quillet::annot
