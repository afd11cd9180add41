#pragma once
// Creating annotations: the geometry check that gives a new annotation its
// Rect, and the one operation that builds, draws and lists every kind the
// program makes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "annot/annot.hpp"
#include "annot/appearance.hpp"
#include "cos/object.hpp"

namespace quillet::cos {
class Document;
}

namespace quillet::annot {

// The Rect of a new (or reshaped) annotation from its kind's geometry, widened
// by margins for the border, line endings and a cloudy border; or
// Message("invalid " + what is wrong) for geometry that can't make one.
Result<Box> geometry_bounds(const AnnotKind& kind, double border_width);

// The box widened by both control points and the end point of every segment.
Box path_bounds(std::span<const appearance::Segment> segments, Box box);

// Adds the annotation to its page: validates it, builds its dictionary, adds
// it as an object, draws its appearance, adds a note's pop-up and appends
// them to the page's /Annots. Returns the new annotation's position there.
// On failure the document may hold new objects nothing refers to.
Result<uint64_t> add_annotation(cos::Document& doc, const NewAnnot& annot, const EditStamp& stamp);

// The dictionary add_annotation adds for the request, given the page and the
// checked Rect (a file attachment's embedded file and file specification are
// added to the document here).
Result<cos::Dictionary> new_annotation_dict(cos::Document& doc, const NewAnnot& annot, const EditStamp& stamp,
                                            cos::ObjectId page, const Box& rect);

// The text a new annotation of this kind gets as Subj.
std::string_view subject_of(const AnnotKind& kind);
// Its Subtype.
std::string_view subtype_of(const AnnotKind& kind);

// Three Reals, each held to 0..1.
cos::Object colour_array(const Rgb& colour);
// BS << /W width /S /S >>, a width not above 0 written as 0.
void set_solid_border(cos::Dictionary& dict, double width);
// [/start /end].
cos::Object line_ending_pair(uint8_t start, uint8_t end);
// Sets the annotation's Popup to the pop-up object and stores it.
Result<void> link_popup(cos::Document& doc, uint32_t annotation, uint32_t popup);
// The ASCII letters and digits of the text, in order.
std::string letters_and_digits_only(std::string_view text);

// Font size of new text boxes, typewriter text and callouts.
inline constexpr double kDefaultTextSize = 12;
inline constexpr double kMinTextSize = 1;
inline constexpr double kMaxTextSize = 400;

}  // namespace quillet::annot
