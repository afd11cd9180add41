#pragma once
// The page interpreter layer: MuPDF parses the document bytes and interprets
// pages through its device interface; everything around it (which annotations
// are drawn, optional-content layers, fonts the document does not embed,
// warnings, cancellation, limits) is ours.
//
// Rules for code that builds on this layer:
// - MuPDF reports errors by longjmp. Every MuPDF call sits in fz_try/fz_catch
//   inside a function that owns no C++ object with a destructor; all of that
//   stays in this library's sources, and no header here names a MuPDF type.
// - Listener callbacks run inside MuPDF's frames: an exception they throw is
//   caught and dropped there.
// - Each thread uses its own MuPDF context; a parsed document serves one
//   thread at a time (the run functions lock it).
//
// Coordinates: "display space" is the page as shown: origin at the top-left
// corner of the visible page box, x to the right, y downwards, the page
// rotation applied, PDF units times the page's UserUnit.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::interpreter {

using SharedBytes = std::shared_ptr<const std::string>;

class FontResolver;
class CancelFlag;

// An affine matrix (a b c d e f), as PDF and MuPDF write it: a point (x, y)
// maps to (a x + c y + e, b x + d y + f).
struct Matrix {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};
// m1 then m2.
Matrix concat(const Matrix& m1, const Matrix& m2);

// Receives interpreter warning values: 2 for a minor problem the interpreter
// worked around, 3 for content it could not interpret (see collect_warning).
using WarningSink = std::function<void(uint8_t)>;

// What one interpretation runs with. Copies share the resolver and the flags.
struct InterpreterSettings {
  std::shared_ptr<const FontResolver> font_resolver;           // null: the interpreter's own fonts
  WarningSink warning_sink;                                    // empty: warnings are dropped
  std::shared_ptr<CancelFlag> cancel;                          // null: the run cannot be cancelled
  std::shared_ptr<const std::vector<uint32_t>> hidden_layers;  // optional-content group object numbers
  uint8_t links_and_widgets_only = 0;  // non-zero: of the annotations only Link and Widget are drawn
  bool annotations = true;             // annotation appearances at all
  uint8_t image_flag = 0;              // carried for image jobs; MuPDF has no counterpart to change
  // Glyph runs (run_page) go to this thread's own copy of the document, as
  // rasters always do, instead of the shared parse: for passes over many
  // pages on several threads, which would otherwise take turns on the
  // shared parse's lock. The copy costs one parse per thread.
  bool thread_copy = false;
};

// One parse of a document. Shared between threads; the run functions below
// take its lock, so it serves one thread at a time.
class ParsedDocument {
 public:
  struct Impl;
  explicit ParsedDocument(std::unique_ptr<Impl> impl);
  ~ParsedDocument();
  ParsedDocument(const ParsedDocument&) = delete;
  ParsedDocument& operator=(const ParsedDocument&) = delete;

