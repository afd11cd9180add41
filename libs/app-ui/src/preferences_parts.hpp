#pragma once
// What the sections of the Preferences dialog share: the frame's colours
// and the row, heading and hint helpers.

#include <cstdint>
#include <string>
#include <string_view>

#include "app-ui/app.hpp"
#include "window/context.hpp"

namespace quillet::ui::prefs {

// The roles of the frame's colours the dialog paints with (straight RGBA).
struct Colors {
  uint32_t weak_text = 0;
  uint32_t box_fill = 0;
  uint32_t card_fill = 0;
  uint32_t card_border = 0;
  uint32_t selected_border = 0;
  uint32_t strong_text = 0;
  uint32_t accent = 0;
};
Colors frame_colors();

// Headings are semibold at their size in points.
void heading(window::Context& context, std::string_view text, std::string_view id, float size);
void hint(window::Context& context, const Colors& colors, std::string_view text, std::string_view id);
// The label that starts a row, centred on the row's controls; the caller
// puts the controls on the same line.
void row_label(window::Context& context, std::string_view text, std::string_view id);
// The space before a section.
void section_gap();

// The name a language is shown under: its own name when the fonts can draw
// it, else its English name.
std::string language_name(std::string_view code);
// The code of the interface language in effect.
std::string interface_code(const App& app);

void show_appearance(App& app, window::Context& context, const Colors& colors);
void show_dates(App& app, window::Context& context, const Colors& colors);

}  // namespace quillet::ui::prefs
