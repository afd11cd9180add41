#pragma once
// Drawing the normal appearance of an annotation from its dictionary alone,
// and the pieces those drawings are assembled from: colour and path
// operators, line endings and line geometry, icons, texts read from DA and
// captions, ink smoothing and the labelled stamp.
//
// Every content stream here is text: operands separated by single spaces,
// operator groups ended by one line feed, every number through
// annot::fmt_num. Nothing here reads a document or keeps state; everything
// may run on any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "annot/annot.hpp"
#include "cos/object.hpp"

namespace quillet::annot {

namespace appearance {

// Points are in the drawing's space (page space, or the 20 by 20 icon box);
// colours are drawn as given (not clamped unless a reader says so).
using annot::Box;
using annot::Point;
using annot::Rgb;

// One cubic curve: two control points and the end point; it starts where
// the previous one ended.
struct Segment {
  Point c1, c2, end;
  friend bool operator==(const Segment&, const Segment&) = default;
};

}  // namespace appearance

// ---- readers shared with the annotation model -------------------------------

// The border width: BS's W, else Border's third element, else 1; a negative,
// infinite or NaN width counts as 1, zero stays zero.
double border_width(const cos::Dictionary& dict);

// QLStampRotate, QLPictureRotate and QLTextRotate as 0, 90, 180 or 270: an
// Integer, or a finite Real without fraction, reduced to 0..359 and lowered
// to a multiple of 90; anything else is 0.
int stamp_rotation(const cos::Dictionary& dict);
int picture_rotation(const cos::Dictionary& dict);
int text_rotation(const cos::Dictionary& dict);

// The curves of a Catmull-Rom spline through every point, one per gap (one
// sixth of the neighbours' chord as handle length, end points repeated).
std::vector<appearance::Segment> smooth_stroke(std::span<const appearance::Point> points);

// The text an annotation's appearance draws that the standard fonts can't
// draw: the words naming that text in messages and its first undrawable
// character.
struct UndrawableText {
  std::string place;
  char32_t ch = 0;
  friend bool operator==(const UndrawableText&, const UndrawableText&) = default;
};
std::optional<UndrawableText> undrawable_text(const cos::Dictionary& dict);

namespace appearance {

// ---- the frame ----------------------------------------------------------------

// The normal appearance of the annotation as a Form XObject, or none when
// this program does not draw that annotation (callers word it). Entries
// given as references count as absent, except a picture stamp's picture.
std::optional<cos::Stream> build_appearance(const cos::Dictionary& dict);

// A colour entry (C, IC): missing (absent or []), invalid (not an array, a
// non-number element, two or more than four numbers), or a colour (grey,
// RGB, or CMYK converted; not clamped).
struct ColourEntry {
  enum class State : uint8_t { Missing, Invalid, Present };
  State state = State::Missing;
  Rgb rgb{0, 0, 0};

