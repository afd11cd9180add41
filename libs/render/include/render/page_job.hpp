#pragma once
// One render job on a parsed document: a page image, a tile or the page's
// text, within fixed limits and with every crash caught.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/interpreter.hpp"
#include "render/request.hpp"

namespace quillet::interpreter {
class WarningList;
}

namespace quillet::render {

inline constexpr float kTileMinScale = 0.01f;
inline constexpr float kTileMaxScale = 400.0f;
inline constexpr uint32_t kMaxTileSide = 4096;
inline constexpr uint32_t kMaxPageSide = 8192;
inline constexpr uint64_t kMaxPagePixels = 64'000'000;
inline constexpr float kMinPageBoxSide = 0.5f;

// The interpreter's parse of the bytes with the password (absent: empty);
// null when the bytes do not parse or a crash happened while parsing.
std::shared_ptr<interpreter::ParsedDocument> parse_shared_pdf(interpreter::SharedBytes bytes,
                                                              const crypt::SecretBytes* password);

// Settings with our font resolver, the hidden layers and the switch byte
// (non-zero: only Link and Widget annotations are drawn or read).
interpreter::InterpreterSettings interpreter_settings(std::shared_ptr<const std::vector<uint32_t>> hidden_layers,
                                                      uint8_t switch_byte);
// A copy whose warning sink collects into `list`.
interpreter::InterpreterSettings with_warning_sink(const interpreter::InterpreterSettings& settings,
                                                   std::shared_ptr<interpreter::WarningList> list);

// What a job produced.
struct JobOutcome {
  PixelBuffer pixels;
  uint32_t width = 0;
  uint32_t height = 0;
  std::shared_ptr<const text::PageText> text;
  std::optional<std::string> error;
  bool crashed = false;  // the error is a caught crash
};

// An error the interpreter reported while drawing page `page` (zero-based) or
// reading its text: the page exists and may draw another time, so this is
// neither a crash nor a missing page.
std::string drawing_error(RenderKind kind, uint64_t page, std::string_view why);

// Runs one request on the calling thread. Failures are outcomes:
// "page {} does not exist", "page {} has an empty or invalid page box ({}×{} pt)",
// "requested page {} raster scale {} exceeds renderer limits (maximum scale {})",
// "page {} raster size {}x{} exceeds renderer pixel limit", the drawing errors
// above, and as crashes (a fault caught on the way, after which the parse is
// not trusted) "renderer crashed on page {}: {}" / "text extraction crashed on page {}: {}".
JobOutcome run_page_job(const interpreter::ParsedDocument& doc, const interpreter::InterpreterSettings& settings,
                        const RenderOptions& options, const RenderRequest& request);
inline JobOutcome extract_page_text_guarded(const interpreter::ParsedDocument& doc,
                                            const interpreter::InterpreterSettings& settings,
                                            const RenderOptions& options, const RenderRequest& request) {
  return run_page_job(doc, settings, options, request);
}

// The result of a job that started at `start`.
RenderResult result_from_outcome(const RenderRequest& request, std::chrono::steady_clock::time_point start,
                                 JobOutcome&& outcome, std::vector<uint8_t> warnings);

// The pixel size and scale a whole-page render uses (exposed for tests and
// callers that lay pages out): or an error text.
struct PagePlan {
  float scale = 1;
  uint32_t width = 0;
  uint32_t height = 0;
};
std::optional<std::string> plan_whole_page(float page_width, float page_height, float requested, bool strict,
                                           uint64_t page, PagePlan& plan);

}  // namespace quillet::render
