// Interface faces, families and the toolkit atlas (placeholder bodies).

#include "app-ui/interface_fonts.hpp"

#include <imgui.h>

namespace quillet::ui::theme {

const std::vector<std::string>& FontDefinitions::family(std::string_view name) const {
  static const std::vector<std::string> none;
  auto it = families.find(name);
  return it == families.end() ? none : it->second;
}
FontDefinitions font_definitions() { return {}; }
void add_embedded_font(FontDefinitions&, std::string_view, std::string_view) {}
std::optional<FontFace> load_font_file(const std::filesystem::path&, std::string_view) { return std::nullopt; }
FontDefinitions install_fonts(FallbackVariant) { return {}; }
std::optional<std::string> check_face(const FontFace&) { return std::nullopt; }
bool family_covers(const FontDefinitions&, std::string_view, char32_t) { return false; }

InterfaceFonts::InterfaceFonts(ImFontAtlas* atlas) : atlas_(atlas) {}
InterfaceFonts::~InterfaceFonts() = default;
void InterfaceFonts::install(FontDefinitions definitions, FallbackVariant variant) {
  definitions_ = std::move(definitions);
  variant_ = variant;
}
void InterfaceFonts::set_catalog_text(std::string_view) {}
ImFont* InterfaceFonts::font(std::string_view, float) { return nullptr; }
void InterfaceFonts::note_text(std::string_view, std::string_view) {}
bool InterfaceFonts::rebuild_if_due(std::chrono::steady_clock::time_point) { return false; }
bool InterfaceFonts::rebuild() { return false; }
bool InterfaceFonts::rebuild_pending() const { return false; }
bool InterfaceFonts::can_draw(std::string_view) const { return true; }

InterfaceFonts& interface_fonts() {
  static InterfaceFonts fonts(nullptr);
  return fonts;
}
bool prepare_fonts(window::Context&, std::string_view) { return false; }
ImFont* font(std::string_view, float) { return nullptr; }
std::function<bool(std::string_view)> coverage_query() {
  return [](std::string_view text) { return interface_fonts().can_draw(text); };
}

}  // namespace quillet::ui::theme
