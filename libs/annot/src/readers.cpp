#include "annot/readers.hpp"

#include <cmath>

#include "annot/number.hpp"
#include "cos/document.hpp"
#include "cos/text.hpp"

namespace quillet::annot {

namespace {

bool all_finite(const Numbers& n) {
  for (const double v : n)
    if (!std::isfinite(v)) return false;
  return true;
}

// Grows the box by one point; fmin and fmax let a number win over NaN.
void grow(std::optional<Box>& box, double x, double y) {
  if (!box) {
    box = Box{x, y, x, y};
    return;
  }
  (*box)[0] = std::fmin((*box)[0], x);
  (*box)[1] = std::fmin((*box)[1], y);
  (*box)[2] = std::fmax((*box)[2], x);
  (*box)[3] = std::fmax((*box)[3], y);
}

void grow_box(std::optional<Box>& box, const std::optional<Box>& other) {
  if (!other) return;
  grow(box, (*other)[0], (*other)[1]);
  grow(box, (*other)[2], (*other)[3]);
}

cos::Object reals_of_points(const Stroke& points) {
  cos::Array array;
  array.reserve(points.size() * 2);
  for (const Point& p : points) {
    array.push_back(cos::Object::real(p.x));
    array.push_back(cos::Object::real(p.y));
  }
  return cos::Object(std::move(array));
}

}  // namespace

std::optional<Numbers> number_array(const cos::Dictionary& dict, std::string_view key) {
  const cos::Object* value = dict.get(key);
  const cos::Array* array = value ? value->as_array() : nullptr;
  if (!array) return std::nullopt;
  Numbers numbers;
  numbers.reserve(array->size());
  for (const cos::Object& element : *array) {
    const auto n = element.as_number();
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  return numbers;
}

std::optional<Numbers> rect_numbers(const cos::Dictionary& dict) { return number_array(dict, "Rect"); }

std::vector<float> float_list(const cos::Document& doc, const cos::Dictionary& dict, std::string_view key) {
  const cos::Object* value = dict.get(key);
  if (!value) return {};
  cos::ObjectRef resolved;
  if (const auto ref = value->as_reference()) {
    resolved = doc.get_object(ref->num);
    value = resolved.get();
  }
  const cos::Array* array = value ? value->as_array() : nullptr;
  if (!array) return {};
  std::vector<float> out;
  out.reserve(array->size());
  for (const cos::Object& element : *array) {
    std::optional<double> n = element.as_number();
    if (const auto ref = element.as_reference()) {
      const cos::ObjectRef target = doc.get_object(ref->num);
      n = target ? target->as_number() : std::nullopt;
    }
    out.push_back(static_cast<float>(n.value_or(0)));
  }
  return out;
}

std::optional<std::vector<Point>> point_list(const cos::Dictionary& dict, std::string_view key) {
  const cos::Object* value = dict.get(key);
  const cos::Array* array = value ? value->as_array() : nullptr;
  if (!array) return std::nullopt;
  Numbers numbers;
  for (const cos::Object& element : *array)
    if (const auto n = element.as_number()) numbers.push_back(*n);
  if (numbers.size() < 4 || numbers.size() % 2 != 0 || !all_finite(numbers)) return std::nullopt;
  std::vector<Point> points;
  points.reserve(numbers.size() / 2);
  for (size_t i = 0; i < numbers.size(); i += 2) points.push_back(Point{numbers[i], numbers[i + 1]});
  return points;
}

double bs_width(const cos::Dictionary& dict) {
  const cos::Object* bs = dict.get("BS");
  const cos::Dictionary* style = bs ? bs->dict_or_stream_dict() : nullptr;
  if (!style) return 1;
  const cos::Object* w = style->get("W");
  const auto width = w ? w->as_number() : std::nullopt;
  if (!width) return 1;
  if (std::isnan(*width) || *width < 0) return 0;
  return *width;
}

std::optional<cos::Array> array_items(const cos::Object& object) {
  if (const cos::Array* array = object.as_array()) return *array;
  return std::nullopt;
}

Numbers numbers_in(std::span<const cos::Object> objects) {
  Numbers numbers;
  numbers.reserve(objects.size());
  for (const cos::Object& object : objects)
    if (const auto n = object.as_number()) numbers.push_back(*n);
  return numbers;
}

std::optional<Numbers> keep_quad_points(std::optional<Numbers> n) {
  if (n && !n->empty() && n->size() % 8 == 0) return n;
  return std::nullopt;
}

std::optional<Numbers> keep_finite_rect(std::optional<Numbers> n) {
  if (n && n->size() == 4 && all_finite(*n)) return n;
  return std::nullopt;
}

std::optional<Numbers> keep_point_path(std::optional<Numbers> n) {
  if (n && n->size() >= 4 && n->size() % 2 == 0 && all_finite(*n)) return n;
  return std::nullopt;
}

std::optional<Numbers> keep_positive_pair(std::optional<Numbers> n) {
  if (n && n->size() == 2 && (*n)[0] > 0 && (*n)[1] > 0) return n;
  return std::nullopt;
}

std::optional<Numbers> keep_line_coords(std::optional<Numbers> n) {
  if (n && (n->size() == 4 || n->size() == 6)) return n;
  return std::nullopt;
}

std::optional<Numbers> keep_rect_insets(std::optional<Numbers> n) {
  if (!n || n->size() != 4) return std::nullopt;
  for (const double v : *n)
    if (!(v >= 0)) return std::nullopt;
  return n;
}

std::optional<Box> bounds_of_points(std::span<const Point> points, std::optional<Box> start) {
  std::optional<Box> box = start;
  for (const Point& p : points) grow(box, p.x, p.y);
  return box;
}

std::optional<Box> bounds_of_strokes(std::span<const Stroke> strokes) {
  std::optional<Box> box;
  for (const Stroke& stroke : strokes)
    for (const Point& p : stroke) grow(box, p.x, p.y);
  return box;
}

std::optional<Box> bounds_of_two_points(std::optional<Point> a, std::optional<Point> b, std::optional<Box> start) {
  std::optional<Box> box = start;
  if (a) grow(box, a->x, a->y);
  if (b) grow(box, b->x, b->y);
  return box;
}

std::optional<Box> bounds_of_point_pairs(std::optional<Box> leading, std::span<const std::pair<Point, Point>> pairs,
                                         std::optional<Box> trailing) {
  std::optional<Box> box = leading;
  for (const auto& [a, b] : pairs) {
    grow(box, a.x, a.y);
    grow(box, b.x, b.y);
  }
  grow_box(box, trailing);
  return box;
}

Numbers flatten_points(std::span<const Point> points) {
  Numbers numbers;
  numbers.reserve(points.size() * 2);
  for (const Point& p : points) {
    numbers.push_back(p.x);
    numbers.push_back(p.y);
  }
  return numbers;
}

Numbers flatten_quads(std::span<const Quad> quads) {
  Numbers numbers;
  numbers.reserve(quads.size() * 8);
  for (const Quad& q : quads) numbers.insert(numbers.end(), q.begin(), q.end());
  return numbers;
}

cos::Array collect_ink_list(std::span<const Stroke> strokes) {
  cos::Array arrays;
  for (const Stroke& stroke : strokes)
    if (!stroke.empty()) arrays.push_back(reals_of_points(stroke));
  return arrays;
}

cos::Array collect_outline_arrays(std::span<const Stroke> contours) {
  cos::Array arrays;
  for (const Stroke& contour : contours)
    if (contour.size() > 2) arrays.push_back(reals_of_points(contour));
  return arrays;
}

NoteIcon::Value note_icon(const cos::Dictionary& dict) {
  const auto name = dict.get_name("Name");
  if (!name) return NoteIcon::Note;
  const std::string text = cos::lossy_utf8(*name);
  for (uint8_t i = 0; i < NoteIcon::kCount; ++i)
    if (note_icon_name(i) == text) return static_cast<NoteIcon::Value>(i);
  return NoteIcon::Note;
}

namespace appearance {

bool has_unknown_line_ending(std::span<const std::string> names) {
  for (const std::string& name : names)
    if (!cos::is_valid_utf8(name) || LineEnding::from_name(name) == LineEnding::kUnknown) return true;
  return false;
}

std::string_view default_note_icon() { return "Note"; }
std::string_view default_attachment_icon() { return "PushPin"; }

cos::Dictionary type1_font_dict(std::string_view base_font) {
  cos::Dictionary font;
  font.insert("Type", cos::Object::name("Font"));
  font.insert("Subtype", cos::Object::name("Type1"));
  font.insert("BaseFont", cos::Object::name(base_font));
  font.insert("Encoding", cos::Object::name("WinAnsiEncoding"));
  return font;
}

std::string curve_op(double x1, double y1, double x2, double y2, double x3, double y3) {
  return fmt_num(x1) + ' ' + fmt_num(y1) + ' ' + fmt_num(x2) + ' ' + fmt_num(y2) + ' ' + fmt_num(x3) + ' ' +
         fmt_num(y3) + " c\n";
}

cos::Stream set_rotation_matrix(cos::Stream stream, int angle, const Box& box) {
  if (angle == 0) return stream;
  const auto [x0, y0, x1, y1] = box;
  std::array<double, 6> m;
  switch (angle) {
    case 90:
      m = {0, 1, -1, 0, x1, y0};
      break;
    case 180:
      m = {-1, 0, 0, -1, x1, y1};
      break;
    case 270:
      m = {0, -1, 1, 0, x0, y1};
      break;
    default:
      m = {1, 0, 0, 1, x0, y0};
      break;
  }
  cos::Array matrix;
  for (const double v : m) matrix.push_back(cos::Object::real(v));
  stream.dict.insert("Matrix", cos::Object(std::move(matrix)));
  return stream;
}

}  // namespace appearance

namespace links {

std::optional<uint64_t> dest_page_index(const cos::Document& doc, std::span<const cos::ObjectId> pages,
                                        const cos::Object& dest) {
  const cos::Object* value = &dest;
  cos::ObjectRef resolved;
  if (const auto ref = dest.as_reference()) {
    resolved = doc.get_object(ref->num);
    value = resolved.get();
  }
  const cos::Array* array = value ? value->as_array() : nullptr;
  if (!array || array->empty()) return std::nullopt;
  const cos::Object& first = array->front();
  if (const auto page = first.as_reference()) {
    for (size_t i = 0; i < pages.size(); ++i)
      if (pages[i] == *page) return i;
    return std::nullopt;
  }
  if (const auto n = first.as_integer(); n && *n >= 0) return static_cast<uint64_t>(*n);
  return std::nullopt;
}

}  // namespace links

}  // namespace quillet::annot
