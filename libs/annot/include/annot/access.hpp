#pragma once
// Finding annotations and the small operations every annotation edit shares:
// the page walk, a page's /Annots list, the lookup by page and position, the
// common dictionary of new annotations, flags and text entries, and the
// redraw of an annotation's appearance.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "annot/annot.hpp"
#include "annot/number.hpp"
#include "cos/object.hpp"

namespace quillet::cos {
class Document;
}

namespace quillet::annot {

// Bounds of one page-tree walk: array elements looked at, distinct ids visited.
inline constexpr uint64_t kMaxPageWalkSteps = 4'000'000;
inline constexpr uint64_t kMaxPageWalkVisited = 1'000'000;
// Coordinates of requests and rectangles must be below this in magnitude.
inline constexpr double kMaxCoordinate = 10'000'000;

// F bits callers test.
inline constexpr int64_t kFlagHidden = 2;
inline constexpr int64_t kFlagNoView = 32;
inline constexpr int64_t kFlagLocked = 128;

// The object id of every page in page-tree order, walking Root, Pages and
// Kids depth first, each node once. NoPageTree when the trailer's Root or the
// catalog's Pages is not a usable reference; a tree past the walk's bounds is
// cut short silently.
Result<std::vector<cos::ObjectId>> page_ids(const cos::Document& doc);

// Copies of the page's /Annots entries (an indirect array followed), not
// resolved; empty when there is none or it is not an array.
std::vector<cos::Object> page_annots(const cos::Document& doc, cos::ObjectId page);

// Writes a page's /Annots list. An /Annots reference to an array is written
// through, unless another page lists the same array: then this page gets a
// direct array of its own, so the other page keeps its list. An empty list
// removes a direct /Annots. Fails only when the page is not a dictionary.
Result<void> set_page_annots(cos::Document& doc, cos::ObjectId page, std::vector<cos::Object> entries);

struct AnnotRef {
  cos::ObjectId page;
  cos::ObjectId annot;
  friend bool operator==(const AnnotRef&, const AnnotRef&) = default;
};

// The page and annotation ids at (page index, position in /Annots). An
// annotation written directly into /Annots is first made an object of its
// own and the entry replaced by a reference to it.
Result<AnnotRef> annotation_ref_at(cos::Document& doc, uint64_t page, uint64_t index);

// The dictionary every annotation the program creates starts from: Type,
// Subtype, Rect, Contents, T, M, CreationDate, NM, P and F 4, in that order
// (T, M, CreationDate and NM only when there is something to write).
cos::Dictionary base_annotation_dict(std::string_view subtype, const std::array<double, 4>& rect,
                                     cos::ObjectId page, std::string_view contents, std::string_view author,
                                     const EditStamp& stamp);

// Sets M to the stamp's date when it has one.
void set_modified_date(cos::Dictionary& dict, const EditStamp& stamp);

// An array of Reals.
cos::Object real_array(std::span<const double> numbers);

// A copy of the object's dictionary (a stream's dictionary for a stream);
// empty for anything else. Never fails.
cos::Dictionary object_dictionary(const cos::Document& doc, cos::ObjectId id);

// The integer value of F (a whole finite Real is taken, saturating); 0 when
// missing or unusable.
int64_t annotation_flags(const cos::Document& doc, cos::ObjectId id);

// A string (PDF text string) or name (UTF-8) entry, reference followed, with
// NULs and then white space trimmed from both ends; none when empty.
std::optional<std::string> text_entry(const cos::Document& doc, const cos::Dictionary& dict, std::string_view key);

// Refuses (Undrawable, with the redraw notice) a redraw that would turn a
// character the standard fonts can't draw into "?" where the current
// appearance still shows it.
Result<void> check_redraw(const cos::Document& doc, const cos::Dictionary& dict);

// Draws and installs a fresh normal appearance; CannotRestyle when the
// appearance generator does not draw this kind.
Result<void> rebuild_appearance(cos::Document& doc, cos::ObjectId id);
// check_redraw, then rebuild_appearance.
Result<void> redraw_appearance(cos::Document& doc, cos::ObjectId id);
// redraw_appearance; on failure the earlier dictionary is stored back.
Result<void> redraw_or_restore(cos::Document& doc, cos::ObjectId id, cos::Dictionary earlier);

// A Fill & Sign item: QLFillSign true, a mark or typed-signature stamp, an
// image signature or initials, typewriter text or a drawn signature.
bool is_fill_sign(const cos::Document& doc, const cos::Dictionary& dict);
// False for the subtypes that are not comments (Link, Popup, Widget, ...).
bool is_comment_subtype(std::string_view subtype);

// ---- installing drawn appearances ----

// The generator's drawing of the annotation, a picture stamp keeping the
// Matrix (its orientation) of its current appearance; none when not drawn.
std::optional<cos::Stream> fresh_appearance(const cos::Document& doc, const cos::Dictionary& dict);
// Makes the stream the annotation's normal appearance (a new object), drops
// D, R and AS, gives notes and attachments their 20 by 20 icon box, and
// records or clears QLUndrawn. `dict` is the annotation's dictionary as read.
Result<void> install_appearance(cos::Document& doc, uint32_t num, uint16_t gen, const cos::Dictionary& dict,
                                cos::Stream stream);

}  // namespace quillet::annot
