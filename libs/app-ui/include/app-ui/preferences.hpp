#pragma once
// The Preferences dialog: the dialogs hub's modal frame around it, its
// sections (appearance with the theme cards, dates, …) and the commands that
// open it and switch the theme. The dialog keeps no state of its own: every
// control edits a field of the App or an option of the engine in the frame
// of the click, and the settings file gets the values with the next save.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app-ui/settings_records.hpp"
#include "window/context.hpp"

namespace quillet::ui {

class App;

// The name the open dialog carries while Preferences shows.
inline constexpr std::string_view kPreferencesDialog = "Preferences";

// ---- the modal frame
// The scroll area's height is the content area's less this, but at least
// kMinPreferencesViewport.
inline constexpr float kPreferencesChrome = 172;
inline constexpr float kMinPreferencesViewport = 60;
// The viewport height of the scroll area for a content area of this height.
float preferences_viewport(float content_height);
// Lays out the open dialog, if any, as a modal window over the workspace.
void show_dialogs(App& app, window::Context& context);

// ---- commands
// Runs app.preferences and the view.theme commands; false for any other id.
bool run_preferences_command(App& app, std::string_view id);

// ---- interface size
// The display's scale as a percentage: round(s × 100) clamped to 0..1000,
// s being 1 when unknown or not a positive normal number.
int auto_percent(std::optional<float> pixels_per_point);
// A fixed factor as the box shows it: round(factor × 100) clamped to 0..1000.
int fixed_percent(float factor);
// The fixed percentages of the size box.
inline constexpr std::array<int, 12> kInterfaceSizes = {75, 80, 85, 90, 95, 100, 125, 150, 175, 200, 250, 300};

// ---- view defaults and identity
inline constexpr float kMinDefaultZoomPercent = 8;
inline constexpr float kMaxDefaultZoomPercent = 6400;
inline constexpr size_t kMaxAuthorChars = 200;

// ---- reading colours
// The mode the reading-colours box shows: "off", one of the four presets,
// or "custom".
std::string_view reading_colors_mode(const std::optional<ReadingParams>& colors);
// Picks a mode of the box, then brings every open document up to date.
void pick_reading_colors(App& app, std::string_view mode);
// Hands the reading colours to every open document; those that changed are
// drawn again.
void update_reading_colors(App& app);

// ---- date format
inline constexpr size_t kMaxDatePatternChars = 64;
inline constexpr std::array<std::string_view, 14> DATE_FORMAT_PRESETS = {
    "m/d/yyyy",    "mm/dd/yyyy", "d/m/yyyy",    "dd/mm/yyyy",    "dd.mm.yyyy",   "yyyy-mm-dd",  "yyyy.mm.dd.",
    "yyyy/mm/dd",  "yyyy/m/d",   "d mmm yyyy",  "d mmmm yyyy",   "mmm d, yyyy",  "mmmm d, yyyy", "dddd, mmmm d, yyyy"};
// The red of refused patterns and of the warning.
inline constexpr uint32_t kDateErrorColor = 0xd13b3bff;
// L: the engine's date language, else the current interface language's code.
std::string date_preview_language(const App& app);
// Today in the pattern with L, three spaces, then the pattern (the date part
// empty when the pattern is refused).
std::string date_format_choice_label(const App& app, std::string_view pattern);
// What the preview beside the "Pattern" field shows for a text: "Today: …"
// when the engine accepts it, else the engine's message (shown in red).
struct DatePreview {
  std::string text;
  bool error = false;
};
DatePreview date_preview(const App& app, std::string_view pattern);
// The warning under the field, for the stored format: none, or the red
// message naming the characters Fill & Sign can't write.
std::optional<std::string> date_warning(const App& app);
// One edit of the "Pattern" field: the engine takes the text when it is
// valid, and the text becomes the pattern being typed.
void edit_date_pattern(App& app, std::string text);
// A frame in which the field lacks the keyboard: a valid pattern being typed
// is dropped, so the field shows the stored format again.
void settle_date_pattern(App& app, std::string_view shown);
// Picks a preset; true when the engine took it (the pattern being typed is
// then dropped).
bool pick_date_preset(App& app, std::string_view preset);

// ---- the theme cards
// The fixed colours of a card's miniature (straight RGBA), whatever theme is
// in effect.
struct PreviewColors {
  uint32_t window, strip, caption, button, accent, control, thumbnail, current, heading, lines, page_area, shadow, page,
      page_heading, page_text;
};
const PreviewColors& preview_colors(bool dark);
inline constexpr float kPreviewHeight = 118;
// Paints the miniature with its top-left corner at (x0, y0) and width w into
// the current window.
void paint_theme_miniature(float x0, float y0, float w, bool dark);

}  // namespace quillet::ui
