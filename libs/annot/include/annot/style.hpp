#pragma once
// Changing how a comment looks: colour, opacity, border, line endings and
// fill, its author, subject and note icon, a text box's font size and its
// rich text, and the writers those changes end in.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "annot/annot.hpp"
#include "cos/object.hpp"

namespace quillet::cos {
class Document;
}

namespace quillet::annot {

// ---- requests of the engine --------------------------------------------------

// Absent members stay as they are.
struct StyleRequest {
  uint64_t page = 0;
  uint64_t index = 0;
  std::optional<Rgb> colour;
  std::optional<double> opacity;
  std::optional<double> border_width;
  std::optional<std::vector<LineEnding::Value>> line_endings;  // two for lines and polylines, one for callouts
  EditStamp stamp;
};

// No colour removes the fill.
struct FillRequest {
  uint64_t page = 0;
  uint64_t index = 0;
  std::optional<Rgb> colour;
  EditStamp stamp;
};

// Absent members stay as they are; an icon is for sticky notes only.
struct DetailsRequest {
  uint64_t page = 0;
  uint64_t index = 0;
  std::optional<std::string> author;
  std::optional<std::string> subject;
  std::optional<NoteIcon::Value> icon;
  EditStamp stamp;
};

Result<void> change_properties(cos::Document& doc, const StyleRequest& request);
Result<void> set_fill_colour(cos::Document& doc, const FillRequest& request);
Result<void> change_comment_details(cos::Document& doc, const DetailsRequest& request);

// ---- font size of text boxes --------------------------------------------------

// New size (kMinTextSize to kMaxTextSize) for a text box, typewriter text or callout: DA and rich text
// rewritten, the box fitted to the text (a plain text box only grows), the
// comment redrawn; put back as it was when that fails.
Result<void> change_free_text(cos::Document& doc, uint64_t page, uint64_t index, double size, const EditStamp& stamp);
// Rewrites DA with the size (keeping its colour), RC, DS and M.
Result<void> set_text_box_font_size(cos::Document& doc, cos::ObjectId id, double size, const EditStamp& stamp);

// "r g b rg /Helv size Tf"
std::string free_text_da(const Rgb& colour, double size);

// ---- rich text ---------------------------------------------------------------------

// DS and RC from Contents, DA and Q.
void set_rich_text(cos::Dictionary& dict);

// ---- writers (no redraw) -----------------------------------------------------

struct StyleChange {
  std::optional<Rgb> colour;
  bool text_colour = false;  // the colour is a text box's text colour (DA), not C
  std::optional<double> opacity;
  std::optional<double> border_width;
  std::optional<std::vector<LineEnding::Value>> line_endings;  // one sets a name, two or more an array of the first two
  EditStamp stamp;
};

// Also grows a line's or polyline's Rect to hold its visible endings.
Result<void> restyle_comment(cos::Document& doc, cos::ObjectId id, const StyleChange& change);
// C of a text box, IC of the other kinds; no colour removes it.
Result<void> apply_fill(cos::Document& doc, cos::ObjectId id, std::string_view subtype,
                        const std::optional<Rgb>& colour, const EditStamp& stamp);
Result<void> set_rect(cos::Document& doc, cos::ObjectId id, const Box& rect, const EditStamp& stamp);
// InkList (empty strokes kept) and Rect.
Result<void> set_ink_strokes(cos::Document& doc, cos::ObjectId id, std::span<const Stroke> strokes, const Box& rect,
                             const EditStamp& stamp);

}  // namespace quillet::annot
