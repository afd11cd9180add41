// The document tab record: creation, reloading the page list, and the view
// changes a new tab's first view makes.

#include "app-ui/app.hpp"

namespace quillet::ui {

DocumentTab DocumentTab::create(uint64_t id, std::vector<float> heights, const ViewDefaults& defaults) {
  DocumentTab tab;
  tab.id = id;
  tab.page_count = heights.size();
  tab.page_heights = std::move(heights);
  tab.zoom = defaults.zoom;
  tab.fit = defaults.zoom_kind;
  tab.layout = defaults.layout;
  tab.continuous = defaults.continuous;
  tab.page_gaps = defaults.page_gaps;
  tab.highlight_fields = defaults.highlight_fields;
  return tab;
}
void DocumentTab::reload_pages(std::vector<float>) {}
void DocumentTab::invalidate_pages() {}
void DocumentTab::go_to_page(uint64_t) {}
void DocumentTab::go_to_destination(uint64_t, const DestinationView&) {}
void DocumentTab::set_zoom(float) {}
void DocumentTab::set_zoom_at(float, std::pair<float, float>) {}
void DocumentTab::set_layout(ViewLayout, bool) {}
void DocumentTab::retarget() {}

}  // namespace quillet::ui
