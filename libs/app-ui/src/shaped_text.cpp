// The shaped text path (placeholder bodies).

#include "app-ui/shaped_text.hpp"

namespace quillet::ui::text {
bool needs_shaping(std::string_view) { return false; }
std::optional<ShapedLine> shape_line(const theme::FontDefinitions&, std::string_view, std::string_view, float) {
  return std::nullopt;
}
float text_width(window::Context&, std::string_view, std::string_view, float) { return 0; }
void draw_text(window::Context&, ImDrawList*, float, float, uint32_t, std::string_view, std::string_view, float) {}
void reset_text_caches() {}
}  // namespace quillet::ui::text