  uint64_t page_count() const noexcept;
  // Object numbers of the optional-content groups, in MuPDF's layer order.
  const std::vector<uint32_t>& layer_numbers() const noexcept;
  Impl& impl() const noexcept { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Parses the bytes (kept alive by the parse) and authenticates with the
// password when the file is encrypted (an empty password is tried for files
// that need none or have an empty user password). Null when the file cannot
// be parsed or the password does not open it; MuPDF errors are caught.
std::shared_ptr<ParsedDocument> open_parsed_document(SharedBytes bytes, std::string_view password);

// The boxes of one page as the page dictionary gives them (inherited entries
// included): media and crop box (x0, y0, x1, y1, normalised), UserUnit and
// rotation in quarter turns (0..3).
struct PageBoxes {
  double media[4] = {0, 0, 0, 0};
  double crop[4] = {0, 0, 0, 0};
  float user_unit = 1;
  uint8_t rotation = 0;
};
// None when the page does not exist or its object cannot be read.
std::optional<PageBoxes> page_boxes(const ParsedDocument& doc, uint64_t page);

// The displayed page size (W x H) of the boxes: the crop box clipped to the
// media box, A4 (595.2756 x 841.8898) when a side is at most 2^-12, each side
// raised to at least 1/UserUnit, times UserUnit, swapped for 90 and 270
// degrees. May be non-finite or tiny for hostile boxes; callers check.
struct PageSize {
  float width = 0;
  float height = 0;
};
PageSize display_size(const PageBoxes& boxes);
// The transform from PDF user space to display space for these boxes.
Matrix display_transform(const PageBoxes& boxes);

// Facts of one marked-content sequence (BMC or BDC), for callers that need
// tags, MCIDs or replacement texts (the MuPDF device only sees layers).
struct MarkedContent {
  std::string_view tag;
  std::optional<int32_t> mcid;                     // the MCID integer of the properties
  std::optional<std::string_view> actual_text;     // raw bytes of ActualText
  std::optional<uint32_t> optional_content_group;  // object number of the OCG or OCMD of "/OC /Name BDC"
};
class MarkedContentListener {
 public:
  virtual ~MarkedContentListener() = default;
  virtual void begin_marked_content(const MarkedContent& facts) = 0;
  virtual void end_marked_content() = 0;
};

enum class DrawMode : uint8_t { Fill, Stroke, Clip, Invisible };

// An affine matrix of six doubles (a b c d e f).
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// One glyph as the interpreter draws it. A glyph painted by a fill or stroke
// is not reported again when it is later drawn as a clip (text rendering
// modes 4 to 6 deliver both).
struct DrawnGlyph {
  std::optional<std::string_view> text;  // none: the glyph has no Unicode
  Affine transform;                      // text space to display space
  Affine glyph_transform;                // glyph space (1000 units per em) to text space
  double advance = 500;                  // glyph units
  bool vertical = false;                 // composite font in vertical writing mode
  bool type3 = false;
  DrawMode mode = DrawMode::Fill;
};

// What a run reports to its caller: the glyphs drawn and the marked content
// around them, in drawing order.
class PageListener : public MarkedContentListener {
 public:
  virtual void draw_glyph(const DrawnGlyph& glyph) = 0;
};

// How a run ended. `errors` counts content the interpreter could not
// interpret; `incomplete` marks data it could not get.
struct RunReport {
  bool aborted = false;
  int errors = 0;
  bool incomplete = false;
  // The page's display size the run used (display_size of its boxes).
  float width = 0;
  float height = 0;
};

// Runs page `page` and reports its glyphs and marked content to `listener`:
// its content streams, then the appearance streams of its annotations in
// Annots order by our selection rules (Hidden, NoView, Popup, Invisible with
// a non-standard type and, with the links-and-widgets switch, non-link
// annotations left out; only existing /N appearances, never synthesized
// ones). Positions reach the listener in display space followed by `ctm`;
// marked content of the page contents and of the appearance streams comes in
// order with the glyphs. Hidden layers are applied; warnings go to the
// settings' sink (value 2 per interpreter warning, 3 once when the page had
// errors); cancellation through the settings' flag. The error is MuPDF's
// message when it failed (a page that cannot be loaded, memory).
std::expected<RunReport, std::string> run_page(const ParsedDocument& doc, uint64_t page, PageListener& listener,
                                               const Matrix& ctm, const InterpreterSettings& settings);

// A raster of one page or of a part of it.
struct RasterParams {
  float scale = 1;     // device pixels per display-space unit
  uint32_t width = 0;  // pixel size of the output
  uint32_t height = 0;
  int64_t origin_x = 0;  // display pixel that lands on the output's (0, 0)
  int64_t origin_y = 0;
  float background[4] = {1, 1, 1, 1};  // r, g, b, alpha in 0..1
  uint64_t reading = 2;                // packed ReadingParams; 2 in the low byte: no reading colours
};

// Renders into `out` (width x height values, row-major from the top, each
// holding the bytes r, g, b, a in memory order, colour premultiplied by
// alpha). Each calling thread renders in an interpreter context of its own
// on its own copy of the document (opened from the same bytes on its first
// render, kept while the document lives), so several threads render at once
// without waiting on each other; only when such a copy cannot be made does
// the thread use the shared parse under the document's lock. An opaque
// background renders exactly as MuPDF's own tools draw a page; a part of a
// page decodes its images whole (up to 16 million decoded pixels each), so
// tiles match the whole page.
std::expected<RunReport, std::string> render_page(const ParsedDocument& doc, uint64_t page, const RasterParams& params,
                                                  const InterpreterSettings& settings, uint32_t* out);

}  // namespace quillet::interpreter
