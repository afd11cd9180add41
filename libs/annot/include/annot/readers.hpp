#pragma once
// Readers of the entries annotations carry over and over (number arrays,
// point lists, border widths, icon names, destination pages), the shape
// checks that keep a number list only when it fits its key, bounding boxes of
// point sets, the flattening of request geometry into arrays, and a few fixed
// pieces of appearance drawing.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "annot/annot.hpp"
#include "cos/object.hpp"

namespace quillet::cos {
class Document;
}

namespace quillet::annot {

using Numbers = std::vector<double>;

// ---- number readers ----

// A direct array of numbers only (an empty one gives an empty list); none for
// a missing key, a reference, another type or any element not a number.
std::optional<Numbers> number_array(const cos::Dictionary& dict, std::string_view key);
std::optional<Numbers> rect_numbers(const cos::Dictionary& dict);
// The array (a reference to it loaded, element references loaded) as floats,
// each element that is not a number giving 0; empty when missing.
std::vector<float> float_list(const cos::Document& doc, const cos::Dictionary& dict, std::string_view key);
// The numbers of a direct array, others skipped, two by two; none unless at
// least 4, an even count and all finite.
std::optional<std::vector<Point>> point_list(const cos::Dictionary& dict, std::string_view key);
// W of a direct BS dictionary (negative or NaN gives 0); 1 without a usable BS or W.
double bs_width(const cos::Dictionary& dict);
// A copy of the elements of an array.
std::optional<cos::Array> array_items(const cos::Object& object);
// The Integer and Real elements as floats, in order, others skipped.
Numbers numbers_in(std::span<const cos::Object> objects);

// ---- shape checks: the list unchanged when it has the shape, else none ----

std::optional<Numbers> keep_quad_points(std::optional<Numbers> n);    // non-zero multiple of 8
std::optional<Numbers> keep_finite_rect(std::optional<Numbers> n);    // 4, all finite
std::optional<Numbers> keep_point_path(std::optional<Numbers> n);     // even, at least 4, all finite
std::optional<Numbers> keep_positive_pair(std::optional<Numbers> n);  // 2, both > 0
std::optional<Numbers> keep_line_coords(std::optional<Numbers> n);    // 4 or 6
std::optional<Numbers> keep_rect_insets(std::optional<Numbers> n);    // 4, each >= 0

// ---- bounding boxes; NaN loses against any number, none without input ----

std::optional<Box> bounds_of_points(std::span<const Point> points, std::optional<Box> start = std::nullopt);
std::optional<Box> bounds_of_strokes(std::span<const Stroke> strokes);
std::optional<Box> bounds_of_two_points(std::optional<Point> a, std::optional<Point> b,
                                        std::optional<Box> start = std::nullopt);
std::optional<Box> bounds_of_point_pairs(std::optional<Box> leading, std::span<const std::pair<Point, Point>> pairs,
                                         std::optional<Box> trailing);

// ---- request geometry as arrays ----

// x y x y ... in order.
Numbers flatten_points(std::span<const Point> points);
// Eight numbers per quadrilateral, in order.
Numbers flatten_quads(std::span<const Quad> quads);
// One array of Reals per stroke with at least one point.
cos::Array collect_ink_list(std::span<const Stroke> strokes);
// One array of Reals per contour of more than two points.
cos::Array collect_outline_arrays(std::span<const Stroke> contours);

// The note's icon from /Name (exact, UTF-8); Note when missing or unknown.
NoteIcon::Value note_icon(const cos::Dictionary& dict);

namespace appearance {

// True as soon as one name is not UTF-8 or not a line ending's name.
bool has_unknown_line_ending(std::span<const std::string> names);
std::string_view default_note_icon();        // "Note"
std::string_view default_attachment_icon();  // "PushPin"
// << /Type /Font /Subtype /Type1 /BaseFont /name /Encoding /WinAnsiEncoding >>
cos::Dictionary type1_font_dict(std::string_view base_font);
// "x1 y1 x2 y2 x3 y3 c\n"
std::string curve_op(double x1, double y1, double x2, double y2, double x3, double y3);
// Writes the Matrix turning the appearance by the angle (0, 90, 180 or 270)
// within the box; 0 writes nothing.
cos::Stream set_rotation_matrix(cos::Stream stream, int angle, const Box& box);

}  // namespace appearance

namespace links {

// The page index a destination (array, or a reference to one) names: by page
// reference among `pages`, or an Integer of 0 or more taken as it is.
std::optional<uint64_t> dest_page_index(const cos::Document& doc, std::span<const cos::ObjectId> pages,
                                        const cos::Object& dest);

}  // namespace links

}  // namespace quillet::annot
