#pragma once
// Text extraction: the page interpreter draws the page into a TextDevice,
// which collects one TextItem per glyph (or per run of glyphs carrying a
// replacement text), honouring marked-content exclusions; the items are then
// put into reading order (layout.hpp).

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/interpreter.hpp"
#include "text/layout.hpp"
#include "text/page_text.hpp"

namespace quillet::text {

// What the caller wants left out of the text (the word count's options);
// text jobs pass the empty default.
struct TextExclusions {
  std::set<int32_t> mcids;           // marked content with these MCIDs
  std::set<uint32_t> hidden_layers;  // marked content of these optional-content groups
  bool exclude_tables = false;       // tagged TD, TH, TR, Table, THead, TBody, TFoot
  bool exclude_code = false;         // tagged Code
  bool exclude_figures = false;      // tagged Figure, and invisible text (OCR layers)
};

inline constexpr std::string_view kPageUnreadable = "the page could not be read";
inline constexpr std::string_view kTextCancelled = "the text extraction was cancelled";
inline constexpr std::string_view kMixedSpan =
    "a replacement text span mixes included and excluded content; disable the exclusions to count this page";

// Glyphs whose box is wider or higher than this are dropped.
inline constexpr double kMaxGlyphExtent = 10000;
// Work units of the search for repeated span text, for the whole page.
inline constexpr uint64_t kSpanRepairWorkBudget = 4'194'304;
// Replacement text bytes the span repair may hand out, for the whole page.
inline constexpr uint64_t kSpanRepairTextBudget = 4'194'304;
// Grid cell side of the span repair and the largest window it searches.
inline constexpr double kSpanRepairCell = 8;
inline constexpr uint64_t kSpanRepairMaxCells = 4096;

struct SpanPiece {
  std::string text;
  Rect bbox;
};

// A replacement-text span whose glyphs could be merged.
struct ReplacementSpan {
  bool merged = false;        // a merged item was added to the items
  uint64_t merged_index = 0;  // its index there
  std::string text;
  std::vector<SpanPiece> pieces;  // the span's own printable glyphs, in drawing order
};

class TextDevice {
 public:
  explicit TextDevice(TextExclusions exclusions) : exclusions_(std::move(exclusions)) {}

  void draw_glyph(const interpreter::DrawnGlyph& glyph);
  void begin_marked_content(std::string_view tag, std::optional<int32_t> mcid,
                            std::optional<uint32_t> optional_content_group);
  void begin_actual_text(std::string_view bytes);
  void end_marked_content();
  // Ends the open replacement-text span, if any.
  void flush_run();
  // Gives copies of a span's glyphs drawn elsewhere without the span the
  // span's replacement text (done once, after interpretation).
  void repair_spans();

  const std::vector<TextItem>& items() const { return items_; }
  std::vector<TextItem>& items() { return items_; }
  const std::vector<ReplacementSpan>& spans() const { return spans_; }
  bool mixed_span() const { return mixed_span_; }
  uint64_t depth() const { return depth_; }

 private:
  bool skipping_ = false;
  uint64_t skip_depth_ = 0;
  std::vector<TextItem> items_;
  std::vector<ReplacementSpan> spans_;
  std::optional<std::string> span_text_;
  uint64_t span_depth_ = 0;
  std::vector<TextItem> span_glyphs_;
  TextExclusions exclusions_;
  uint64_t depth_ = 0;
  bool span_tainted_ = false;
  bool mixed_span_ = false;
};

// One item for a run of glyphs that lie on one line, carrying `text`; none
// when the run turns or spreads across more than twice its first glyph's height.
std::optional<TextItem> merge_glyph_run(std::vector<TextItem> glyphs, std::string text);

// The page's text in reading order, or kPageUnreadable, the interpreter's
// message when it stopped the page, kTextCancelled, or kMixedSpan. The
// document is used under its lock; callers may extract pages of separate
// parses on separate threads at once.
std::expected<PageText, std::string> extract_page_text(const interpreter::ParsedDocument& doc, uint64_t page,
                                                       const interpreter::InterpreterSettings& settings,
                                                       const TextExclusions& exclusions);

}  // namespace quillet::text
