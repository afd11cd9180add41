// The document tab record: its creation, reloading the page list after the
// document changed, marking the pictures stale, and the navigation and view
// changes a new tab's first view makes. Only the interface thread touches a
// tab.

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "app-ui/app.hpp"

namespace quillet::ui {

DocumentTab DocumentTab::create(uint64_t id, std::vector<float> heights, const ViewDefaults& defaults) {
  DocumentTab tab;
  tab.id = id;
  tab.page_count = heights.size();
  tab.page_heights = std::move(heights);
  tab.current_page = 0;
  tab.page_number_text = "1";
  tab.zoom = std::clamp(defaults.zoom, kMinZoom, kMaxZoom);
  tab.fit = defaults.zoom_kind;
  tab.layout = defaults.layout;
  tab.continuous = defaults.continuous;
  tab.page_gaps = defaults.page_gaps;
  tab.highlight_fields = defaults.highlight_fields;
  return tab;
}

void DocumentTab::reload_pages(std::vector<float> heights) {
  invalidate_pages();
  pages_reloaded = true;
  page_count = heights.size();
  page_heights = std::move(heights);
  const uint64_t last = page_count > 0 ? page_count - 1 : 0;
  current_page = std::min(current_page, last);
  std::erase_if(selected_pages, [&](uint64_t page) { return page > last; });
  if (selection_anchor && *selection_anchor > last) selection_anchor.reset();
  scroll_request.reset();
  zoom_anchor.reset();
}

void DocumentTab::invalidate_pages() {
  // Stale pictures stay on screen until their replacements arrive.
  for (auto& [page, texture] : page_textures) texture.scale = -1;
  page_errors.clear();
  pending_render.reset();
}

void DocumentTab::go_to_page(uint64_t page) {
  if (page_count == 0) return;
  page = std::min(page, page_count - 1);
  if (page != current_page) {
    page_history.push_back(current_page);
    if (page_history.size() > kMaxBackHistory) page_history.erase(page_history.begin());
    forward_history.clear();
  }
  current_page = page;
  page_number_text = fmt::format("{}", page + 1);
  page_input_refresh = true;
  scroll_request = ScrollRequest{page, 0};
}

void DocumentTab::go_to_destination(uint64_t page, const DestinationView& view) {
  go_to_page(page);
  switch (view.kind) {
    case DestinationView::Kind::Xyz:
      if (view.zoom && std::isfinite(*view.zoom) && *view.zoom > 0) set_zoom(*view.zoom);
      break;
    case DestinationView::Kind::Fit:
      fit = ZoomKind::Page;
      break;
    case DestinationView::Kind::FitH:
      fit = ZoomKind::Width;
      break;
    case DestinationView::Kind::FitV:
      fit = ZoomKind::Height;
      break;
    case DestinationView::Kind::PageOnly:
    case DestinationView::Kind::FitR:
      break;
  }
}

void DocumentTab::set_zoom(float value) {
  if (!std::isfinite(value)) return;
  zoom = std::clamp(value, kMinZoom, kMaxZoom);
  fit = ZoomKind::None;
}

void DocumentTab::set_zoom_at(float value, std::pair<float, float> at) {
  set_zoom(value);
  // The view keeps the point under `at` still once it lays the pages out.
  zoom_anchor = ZoomAnchor{current_page, {0.5f, 0.5f}, at};
}

void DocumentTab::set_layout(ViewLayout value, bool continuous_scrolling) {
  layout = value;
  continuous = continuous_scrolling;
  retarget();
}

void DocumentTab::retarget() {
  if (page_count == 0) return;
  scroll_request = ScrollRequest{std::min(current_page, page_count - 1), 0};
}

}  // namespace quillet::ui
