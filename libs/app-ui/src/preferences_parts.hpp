#pragma once
// What the sections of the Preferences dialog share: the frame's colours
// and the row, heading and hint helpers.

#include <cstdint>
#include <string>
#include <string_view>

#include "app-ui/app.hpp"
#include "app-ui/language_names.hpp"
#include "app-ui/theme.hpp"
#include "window/context.hpp"

namespace quillet::ui::prefs {

// A colour of the frame as straight RGBA (0xRRGGBBAA), as the widgets take it.
uint32_t rgba(Rgba colour);

// Headings are semibold at their size in points.
void heading(window::Context& context, std::string_view text, std::string_view id, float size);
// A semibold line of text at a size, in a colour (straight RGBA).
void semibold_text(window::Context& context, std::string_view text, std::string_view id, float size, uint32_t colour);
void hint(window::Context& context, const ThemeColors& colors, std::string_view text, std::string_view id);
// The label that starts a row, centred on the row's controls; the caller
// puts the controls on the same line.
void row_label(window::Context& context, std::string_view text, std::string_view id);
// The space before a section.
void section_gap();

// Whether the interface fonts draw a character, for the language names.
GlyphCoverage glyph_coverage();
// The code of the calling thread's interface language.
std::string_view interface_code();

void show_appearance(App& app, window::Context& context, const ThemeColors& colors);
void show_dates(App& app, window::Context& context, const ThemeColors& colors);

}  // namespace quillet::ui::prefs
