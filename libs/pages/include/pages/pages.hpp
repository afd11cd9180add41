#pragma once
// The flat, ordered page list of a document's page tree, and the geometry of
// one page: visible box, rotation, user unit, displayed size and the matrix
// from the displayed page to user space.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "cos/object.hpp"

namespace quillet::cos {
class Document;
}

namespace quillet::pages {

// References one walk of the page tree follows at most; the list ends there.
inline constexpr uint64_t kMaxFollowedReferences = 1'000'000;
// Estimated bytes one walk may copy into page dictionaries (inherited values
// and the pages' own dictionaries); the list ends before the page that would
// exceed it.
inline constexpr uint64_t kCopyBudget = 1'073'741'824;  // 1 GiB
// Nesting beyond which a value's copy cost is taken as infinite.
inline constexpr uint64_t kMaxCostDepth = 256;
// Longest array read as a rectangle. Pages often share one box array, and
// each geometry call looks at every element (following references), so the
// work per call stays small even for a hostile array.
inline constexpr size_t kMaxRectElements = 64;
// Largest user unit honoured.
inline constexpr double kMaxUserUnit = 75'000;

// A rectangle in user space, always with x0 <= x1 and y0 <= y1.
struct Rect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The media box a page without a usable MediaBox gets (US Letter).
inline constexpr Rect kDefaultMediaBox{0, 0, 612, 792};

// One page of the page list.
struct PageRef {
  // Copy of the page dictionary (a stream page's stream dictionary) with the
  // Resources, MediaBox, CropBox and Rotate it inherits appended, unresolved.
  cos::Dictionary dict;
  // The reference by which the page's parent lists it in Kids.
  cos::ObjectId id;
};

struct PageSize {
  double width = 0, height = 0;
  friend bool operator==(const PageSize&, const PageSize&) = default;
};

// [a b c d e f]: x = a*u + c*v + e, y = b*u + d*v + f.
using Matrix = std::array<double, 6>;

// The pages in document order (depth first in Kids order). Cycles, shared
// subtrees, wrong kinds of objects and missing entries only leave pages out;
// an unreadable tree gives an empty list. Never fails.
std::vector<PageRef> page_list(const cos::Document& doc);

// The geometry operations take a page dictionary (normally PageRef::dict, so
// inherited values are in it); the document only resolves references.

// MediaBox (default 0 0 612 792) intersected with CropBox when the
// intersection is not empty.
Rect crop_box(const cos::Dictionary& page, const cos::Document& doc);
// 0, 90, 180 or 270.
int rotation(const cos::Dictionary& page, const cos::Document& doc);
// From 1 to kMaxUserUnit.
double user_unit(const cos::Dictionary& page, const cos::Document& doc);
// Width and height of the page as displayed: the visible box times the user
// unit, swapped for rotation 90 and 270.
PageSize page_size(const cos::Dictionary& page, const cos::Document& doc);
// Maps a point of the displayed page (origin at its lower left corner, y up)
// to user space.
Matrix page_matrix(const cos::Dictionary& page, const cos::Document& doc);

// Four finite numbers as a normalised rectangle; none for a missing value
// (nullptr), an array of more than kMaxRectElements elements or anything
// else. Non-numbers in the array are skipped.
std::optional<Rect> read_rect(const cos::Object* value, const cos::Document& doc);

// Estimated bytes a copy of the value occupies (stream data is shared, not
// counted); saturates, and is UINT64_MAX beyond kMaxCostDepth levels.
uint64_t value_cost(const cos::Object& value, uint64_t depth = 0);

}  // namespace quillet::pages