  bool missing() const { return state == State::Missing; }
  bool invalid() const { return state == State::Invalid; }
  bool present() const { return state == State::Present; }
};
ColourEntry number_array_checked(const cos::Dictionary& dict, std::string_view key);

// ---- drawing primitives ----------------------------------------------------------

// "r g b rg\n" and "r g b RG\n".
std::string fill_colour_op(const Rgb& colour);
std::string stroke_colour_op(const Rgb& colour);
// A closed circle around (cx, 10) on one line (0.5523 handles), for icons.
std::string circle_path(double cx, double r);
// A closed ellipse inscribed in the box, one operator per line.
std::string ellipse_path(double x0, double y0, double x1, double y1);
// A closed cloudy outline of the polygon, scallops bulging outwards.
inline constexpr uint64_t kMaxScallopsPerEdge = 10000;
std::string cloud_border(std::span<const Point> points, double radius);
// The ExtGState resource dictionary holding GS0, or none when opaque and not
// multiplied.
std::optional<cos::Dictionary> opacity_gstate(double opacity, bool multiply);
// "[d1 d2 …] 0 d\n" for a dashed border, "" for a solid one.
inline constexpr size_t kMaxDashElements = 64;
std::string border_style(const cos::Dictionary& dict);
// The Font resource with Helv (Helvetica, WinAnsiEncoding).
cos::Object helv_font_resources();
// The Form XObject of a finished content stream, Flate-compressed.
cos::Stream form_xobject(const Box& bbox, std::string_view content, cos::Dictionary resources);

// ---- line endings and line geometry ---------------------------------------------

// The LE name is one of the ten line endings (case-sensitive, valid UTF-8).
bool is_line_ending_name(std::string_view name);
// Appends the ending at `tip`, oriented from the tip towards `other`; false
// for an unknown name or geometry that is not finite.
bool line_ending(std::string& content, std::string_view name, Point tip, Point other, double width);

struct LineSegment {
  Point from, to;
  friend bool operator==(const LineSegment&, const LineSegment&) = default;
};
struct LineCaption {
  std::string text;
  std::array<double, 6> matrix{};
  friend bool operator==(const LineCaption&, const LineCaption&) = default;
};
// What a Line annotation strokes: the line moved by its leaders, its parts
// around an inline caption, the leaders and the caption.
struct LineGeometry {
  Point start, end;
  std::vector<LineSegment> segments;
  std::vector<LineSegment> leaders;
  std::optional<LineSegment> caption_leader;
  std::optional<LineCaption> caption;
};
inline constexpr double kMaxLineOffset = 14400;
LineGeometry line_geometry(const cos::Dictionary& dict, Point a, Point b, double width);

// ---- icons and caret -----------------------------------------------------------------

// A sticky-note icon in the 20 by 20 box (unknown names draw Note).
std::string note_icon(std::string_view name, const Rgb& colour);
// A file-attachment icon in the 20 by 20 box (unknown names draw PushPin).
std::string attachment_icon(std::string_view name, const Rgb& colour);

struct Pilcrow {
  double x = 0, y = 0, size = 0;
  friend bool operator==(const Pilcrow&, const Pilcrow&) = default;
};
struct CaretShape {
  Box box{};
  std::optional<Pilcrow> pilcrow;
  friend bool operator==(const CaretShape&, const CaretShape&) = default;
};
// The caret's box (the normalised rectangle less a valid RD) and, for Sy /P,
// the pilcrow fitted to its right.
CaretShape caret_shape(const cos::Dictionary& dict, const Box& rect);

// ---- appearance texts ------------------------------------------------------------------

struct DaStyle {
  Rgb colour{0, 0, 0};
  double size = 12;
  friend bool operator==(const DaStyle&, const DaStyle&) = default;
};
inline constexpr double kDefaultDaSize = 12;
inline constexpr double kMaxDaSize = 400;
// Font size (Tf) and colour (g, rg) of the dictionary's own DA string.
DaStyle parse_da(const cos::Dictionary& dict);

inline constexpr size_t kMaxCaptionChars = 256;
inline constexpr size_t kMaxRichTextCharsRead = 16384;
// The caption a Line shows: Cap true and not a measurement; Contents, else
// the plain text of RC; white space collapsed, controls removed, cut to 256.
std::optional<std::string> caption_text(const cos::Dictionary& dict);

// ---- ink -------------------------------------------------------------------------------

// One "x1 y1 x2 y2 x y c" line per smoothed segment; no move, no painting.
std::string ink_path(std::span<const Point> points);

// ---- labelled stamps -------------------------------------------------------------------

// A stamp's look: a rounded box in a pale tint (or, sign_here, a filled tag
// shape with white lettering), the label in Helvetica-Bold fitted to it and
// an optional "By" line under it. Adds Font to `resources` (which already
// holds GS0 when opacity < 1). Never fails.
cos::Stream stamp_appearance(std::string_view label, bool sign_here, const Box& box, const Rgb& colour,
                             const std::optional<std::string>& by_line, double opacity, cos::Dictionary resources);

// The measurement label of lines, polygons and polylines is left out beyond
// this many characters.
inline constexpr size_t kMaxMeasureLabelChars = 256;
// A squiggly wave has at most this many segments per quadrilateral.
inline constexpr uint64_t kMaxSquigglySegments = 10000;

}  // namespace appearance
}  // namespace quillet::annot
