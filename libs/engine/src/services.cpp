#include "engine/services.hpp"

#include <cmath>

#include "cos/text.hpp"
#include "cos/writer.hpp"
#include "render/renderer.hpp"
#include "session_internal.hpp"
#include "session_state.hpp"

namespace quillet::engine {

// ---- rendering apart from the session ---------------------------------------------

std::unique_ptr<render::Renderer> start_renderer(const cos::SharedBytes& file, const render::RenderOptions& options) {
  // One worker is enough for a preview and leaves the processors to the
  // session's own renderer.
  return std::make_unique<render::Renderer>(file, 1, options, false);
}

std::unique_ptr<render::Renderer> RenderSnapshot::start_renderer() const {
  return engine::start_renderer(file, options);
}

RenderSnapshot DocumentSession::render_snapshot() const {
  RenderSnapshot snapshot;
  snapshot.page_sizes.reserve(state_->report.pages.size());
  for (const PageGeometry& page : state_->report.pages) snapshot.page_sizes.emplace_back(page.width, page.height);
  snapshot.options = state_->render_options;
  snapshot.file = state_->render_bytes;
  snapshot.page_count = snapshot.page_sizes.size();
  return snapshot;
}

std::expected<Point, std::string> DocumentSession::view_delta_to_page(uint64_t page, Point move) const {
  const std::vector<PageGeometry>& geometry = pages();
  if (page >= geometry.size()) return std::unexpected(std::string("the page no longer exists"));
  const PageGeometry& g = geometry[page];
  // A page drawn with no size still gives a move: a large one, not a division by zero.
  const double u = move.x / std::max(static_cast<double>(g.width), 0.001);
  const double v = move.y / std::max(static_cast<double>(g.height), 0.001);
  double a = u, b = v;
  switch (g.rotation) {
    case 90:
      a = v, b = -u;
      break;
    case 180:
      a = -u, b = -v;
      break;
    case 270:
      a = -v, b = u;
      break;
    default:
      break;
  }
  const auto [x0, y0, x1, y1] = g.box;
  // The view's vertical axis points down, the page's up.
  const Point out{a * (static_cast<double>(x1) - x0), -b * (static_cast<double>(y1) - y0)};
  if (!std::isfinite(out.x) || !std::isfinite(out.y)) {
    return std::unexpected(std::string("the move must be finite and non-zero"));
  }
  return out;
}

// ---- choosing pages -----------------------------------------------------------------

namespace {

bool parity_matches(uint64_t index, PageParity parity) {
  switch (parity) {
    case PageParity::All:
      return true;
    case PageParity::Even:
      return index % 2 == 1;  // 1-based numbers 2, 4, ...
    case PageParity::Odd:
      return index % 2 == 0;
  }
  return true;
}

bool orientation_matches(const PageGeometry& page, PageOrientation orientation) {
  const float sx = page.width, sy = page.height;
  switch (orientation) {
    case PageOrientation::Any:
      return true;
    case PageOrientation::Landscape:
      return sx > sy;  // false for a NaN size
    case PageOrientation::Portrait:
      return sx <= sy;
  }
  return true;
}

}  // namespace

std::vector<uint64_t> filter_pages(std::span<const PageGeometry> pages, std::span<const uint64_t> indices,
                                   PageParity parity, PageOrientation orientation) {
  std::vector<uint64_t> kept;
  for (uint64_t index : indices) {
    if (index >= pages.size()) continue;
    if (!parity_matches(index, parity) || !orientation_matches(pages[index], orientation)) continue;
    kept.push_back(index);
  }
  return kept;
}

// ---- shortcut texts ----------------------------------------------------------------

std::string shortcut_text(const Shortcut& shortcut, bool symbols) {
  std::string out;
  if (symbols) {
    if (shortcut.ctrl) out += "\u2303";
    if (shortcut.shift) out += "\u21E7";
    if (shortcut.command) out += "\u2318";
    out += shortcut.key;
    return out;
  }
  if (shortcut.command || shortcut.ctrl) out += "Ctrl+";
  if (shortcut.shift) out += "Shift+";
  out += shortcut.key;
  return out;
}

// ---- writing and wording -------------------------------------------------------------

std::expected<cos::SharedBytes, std::string> save_to_shared_bytes(const cos::Document& document) {
  cos::Result<cos::Bytes> bytes = document.save(detail::internal_save_options(std::nullopt));
  if (!bytes) return std::unexpected(bytes.error().message());
  return std::make_shared<const cos::Bytes>(std::move(*bytes));
}

std::string document_error_text(cos::Error error) { return error.message(); }

// ---- reading Info and object numbers --------------------------------------------------

std::vector<std::pair<std::string, std::string>> info_text_entries(const cos::Document& document,
                                                                   const cos::Dictionary& info) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [key, value] : info) {
    const cos::ObjectRef resolved = document.resolve(value);
    const cos::String* text = resolved ? resolved->as_string() : nullptr;
    if (!text) continue;
    out.emplace_back(cos::lossy_utf8(key), cos::decode_text_string(text->bytes));
  }
  return out;
}

std::vector<cos::ObjectId> object_ids_of(const cos::Document& document, std::span<const uint32_t> numbers) {
  std::vector<cos::ObjectId> ids;
  ids.reserve(numbers.size());
  for (uint32_t num : numbers) ids.push_back(cos::ObjectId{num, document.generation(num)});
  return ids;
}

}  // namespace quillet::engine
