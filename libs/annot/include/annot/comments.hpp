#pragma once
// Reading and answering comments: the properties one comment shows, the
// comment list of a document, replies and review states, and resizing
// comments.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unordered_set>

#include "annot/annot.hpp"
#include "cos/decode.hpp"
#include "cos/object.hpp"

namespace quillet::cos {
class Document;
}

namespace quillet::annot {

// ---- properties of one comment -------------------------------------------------

// What the comment properties dialog shows and edits, and whether the
// comment can be restyled, is locked and takes a fill.
struct CommentProps {
  std::optional<Rgb> colour;           // FreeText: DA's text colour; else C of three numbers
  std::optional<double> border_width;  // the kinds with a border only
  std::optional<Rgb> fill;             // C of a FreeText, IC of the others
  std::optional<double> font_size;     // FreeText only
  std::string subtype;
  std::string author;
  std::string subject;
  std::optional<std::string> modified;                         // M as stored
  std::optional<std::vector<LineEnding::Value>> line_endings;  // one for callouts, two for lines and polylines
  double opacity = 1;
  bool restylable = false;
  bool locked = false;
  bool can_fill = false;
  std::optional<NoteIcon::Value> icon;  // sticky notes only
};

// None when the page tree, the page, the entry or its Subtype is missing.
std::optional<CommentProps> comment_props(const cos::Document& doc, uint64_t page, uint64_t index);

// ---- the comment list --------------------------------------------------------------

// The record of the document inspection, filled from the current document
// (the engine hands it on as the inspection's own).
using AnnotQuad = std::array<float, 8>;
using AnnotPoint = std::array<float, 2>;
using AnnotRect = std::array<float, 4>;          // x0 y0 x1 y1, smaller corner first
using AnnotKey = std::pair<uint64_t, uint64_t>;  // page, position in its Annots

struct CommentInfo {
  std::optional<AnnotKey> reply_to;
  std::string subtype;
  std::vector<AnnotQuad> quad_points;
  std::vector<AnnotPoint> vertices;
  std::optional<std::string> author;
  std::optional<std::string> contents;
  std::optional<std::string> modified;
  std::optional<std::string> name;
  std::optional<std::string> reply_to_name;
  std::optional<std::string> state;
  std::optional<std::string> intent;
  std::optional<std::array<float, 3>> color;
  uint64_t page = 0;
  AnnotRect rect{};
  uint64_t index = 0;
  bool group_reply = false;
  bool locked = false;
  bool fill_sign = false;
  bool no_rotate = false;
};

// Every comment by page, and within a page from the top down; replies
// carry where their parent sits. Never fails.
std::vector<CommentInfo> list_comments(const cos::Document& doc);
// Follows a reference that leads to further references, at most eight loads.
cos::ObjectId final_object_id(const cos::Document& doc, cos::ObjectId id);

// ---- replies -----------------------------------------------------------------------

// A Text annotation answering the comment, appended to the same page;
// gives its position in the page's Annots. A ReviewStatus value makes it a
// review state reply; ReviewStatus::kNone (or any value past the list)
// gives a plain reply.
Result<uint64_t> add_reply(cos::Document& doc, uint64_t page, uint64_t index, std::string_view text,
                           std::string_view author, const EditStamp& stamp, uint8_t status);

using IdSet = std::unordered_set<cos::ObjectId, cos::ObjectIdHash>;
// The entry is a reference to one of the ids, or a direct dictionary whose
// IRT or Parent refers to one of them (a reply or pop-up of one).
bool entry_in_set(const cos::Object& entry, const IdSet& ids);

// ---- resizing ----------------------------------------------------------

// Drawings are scaled into the box, stamps take it as their Rect,
// rectangles, ovals and text boxes are fitted into it.
Result<void> resize_comment(cos::Document& doc, uint64_t page, uint64_t index, const Rect& rect,
                            const EditStamp& stamp);

// The strokes of InkList's elements, one per element (an element that is
// not an array gives an empty stroke). The encoders that write strokes
// back are in annot/readers.hpp.
std::vector<Stroke> ink_strokes(const cos::Array& elements, const cos::Document& doc);

}  // namespace quillet::annot
