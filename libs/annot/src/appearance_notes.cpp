// Sticky notes and file attachments (icons in a 20 by 20 box), carets with
// their optional pilcrow, and freehand ink.

#include <fmt/core.h>

#include "annot/readers.hpp"
#include "appearance_internal.hpp"
#include "cos/text.hpp"

namespace quillet::annot::appearance::detail {

namespace {

constexpr Box kIconBox{0, 0, 20, 20};

std::string icon_name(const cos::Dictionary& dict, std::string_view fallback) {
  if (const auto name = dict.get_name("Name")) return cos::lossy_utf8(*name);
  return std::string(fallback);
}

// Every element as a float when all are Integer or Real, else none.
std::optional<Numbers> all_numbers(const cos::Array& items) {
  Numbers out;
  out.reserve(items.size());
  for (const cos::Object& e : items) {
    const auto v = e.as_number();
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  return out;
}

}  // namespace

std::optional<cos::Stream> draw_note(Frame& frame) {
  const Rgb colour = frame.colour.present() ? frame.colour.rgb : Rgb{1, 0.82, 0};
  frame.content += note_icon(icon_name(frame.dict, default_note_icon()), colour);
  return form_xobject(kIconBox, frame.content, std::move(frame.resources));
}

std::optional<cos::Stream> draw_attachment(Frame& frame) {
  const Rgb colour = frame.colour.present() ? frame.colour.rgb : Rgb{0, 0.47, 0.84};
  frame.content += attachment_icon(icon_name(frame.dict, default_attachment_icon()), colour);
  return form_xobject(kIconBox, frame.content, std::move(frame.resources));
}

std::optional<cos::Stream> draw_caret(Frame& frame) {
  const Rgb colour = frame.colour.present() ? frame.colour.rgb : Rgb{0, 0.47, 0.84};
  const CaretShape shape = caret_shape(frame.dict, frame.rect);
  const auto [cx0, cy0, cx1, cy1] = shape.box;
  const double mid = (cx0 + cx1) / 2, d = 0.1 * (cx1 - cx0), h = cy1 - cy0;
  auto n = [](double v) { return fmt_num(v); };
  frame.content += fmt::format("{}{} {} m {} {} {} {} {} {} c {} {} {} {} {} {} c h f\n", fill_colour_op(colour),
                               n(cx0), n(cy0), n(mid - d), n(cy0 + 0.2 * h), n(mid), n(cy1 - 0.25 * h), n(mid), n(cy1),
                               n(mid), n(cy1 - 0.25 * h), n(mid + d), n(cy0 + 0.2 * h), n(cx1), n(cy0));
  if (!shape.pilcrow) return finish(frame);
  const Pilcrow& p = *shape.pilcrow;
  frame.content += fmt::format("BT /Helv {} Tf {} {} Td (\xB6) Tj ET\n", n(p.size), n(p.x), n(p.y));
  frame.resources.insert("Font", helv_font_resources());
  return form_xobject(frame.rect, frame.content, std::move(frame.resources));
}

std::optional<cos::Stream> draw_ink(Frame& frame) {
  const cos::Object* ink_list = frame.dict.get("InkList");
  if (!frame.colour.present() || !ink_list || !ink_list->as_array()) return std::nullopt;
  std::string& out = frame.content;
  out += fmt::format("{}{} w 1 J 1 j\n{}", stroke_colour_op(frame.colour.rgb), fmt_num(frame.width),
                     border_style(frame.dict));
  for (const cos::Object& stroke : *ink_list->as_array()) {
    const cos::Array* items = stroke.as_array();
    if (!items) return std::nullopt;
    const auto numbers = all_numbers(*items);
    if (!numbers) return std::nullopt;
    std::vector<Point> points;
    for (size_t i = 0; i + 1 < numbers->size(); i += 2) points.push_back({(*numbers)[i], (*numbers)[i + 1]});
    if (points.empty()) continue;
    out += fmt::format("{} {} m\n", fmt_num(points[0].x), fmt_num(points[0].y));
    if (points.size() == 1) {
      out += fmt::format("{} {} l\n", fmt_num(points[0].x + 0.01), fmt_num(points[0].y));
    } else if (points.size() == 2) {
      out += fmt::format("{} {} l\n", fmt_num(points[1].x), fmt_num(points[1].y));
    } else {
      out += ink_path(points);
    }
    out += "S\n";
  }
  return finish(frame);
}

}  // namespace quillet::annot::appearance::detail
