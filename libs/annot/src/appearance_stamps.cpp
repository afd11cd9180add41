// Stamps: typed signatures, pictures, the Fill & Sign marks and the standard
// stamps; marks and standard stamps may be turned by quarter turns.

#include <algorithm>

#include <fmt/core.h>

#include "annot/readers.hpp"
#include "annot/stamps.hpp"
#include "appearance_internal.hpp"
#include "cos/text.hpp"

namespace quillet::annot::appearance::detail {

namespace {

std::optional<cos::Stream> typed_signature(Frame& frame, const cos::Array& outline) {
  const auto [x0, y0, x1, y1] = frame.rect;
  const double w = x1 - x0, h = y1 - y0;
  std::string& out = frame.content;
  out += fill_colour_op(frame.colour.present() ? frame.colour.rgb : Rgb{0, 0, 0});
  for (const cos::Object& contour : outline) {
    const Numbers n = contour.as_array() ? numbers_in(*contour.as_array()) : Numbers{};
    for (size_t i = 0; i + 1 < n.size(); i += 2)
      out += fmt::format("{} {} {}\n", fmt_num(x0 + w * n[i]), fmt_num(y0 + h * n[i + 1]), i == 0 ? "m" : "l");
    if (n.size() >= 6) out += "h\n";
  }
  out += "f\n";
  return form_xobject(frame.rect, out, std::move(frame.resources));
}

std::optional<cos::Stream> picture(Frame& frame, cos::ObjectId pic) {
  const auto [x0, y0, x1, y1] = frame.rect;
  const double w = x1 - x0, h = y1 - y0;
  const cos::Object* image_flag = frame.dict.get("QLPictureImage");
  const bool image = image_flag && image_flag->as_bool() == true;
  double sx = w, sy = h;
  if (!image) {
    const auto size = keep_positive_pair(number_array(frame.dict, "QLPictureSize"));
    if (!size) return std::nullopt;
    sx = w / (*size)[0];
    sy = h / (*size)[1];
  }
  frame.content += fmt::format("q {} 0 0 {} {} {} cm /Pic Do Q\n", fmt_num(sx), fmt_num(sy), fmt_num(x0), fmt_num(y0));
  cos::Dictionary xobjects;
  xobjects.insert("Pic", cos::Object(pic));
  frame.resources.insert("XObject", cos::Object(std::move(xobjects)));
  cos::Stream stream = form_xobject(frame.rect, frame.content, std::move(frame.resources));
  if (const int rotation = picture_rotation(frame.dict); image && rotation != 0) {
    // An image is turned within its own unit square: no translation.
    const std::array<double, 4> m = rotation == 90    ? std::array<double, 4>{0, 1, -1, 0}
                                    : rotation == 180 ? std::array<double, 4>{-1, 0, 0, -1}
                                                      : std::array<double, 4>{0, -1, 1, 0};
    cos::Array matrix;
    for (double v : m) matrix.push_back(cos::Object::real(v));
    matrix.push_back(cos::Object::real(0));
    matrix.push_back(cos::Object::real(0));
    stream.dict.insert("Matrix", cos::Object(std::move(matrix)));
  }
  return stream;
}

// The Fill & Sign marks in the box bx0 by0 bx1 by1; false for another name.
bool mark(std::string& out, std::string_view name, const Box& box, const Rgb& colour) {
  const auto [bx0, by0, bx1, by1] = box;
  const double bw = bx1 - bx0, bh = by1 - by0, s = std::min(bw, bh);
  auto n = [](double v) { return fmt_num(v); };
  if (name == "QLDot") {
    const double cx = bx0 + bw / 2, cy = by0 + bh / 2, r = 0.3 * s;
    out += fill_colour_op(colour) + ellipse_path(cx - r, cy - r, cx + r, cy + r) + "f\n";
  } else if (name == "QLLine") {
    const double cy = by0 + bh / 2;
    out += fmt::format("{}{} w 1 J\n{} {} m {} {} l S\n", stroke_colour_op(colour), n(std::clamp(bh, 0.5, 2.0)),
                       n(bx0), n(cy), n(bx1), n(cy));
  } else if (name == "QLCross") {
    const double mx = 0.18 * bw, my = 0.18 * bh;
    out += fmt::format("{}{} w 1 J\n{} {} m {} {} l {} {} m {} {} l S\n", stroke_colour_op(colour), n(0.12 * s),
                       n(bx0 + mx), n(by0 + my), n(bx1 - mx), n(by1 - my), n(bx0 + mx), n(by1 - my), n(bx1 - mx),
                       n(by0 + my));
  } else if (name == "QLCheck") {
    out += fmt::format("{}{} w 1 J 1 j\n{} {} m {} {} l {} {} l S\n", stroke_colour_op(colour), n(0.12 * s),
                       n(bx0 + 0.15 * bw), n(by0 + 0.5 * bh), n(bx0 + 0.4 * bw), n(by0 + 0.2 * bh),
                       n(bx0 + 0.88 * bw), n(by0 + 0.85 * bh));
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::optional<cos::Stream> draw_stamp(Frame& frame) {
  const cos::Dictionary& dict = frame.dict;
  if (const cos::Object* outline = dict.get("QLOutline"); outline && outline->as_array())
    return typed_signature(frame, *outline->as_array());
  if (const cos::Object* pic = dict.get("QLPicture"); pic && pic->as_reference())
    return picture(frame, *pic->as_reference());
  const auto name = dict.get_name("Name");
  if (!name) return std::nullopt;

  const auto [x0, y0, x1, y1] = frame.rect;
  const double w = x1 - x0, h = y1 - y0;
  const int rotation = stamp_rotation(dict);
  Box box = frame.rect;
  if (rotation != 0) {
    box = rotation == 180 ? Box{0, 0, w, h} : Box{0, 0, h, w};
    if (!(box[2] >= 1) || !(box[3] >= 1)) return std::nullopt;
  }

  if (mark(frame.content, *name, box, frame.colour.present() ? frame.colour.rgb : Rgb{0, 0, 0})) {
    if (rotation == 0) return finish(frame);
    return set_rotation_matrix(form_xobject(box, frame.content, std::move(frame.resources)), rotation, frame.rect);
  }

  const cos::Object* flag = dict.get("QLStamp");
  const uint8_t stamp = StandardStamp::from_name(*name);
  if (!flag || flag->as_bool() != true || stamp == StandardStamp::kNone) return std::nullopt;
  std::optional<std::string> by_line;
  if (const cos::Object* by = dict.get("QLByLine"); by && by->as_string())
    by_line = cos::decode_text_string(by->as_string()->bytes);
  const Rgb colour = frame.colour.present() ? frame.colour.rgb : StandardStamp::colour(stamp);
  cos::Stream stream = stamp_appearance(StandardStamp::label(stamp), StandardStamp::is_sign_here(stamp), box, colour,
                                        by_line, frame.opacity, std::move(frame.resources));
  return set_rotation_matrix(std::move(stream), rotation, frame.rect);
}

}  // namespace quillet::annot::appearance::detail
