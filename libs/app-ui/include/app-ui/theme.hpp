#pragma once
// The window's look: the light and dark palettes, the toolkit visuals built
// from them, the theme in effect, the colours handed to dialogs, and the
// short hover and press animation of the program's own widgets.
//
// Palette colours are premultiplied RGBA, as the tables give them; the
// toolkit blends straight alpha, so every colour handed to it goes through
// `straight` first.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillet::window {
class Context;
}

namespace quillet::ui {

enum class ThemePreference : uint8_t;

// The theme in effect.
enum class EffectiveTheme : uint8_t { Light = 0, Dark = 1 };

// "Light" or "Dark", as the automation channel reports it.
std::string_view theme_name(EffectiveTheme theme);

// One colour, 8 bits per channel, premultiplied alpha.
struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
};

// The same colour with straight alpha, as the toolkit's packed 32-bit colour
// (red in the low byte).
uint32_t straight(Rgba colour);
// The straight-alpha colour as four floats from 0 to 1.
std::array<float, 4> straight_floats(Rgba colour);

// The program's interface colours for one theme. Colours by number:
//  0 title strip / chrome       1 bar and panel fill     2 side panels
//  3 page area                  4 surface (windows)      5 border
//  6 weak separator             7 text                   8 muted text
//  9 faint text                10 control / icon        11 hover fill
// 12 pressed fill              13 accent background     14 accent
// 15 strong accent             16 soft accent           17 field well
// 18 accent fill               19 shadow (black, translucent)
struct Palette {
  static constexpr size_t kColourCount = 20;
  std::array<Rgba, kColourCount> colours{};
  uint8_t corner_radius = 6;
  bool dark = false;

  const Rgba& operator[](size_t index) const { return colours[index]; }
  friend bool operator==(const Palette&, const Palette&) = default;

  // Roles the document view and the dialogs read by name.
  Rgba bar_fill() const { return colours[1]; }
  Rgba surface() const { return colours[4]; }
  Rgba border() const { return colours[5]; }
  Rgba text() const { return colours[7]; }
  Rgba text_muted() const { return colours[8]; }
  Rgba text_faint() const { return colours[9]; }
  Rgba control() const { return colours[10]; }
  Rgba hover_fill() const { return colours[11]; }
  Rgba pressed_fill() const { return colours[12]; }
  Rgba accent() const { return colours[14]; }
  Rgba accent_strong() const { return colours[15]; }
  Rgba accent_soft() const { return colours[16]; }
  Rgba shadow() const { return colours[19]; }
};

const Palette& light_palette();
const Palette& dark_palette();
const Palette& palette_for(EffectiveTheme theme);

// The colours of the theme in effect that the window hands to every dialog.
struct ThemeColors {
  Rgba text;                  // strong text, card titles
  Rgba text_weak;             // hints
  Rgba card_fill;             // theme cards, surfaces
  Rgba card_border;           // unselected card outline, borders
  Rgba card_border_selected;  // the selected card's outline
  Rgba box_fill;              // framed boxes inside a dialog
  Rgba accent;                // "Active" and other accent marks
  Rgba hover_fill;
  Rgba pressed_fill;
  Rgba marker;  // drop markers
  friend constexpr bool operator==(const ThemeColors&, const ThemeColors&) = default;
};

ThemeColors theme_colors(const Palette& palette);

// What `App::logic` derives every frame: Dark for Dark, Light for Light,
// and for System the system's theme, Light when the system tells nothing.
EffectiveTheme resolve_theme(ThemePreference preference, std::optional<EffectiveTheme> system);

// Installs the look for `dark`: stores the palette (and the right-to-left
// mark of the interface language) in the context, and sets the toolkit's
// colours, spacing and rounding on the current toolkit context, when there
// is one. Does not fail.
void apply_visuals(window::Context& context, bool dark);

namespace theme {

// The same, by the theme in effect.
void apply_visuals(window::Context& context, EffectiveTheme theme);

// The palette stored by the last `apply_visuals`, the light one before.
const Palette& palette(const window::Context& context);
ThemeColors colors(const window::Context& context);

// The right-to-left mark stored with the palette.
bool right_to_left(const window::Context& context);
// The mark `apply_visuals` stores; set by whoever switches the interface
// language (false until then).
void set_right_to_left(window::Context& context, bool right_to_left);

// At the end of the interface step: the pointing hand while the pointer is
// over an interactive widget that asked for no cursor of its own.
void finish_frame();

// The desktop's colour scheme: GSettings org.gnome.desktop.interface
// color-scheme, "prefer-dark" gives Dark and "prefer-light" or "default"
// Light; nothing when the schema or key is missing.
std::optional<EffectiveTheme> system_theme();

// Hover and press values of one widget, each from 0 to 1 (eased).
struct Interaction {
  float hover = 0;
  float press = 0;
};
// `hovered` and `pressed` as the toolkit reported them this frame; `now` in
// seconds (the toolkit's clock). With `animate` false both values jump to
// their targets.
Interaction interaction_animation(window::Context& context, uint64_t widget_id, bool hovered, bool pressed,
                                  double now, bool animate = true);

}  // namespace theme

}  // namespace quillet::ui
