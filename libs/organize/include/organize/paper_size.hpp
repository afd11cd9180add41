#pragma once
// Paper size and margins: the page's visible content placed on new paper,
// centred, at 100 % or scaled to fit, by wrapping its content streams and
// moving its annotations along; nothing of the content itself is rewritten.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "cos/object.hpp"
#include "organize/organize.hpp"

namespace quillet::cos {
class Document;
}

namespace quillet::organize::paper_size {

// Paper sides accepted, in points.
inline constexpr double kMinPaperSide = 1;
inline constexpr double kMaxPaperSide = 14'400;
// Largest margin accepted, in points.
inline constexpr double kMaxMargin = 14'000;
// Annotations one page may carry for either operation.
inline constexpr size_t kMaxAnnotationsPerPage = 10'000;
// Dictionaries of a widget's field chain examined at most.
inline constexpr size_t kMaxFieldChain = 32;

// New paper for a set of pages, as one undoable step.
struct PaperResize {
  std::vector<uint64_t> pages;
  double width = 612, height = 792;  // as the page is displayed (after its rotation)
  bool fit_content = false;          // scale the content to the paper
  friend bool operator==(const PaperResize&, const PaperResize&) = default;
};

// Margins around the content of a set of pages, as one undoable step.
struct MarginAdjust {
  std::vector<uint64_t> pages;
  // As the page is displayed; one-sided, inner is left and outer right.
  double top = 0, bottom = 0, inner = 0, outer = 0;
  bool two_sided = false;  // inner on the right of pages at odd positions
  friend bool operator==(const MarginAdjust&, const MarginAdjust&) = default;
};

Result<void> resize_pages(cos::Document& doc, std::span<const uint64_t> pages, double width, double height,
                          bool fit_content);
inline Result<void> resize_pages(cos::Document& doc, const PaperResize& request) {
  return resize_pages(doc, request.pages, request.width, request.height, request.fit_content);
}

Result<void> adjust_margins(cos::Document& doc, std::span<const uint64_t> pages, double top, double bottom,
                            double inner, double outer, bool two_sided);
inline Result<void> adjust_margins(cos::Document& doc, const MarginAdjust& request) {
  return adjust_margins(doc, request.pages, request.top, request.bottom, request.inner, request.outer,
                        request.two_sided);
}

// ---- annotations under x' = s x + tx, y' = s y + ty ----------------------------

// New values of one annotation's geometry keys (Rect, QuadPoints, Vertices,
// L, CL, InkList, RD, those present, in this order), or the reason it cannot
// follow the content. Only reads the document.
using Replacements = std::vector<std::pair<cos::Bytes, cos::Object>>;
Result<Replacements> transform_annotation(const cos::Document& doc, cos::ObjectId annot, double s, double tx,
                                          double ty);

// A direct array of numbers, at least `group` long and a multiple of it,
// mapped as x, y pairs; none when anything does not fit or a result is not
// finite.
std::optional<cos::Object> transform_points(const cos::Object& value, size_t group, double s, double tx, double ty);

// A direct array of exactly four numbers, each times s; none otherwise.
std::optional<cos::Object> scale_insets(const cos::Object& value, double s);

}  // namespace quillet::organize::paper_size
