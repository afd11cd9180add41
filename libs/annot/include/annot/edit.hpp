#pragma once
// Changes to comments that already exist: their text (with a text box fitted
// to it), their place, the points of lines and polygons, locks, checkmarks and
// review states, replace-text pairs, deletion with pop-ups and replies, and
// the operations on picture stamps and Fill & Sign items.
//
// Comments are addressed by page index and position in the page's /Annots,
// both from 0. Every operation changes the document in place and stops at its
// first failure; the caller works on a copy it drops when one is reported.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "annot/annot.hpp"
#include "cos/document.hpp"
#include "cos/object.hpp"

namespace quillet::annot {

// ---- text boxes ---------------------------------------------------------------

// The box (left, bottom, right, top) the text needs in the text box, keeping
// its top-left corner; its width too when it has one. None when the
// annotation has no usable Rect, or is a callout without valid RD. Changes
// nothing.
std::optional<Box> fit_text_box(const cos::Document& doc, uint32_t annot, std::string_view text);

// Writes the box (corners in any order) into the text box: Rect, and for a
// callout with a knee also CL and RD; sets M and redraws. With redraw_only the
// caller has just set the texts, so the undrawable-character check is skipped.
Result<void> set_text_box_geometry(cos::Document& doc, cos::ObjectId annot, const Rect& box, const EditStamp& stamp,
                                   bool redraw_only);

// ---- text ---------------------------------------------------------------------

// One line of a comment's text as an XHTML paragraph of its rich text:
// carriage returns at its end dropped, &, <, > and " escaped.
std::string rich_text_paragraph(std::string_view line);

// New Contents; a text box also gets new rich text and is fitted and redrawn,
// every other comment loses any RC. A locked comment's text can be edited.
Result<void> edit_comment(cos::Document& doc, uint64_t page, uint64_t index, std::string_view text,
                          const EditStamp& stamp);

// ---- moving -------------------------------------------------------------------

// Every coordinate entry of the comment, and its pop-up's Rect, shifted.
Result<void> move_comment(cos::Document& doc, uint64_t page, uint64_t index, double dx, double dy,
                          const EditStamp& stamp);
// A copy of the array with its numbers shifted (x at even, y at odd
// positions), all of them or only positions 0 to 3; none for a non-array.
std::optional<cos::Object> shift_numbers(const cos::Object& value, double dx, double dy, bool all);
Result<void> move_popup(cos::Document& doc, cos::ObjectId popup, double dx, double dy);

// ---- reshaping ----------------------------------------------------------------

inline constexpr size_t kMaxReshapePoints = 100'000;

// New points of a line, polyline or polygon, with a new Rect and appearance.
Result<void> reshape_comment(cos::Document& doc, uint64_t page, uint64_t index, const std::vector<Point>& points,
                             const EditStamp& stamp);
// Two endings for a Line or PolyLine, one for a FreeText callout; none otherwise
// or when LE is unusable.
std::optional<std::vector<LineEnding::Value>> line_endings(const cos::Dictionary& dict);
Result<void> write_reshaped_points(cos::Document& doc, cos::ObjectId annot, std::string_view key,
                                   const std::vector<Point>& points, const Box& rect, const EditStamp& stamp);

// ---- locks, checkmarks, review status -----------------------------------------

Result<void> set_locked(cos::Document& doc, uint64_t page, uint64_t index, bool locked);
// A hidden reply in the "Marked" state model; gives the reply's index.
Result<uint64_t> set_checkmark(cos::Document& doc, uint64_t page, uint64_t index, bool marked, std::string_view author,
                               const EditStamp& stamp);
// A reply in the "Review" state model; gives the reply's index.
Result<uint64_t> set_status(cos::Document& doc, uint64_t page, uint64_t index, ReviewStatus::Value status,
                            std::string_view author, const EditStamp& stamp);

// ---- replace text -------------------------------------------------------------

// The look of one of the two comments of a replacement, as a new comment
// takes it (NewAnnot's fields of the same names).
struct CommentStyle {
  Rgb colour{0, 0, 0};
  std::optional<Rgb> fill_colour;
  double opacity = 1;
  double border_width = 1;
};

// A strike-out over the quadrilaterals and a caret at their end carrying the
// replacement, grouped with it. Gives the strike-out's index.
Result<uint64_t> replace_text_comment(cos::Document& doc, uint64_t page, const std::vector<Quad>& quads,
                                      std::string_view replacement, std::string_view author,
                                      const CommentStyle& strike_style, const CommentStyle& caret_style,
                                      const EditStamp& strike_stamp, const EditStamp& caret_stamp);
// The caret box at the end of the last quadrilateral, straddling its bottom line.
Rect replacement_caret_box(const Quad& last);
Result<void> link_replacement_caret(cos::Document& doc, cos::ObjectId caret, cos::ObjectId strike_out);

// ---- deleting -----------------------------------------------------------------

// Takes the comment off its page with its pop-up and every reply to it (and
// their replies and pop-ups). The objects stay in the document, unreferenced.
Result<void> delete_annotation(cos::Document& doc, uint64_t page, uint64_t index);
// Strips the page down to the one comment (no other annotations, no content).
// False, with nothing changed, when the comment has no normal appearance.
Result<bool> isolate_annotation(cos::Document& doc, uint64_t page, uint64_t index);
Result<void> remove_page_contents(cos::Document& doc, cos::ObjectId page);

// ---- picture stamps and Fill & Sign -------------------------------------------

// Sets the quarter turn (90, 180, 270) as the Matrix of the picture stamp's
// normal appearance; any other angle changes nothing.
Result<void> orient_picture_stamp(cos::Document& doc, uint64_t page, uint64_t index, uint64_t angle);
// The picture of an image signature or image initials; none for anything else.
Result<std::optional<cos::ObjectId>> signature_picture_at(const cos::Document& doc, uint64_t page, uint64_t index);
// The picture's rotation as 0, 90, 180 or 270.
Result<uint64_t> picture_rotation_at(const cos::Document& doc, uint64_t page, uint64_t index);
// Whether any visible annotation is a Fill & Sign item.
bool has_fill_sign_items(const cos::Document& doc);

}  // namespace quillet::annot
