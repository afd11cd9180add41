// The sticky-note and attachment icons in their 20 by 20 box, and the
// caret's box with its optional pilcrow.

#include <cmath>
#include <numbers>

#include <fmt/core.h>

#include "annot/appearance.hpp"
#include "annot/number.hpp"
#include "annot/readers.hpp"
#include "fonts/winansi.hpp"

namespace quillet::annot::appearance {

namespace {

constexpr std::string_view kNoteOutline = "0.25 0.25 0.25 RG 0.8 w 1 j 1 J\n";

std::string star() {
  std::string out;
  for (int i = 0; i < 10; ++i) {
    const double angle = i * std::numbers::pi / 5 + std::numbers::pi / 2;
    const double radius = i % 2 == 0 ? 9.5 : 3.9;
    out += fmt::format("{} {} {} ", fmt_num(10 + radius * std::cos(angle)), fmt_num(9.5 + radius * std::sin(angle)),
                       i == 0 ? "m" : "l");
  }
  return out + "h B\n";
}

std::string note_body(std::string_view name) {
  if (name == "Comment")
    return "3 18.5 m 17 18.5 l 18.5 18.5 18.5 17 18.5 17 c 18.5 8 l 18.5 6.5 17 6.5 17 6.5 c 9.5 6.5 l 5 2 l 5.5 "
           "6.5 l 3 6.5 l 1.5 6.5 1.5 8 1.5 8 c 1.5 17 l 1.5 18.5 3 18.5 3 18.5 c h B\n"
           "4.5 15 m 15.5 15 l 4.5 12.5 m 15.5 12.5 l 4.5 10 m 11.5 10 l S\n";
  if (name == "Help")
    return circle_path(10, 8.5) +
           "B\n1.6 w 7 12.8 m 7 15.6 13 15.6 13 12.8 c 13 10.6 10 10.8 10 8.2 c S\n10 5 m 10 5.1 l S\n";
  if (name == "Insert") return "1.5 3 m 10 18 l 18.5 3 l 14.5 3 l 10 11 l 5.5 3 l h B\n";
  if (name == "Key")
    return circle_path(5.5, 4.5) + circle_path(5, 1.5) +
           "9.5 11.2 m 18.5 11.2 l 18.5 8.8 l 17 8.8 l 17 6 l 15 6 l 15 8.8 l 13.5 8.8 l 13.5 6.8 l 11.5 6.8 l 11.5 "
           "8.8 l 9.5 8.8 l h B*\n";
  if (name == "NewParagraph") return "3.5 9 m 10 18.5 l 16.5 9 l h B\n3 2 14 4 re B\n";
  if (name == "Paragraph")
    return "11 18.5 m 7 18.5 4 16.3 4 13.2 c 4 10.1 7 8 11 8 c h B\n"
           "11 18.5 m 16 18.5 l 16 1.5 l 14 1.5 l 14 16.5 l 13 16.5 l 13 1.5 l 11 1.5 l h B\n";
  if (name == "Check") return "1.5 10.5 m 4.5 13.5 l 8 9.5 l 16 18.5 l 18.5 15.5 l 8 3.5 l h B\n";
  if (name == "Circle") return circle_path(10, 8.5) + circle_path(10, 5) + "B*\n";
  if (name == "Cross")
    return "4 1.5 m 10 7.5 l 16 1.5 l 18.5 4 l 12.5 10 l 18.5 16 l 16 18.5 l 10 12.5 l 4 18.5 l 1.5 16 l 7.5 10 l "
           "1.5 4 l h B\n";
  if (name == "CrossHairs")
    return circle_path(10, 7) + circle_path(10, 4.5) + "B*\n1.2 w 10 0.5 m 10 19.5 l 0.5 10 m 19.5 10 l S\n";
  if (name == "Star") return star();
  if (name == "RightArrow") return "1.5 7 m 11 7 l 11 2.5 l 18.5 10 l 11 17.5 l 11 13 l 1.5 13 l h B\n";
  if (name == "UpArrow") return "7 1.5 m 7 11 l 2.5 11 l 10 18.5 l 17.5 11 l 13 11 l 13 1.5 l h B\n";
  // Note, and every name not in the list.
  return "3 19 m 13 19 l 17 15 l 17 1 l 3 1 l h B\n13 19 m 13 15 l 17 15 l S\n"
         "5.5 12 m 14.5 12 l 5.5 9 m 14.5 9 l 5.5 6 m 11.5 6 l S\n";
}

std::string_view attachment_body(std::string_view name) {
  if (name == "Paperclip") return "8 4 m 8 15 l 8 18 13 18 13 15 c 13 6 l 13 3 10 3 10 6 c 10 14 l S\n";
  if (name == "Graph") return "3 3 m 3 17 l 3 3 m 17 3 l S\n5 3 3 6 re 9 3 3 10 re 13 3 3 13 re f\n";
  if (name == "Tag")
    return "3 10 m 8 15 l 17 15 l 17 5 l 8 5 l h S\n7.3 10 m 7.3 10.7 6.7 11.3 6 11.3 c 5.3 11.3 4.7 10.7 4.7 10 c "
           "4.7 9.3 5.3 8.7 6 8.7 c 6.7 8.7 7.3 9.3 7.3 10 c f\n";
  return "10 2 m 10 9 l S\n6 9 m 14 9 l 14 11 l 12 12 l 12 16 l 13.5 17 l 13.5 18.5 l 6.5 18.5 l 6.5 17 l 8 16 l 8 12 "
         "l 6 11 l h f\n";
}

}  // namespace

std::string note_icon(std::string_view name, const Rgb& colour) {
  return fill_colour_op(colour) + std::string(kNoteOutline) + note_body(name);
}

std::string attachment_icon(std::string_view name, const Rgb& colour) {
  return fill_colour_op(colour) + stroke_colour_op(colour) + "1.2 w 1 j 1 J\n" + std::string(attachment_body(name));
}

CaretShape caret_shape(const cos::Dictionary& dict, const Box& rect) {
  CaretShape shape{rect, std::nullopt};
  if (const auto rd = number_array(dict, "RD"); rd && rd->size() == 4) {
    bool usable = true;
    for (double v : *rd) usable = usable && std::isfinite(v) && v >= 0;
    if (usable) {
      const Box inner{rect[0] + (*rd)[0], rect[1] + (*rd)[3], rect[2] - (*rd)[2], rect[3] - (*rd)[1]};
      if (inner[2] > inner[0] && inner[3] > inner[1]) shape.box = inner;
    }
  }
  const cos::Object* sy = dict.get("Sy");
  if (!sy || !sy->is_name("P")) return shape;
  Box& box = shape.box;
  const double pw = fonts::helvetica_width("\u00B6", 1000);
  double size = (box[3] - box[1]) * 0.6;
  const double gap = size * 0.1;
  const double need = pw * size / 1000 + gap;
  double room = rect[2] - box[2];
  if (room < need) {
    const double half = (box[2] - box[0]) / 2;
    box[2] -= std::isnan(half) ? need - room : std::fmin(need - room, half);
    room = rect[2] - box[2];
  }
  const double scale = room < need ? room / need : 1;
  size *= scale;
  if (size > 0 && std::isfinite(size)) shape.pilcrow = Pilcrow{box[2] + gap * scale, box[1] + 0.18 * size, size};
  return shape;
}

}  // namespace quillet::annot::appearance
