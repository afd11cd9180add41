// The Preferences dialog's content, top to bottom. Every control edits its
// App field or engine option in place, in the frame of the click; nothing is
// copied when the dialog opens and nothing is restored when it closes.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "app-ui/app.hpp"
#include "app-ui/i18n.hpp"
#include "app-ui/interface_fonts.hpp"
#include "app-ui/language_names.hpp"
#include "app-ui/preferences.hpp"
#include "preferences_parts.hpp"
#include "render/view_utils.hpp"
#include "textutil/utf8.hpp"
#include "window/ui.hpp"

namespace quillet::ui {
namespace {

constexpr float kBaseFontSize = theme::kDefaultFontSize;

// Choice buttons after a row label: at most one shows as selected; clicking
// another stores its value.
template <typename T>
void choice_buttons(window::Context& context, std::string_view id, T& value,
                    std::initializer_list<std::pair<std::string_view, T>> choices) {
  size_t i = 0;
  for (const auto& [text, v] : choices) {
    ImGui::SameLine();
    if (window::ui::choice(context, text, fmt::format("{}:{}", id, i++), value == v) && value != v) value = v;
  }
}

// The reading colours of a preset mode, as the renderer builds them.
std::optional<ReadingParams> preset_colors(std::string_view mode) {
  auto built = render::reading_mode(mode, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  if (!built || !*built) return std::nullopt;
  return ReadingParams{(*built)->text, (*built)->background, (*built)->only_black, (*built)->line_art};
}

struct ReadingMode {
  std::string_view id;
  std::string_view label;
};
constexpr ReadingMode kReadingModes[] = {
    {"off", i18n::tr_noop("Off")},
    {"black-on-white", i18n::tr_noop("Black on white")},
    {"white-on-black", i18n::tr_noop("White on black")},
    {"yellow-on-black", i18n::tr_noop("Yellow on black")},
    {"green-on-black", i18n::tr_noop("Green on black")},
    {"custom", i18n::tr_noop("Custom")},
};

std::string size_box_text(const InterfaceScale& scale, int auto_pct) {
  if (scale.is_auto()) {
    const std::string percent = std::to_string(auto_pct);
    return i18n::substitute(i18n::tr("Auto ({percent}%)"), {{"percent", percent}});
  }
  return std::to_string(fixed_percent(*scale.fixed)) + "%";
}

}  // namespace

int auto_percent(std::optional<float> pixels_per_point) {
  float s = pixels_per_point.value_or(1.0f);
  if (!std::isnormal(s) || s <= 0) s = 1;
  return static_cast<int>(std::clamp(std::round(s * 100.0f), 0.0f, 1000.0f));
}

int fixed_percent(float factor) {
  if (!std::isfinite(factor)) return factor > 0 ? 1000 : 0;
  return static_cast<int>(std::clamp(std::round(factor * 100.0f), 0.0f, 1000.0f));
}

std::string_view reading_colors_mode(const std::optional<ReadingParams>& colors) {
  if (!colors) return "off";
  if (!colors->only_black && colors->line_art) {
    using C = std::array<uint8_t, 3>;
    const C black{0, 0, 0}, white{255, 255, 255}, yellow{255, 255, 0}, green{0, 255, 0};
    if (colors->text == black && colors->background == white) return "black-on-white";
    if (colors->background == black) {
      if (colors->text == white) return "white-on-black";
      if (colors->text == yellow) return "yellow-on-black";
      if (colors->text == green) return "green-on-black";
    }
  }
  return "custom";
}

void pick_reading_colors(App& app, std::string_view mode) {
  if (mode == "off") {
    app.reading_colors.reset();
  } else if (mode == "custom") {
    if (!app.reading_colors) app.reading_colors = ReadingParams{{0, 0, 0}, {255, 255, 255}, false, true};
  } else if (auto built = preset_colors(mode)) {
    app.reading_colors = *built;
  }
  update_reading_colors(app);
}

void update_reading_colors(App& app) {
  for (DocumentTab& tab : app.tabs) {
    if (!app.documents.set_reading_params(tab.id, app.reading_colors)) continue;
    // Drawn again at the same scale: the pictures in hand stay until then.
    for (auto& [page, texture] : tab.page_textures) texture.scale = 0;
    tab.pending_render.reset();
  }
}

namespace prefs {

uint32_t rgba(Rgba colour) {
  const uint32_t s = straight(colour);  // red in the low byte
  return (s & 0xff) << 24 | ((s >> 8) & 0xff) << 16 | ((s >> 16) & 0xff) << 8 | (s >> 24);
}

void heading(window::Context& context, std::string_view text, std::string_view id, float size) {
  if (ImFont* font = theme::font(theme::kSemibold, size)) {
    ImGui::PushFont(font);
    window::ui::text(context, text, id, window::Role::Heading);
    ImGui::PopFont();
    return;
  }
  ImGui::SetWindowFontScale(size / kBaseFontSize);
  window::ui::text(context, text, id, window::Role::Heading);
  ImGui::SetWindowFontScale(1);
}

void semibold_text(window::Context& context, std::string_view text, std::string_view id, float size, uint32_t colour) {
  if (ImFont* font = theme::font(theme::kSemibold, size)) {
    ImGui::PushFont(font);
    window::ui::colored_text(context, text, id, colour);
    ImGui::PopFont();
    return;
  }
  ImGui::SetWindowFontScale(size / kBaseFontSize);
  window::ui::colored_text(context, text, id, colour);
  ImGui::SetWindowFontScale(1);
}

void hint(window::Context& context, const ThemeColors& colors, std::string_view text, std::string_view id) {
  ImGui::PushTextWrapPos(0);
  window::ui::colored_text(context, text, id, rgba(colors.text_weak));
  ImGui::PopTextWrapPos();
}

void row_label(window::Context& context, std::string_view text, std::string_view id) {
  ImGui::AlignTextToFramePadding();
  window::ui::text(context, text, id);
}

void section_gap() { ImGui::Dummy(ImVec2(0, 8 - ImGui::GetStyle().ItemSpacing.y)); }

GlyphCoverage glyph_coverage() {
  return [query = theme::coverage_query()](char32_t c) {
    std::string text;
    textutil::append_utf8(text, c);
    return query(text);
  };
}

std::string_view interface_code() { return i18n::current_language().code; }

}  // namespace prefs

void App::show_preferences(window::Context& context, const ThemeColors& colors) {
  using namespace prefs;
  using i18n::tr;
  using i18n::tr_ctx;
  const GlyphCoverage coverage = glyph_coverage();
  heading(context, tr("Preferences"), "prefs:heading", 18);

  // 2. Interface language: a change redraws the rest of this frame in it.
  const std::string_view language_label = tr("Application language (menus and tools)");
  row_label(context, language_label, "prefs:language-label");
  ImGui::SameLine();
  const std::string before = language;
  const i18n::Language* current = i18n::language_by_code(language);
  const std::string box_text(current ? language_display_name(*current, coverage) : std::string_view(language));
  if (window::ui::begin_combo(context, language_label, "interface-language", box_text)) {
    for (const LanguageChoice& choice : interface_language_choices(coverage)) {
      if (window::ui::combo_item(context, choice.name, fmt::format("interface-language:{}", choice.row->code),
                                 language == choice.row->code)) {
        language = std::string(choice.row->code);
        window::ui::close_combo();
      }
    }
    window::ui::end_combo();
  }
  if (language != before) {
    if (const i18n::Language* row = i18n::language_by_code(language)) i18n::set_current_language(*row);
    context.request_repaint();
  }
  hint(context, colors, tr("Choose Vietnamese, English or Simplified Chinese to translate the menus and tools."),
       "prefs:language-hint");

  // 3. Interface size.
  const std::string_view size_label = tr("Interface size");
  row_label(context, size_label, "prefs:size-label");
  ImGui::SameLine();
  const int auto_pct = auto_percent(context.viewport().native_pixels_per_point);
  if (window::ui::begin_combo(context, size_label, "interface-size", size_box_text(ui_scale, auto_pct))) {
    if (window::ui::combo_item(context, size_box_text(InterfaceScale{}, auto_pct), "interface-size:auto",
                               ui_scale.is_auto())) {
      ui_scale = InterfaceScale{};
      window::ui::close_combo();
    }
    for (int percent : kInterfaceSizes) {
      const bool selected = !ui_scale.is_auto() && fixed_percent(*ui_scale.fixed) == percent;
      if (window::ui::combo_item(context, fmt::format("{}%", percent), fmt::format("interface-size:{}", percent),
                                 selected)) {
        ui_scale = InterfaceScale{static_cast<float>(percent) / 100.0f};
        window::ui::close_combo();
      }
    }
    window::ui::end_combo();
  }
  hint(context, colors,
       tr("Auto follows the system's text size. Pages always render at the display's full resolution."),
       "prefs:size-hint");

  // 4. Tools panel side.
  row_label(context, tr("Tools panel side"), "prefs:tools-side-label");
  choice_buttons(context, "tools-side", side_panels.tools_side,
                 {{tr("Left"), ToolsSide::Left}, {tr("Right"), ToolsSide::Right}});

  // 5. Appearance.
  show_appearance(*this, context, colors);
  window::ui::checkbox(context, tr("Highlight fields"), "prefs:highlight-fields", highlight_fields);

  // 6–12. Documents and view.
  section_gap();
  heading(context, tr("Documents and view"), "prefs:documents", 13);
  row_label(context, tr("Default workspace mode"), "prefs:default-mode-label");
  choice_buttons(context, "default-mode", default_mode,
                 {{tr("All tools"), WorkspaceMode::AllTools},
                  {tr("Read"), WorkspaceMode::Read},
                  {tr("Edit"), WorkspaceMode::Edit},
                  {tr("Convert"), WorkspaceMode::Convert},
                  {tr("E-Sign"), WorkspaceMode::Sign}});
  hint(context, colors,
       tr("Used when opening PDFs. An explicit launch or control mode takes precedence for the session."),
       "prefs:default-mode-hint");

  row_label(context, tr("Default page display"), "prefs:page-display-label");
  choice_buttons(context, "page-display", default_view.two_page,
                 {{tr("Single page"), false}, {tr("Two-page view"), true}});
  ImGui::SameLine();
  window::ui::checkbox(context, tr("Continuous scrolling"), "prefs:continuous", default_view.continuous);
  window::ui::checkbox(context, tr("Show gaps between pages"), "prefs:page-gaps", default_view.page_gaps);
  hint(context, colors, tr("Hide gaps to join page edges. Margins inside the PDF remain unchanged."),
       "prefs:page-gaps-hint");

  row_label(context, tr("Default zoom"), "prefs:zoom-label");
  choice_buttons(context, "default-zoom", default_view.fit,
                 {{tr("Fit to width"), ZoomKind::Width},
                  {tr("Zoom to page level"), ZoomKind::Page},
                  {tr("Custom"), ZoomKind::None}});
  ImGui::SameLine();
  ImGui::SetNextItemWidth(90);
  float percent = std::clamp(default_view.zoom * 100.0f, kMinDefaultZoomPercent, kMaxDefaultZoomPercent);
  if (window::ui::drag_number(context, tr("Default zoom"), "prefs:zoom-percent", percent, 1, kMinDefaultZoomPercent,
                              kMaxDefaultZoomPercent, "%.0f%%")) {
    default_view.fit = ZoomKind::None;
    default_view.zoom = percent / 100.0f;
  }
  hint(context, colors,
       tr("Used when a PDF doesn't ask for a layout or zoom. Continuous scrolling never snaps between pages."),
       "prefs:zoom-hint");
  window::ui::checkbox(context, tr("Always use my default zoom and page layout"), "prefs:always-default-view",
                       always_default_view);

  // The unit names are the same in every language.
  row_label(context, tr("Units"), "prefs:units-label");
  choice_buttons(context, "units", units,
                 {{"mm", PageUnits::Millimetres},
                  {"cm", PageUnits::Centimetres},
                  {"in", PageUnits::Inches},
                  {"pt", PageUnits::Points}});
  hint(context, colors, tr("For page sizes and margins."), "prefs:units-hint");

  window::ui::checkbox(context, tr("Reopen the files that were open when Quillet last closed"),
                       "prefs:reopen-last-session", reopen_last_session);
  window::ui::checkbox(context,
                       tr("Restore the last view (page, zoom and page display) when a document is opened again"),
                       "prefs:restore-last-view", restore_last_view);
  window::ui::checkbox(context, tr("Reload documents when their files change on disk"), "prefs:reload-changed",
                       reload_changed_files);
  window::ui::checkbox(context, tr("Show a notice when a document is secured"), "prefs:secured-notice",
                       show_secured_notice);

  // 13–14.
  row_label(context, tr("Scroll speed (mouse wheel and arrow keys)"), "prefs:scroll-speed-label");
  choice_buttons(context, "scroll-speed", scroll_speed,
                 {{tr_ctx("scroll speed", "Slow"), ScrollSpeed::Slow},
                  {tr_ctx("scroll speed", "Normal"), ScrollSpeed::Normal},
                  {tr_ctx("scroll speed", "Fast"), ScrollSpeed::Fast}});
  row_label(context, tr("Animation effects"), "prefs:animation-label");
  choice_buttons(context, "animation-effects", animation_effects,
                 {{tr_ctx("animation effects", "Use system setting"), AnimationEffects::System},
                  {tr_ctx("animation effects", "On"), AnimationEffects::On},
                  {tr_ctx("animation effects", "Off"), AnimationEffects::Off}});
  // 15. The program draws no title bar of its own yet, so there is no
  // "Use system title bar" choice to offer.

  // 16. Reading colours.
  section_gap();
  heading(context, tr("Reading colours"), "prefs:reading", 13);
  const std::string_view reading_label = tr("Replace document colours");
  row_label(context, reading_label, "prefs:reading-label");
  ImGui::SameLine();
  const std::string_view mode = reading_colors_mode(reading_colors);
  std::string_view mode_label;
  for (const ReadingMode& m : kReadingModes) {
    if (m.id == mode) mode_label = tr(m.label);
  }
  if (window::ui::begin_combo(context, reading_label, "reading-colors", mode_label)) {
    for (const ReadingMode& m : kReadingModes) {
      if (window::ui::combo_item(context, tr(m.label), fmt::format("reading-colors:{}", m.id), m.id == mode)) {
        pick_reading_colors(*this, m.id);
        window::ui::close_combo();
      }
    }
    window::ui::end_combo();
  }
  if (reading_colors) {
    bool changed = false;
    row_label(context, tr("Text"), "prefs:reading-text-label");
    ImGui::SameLine();
    changed |= window::ui::color_button(context, tr("Text"), "prefs:reading-text", reading_colors->text);
    ImGui::SameLine();
    row_label(context, tr("Page background"), "prefs:reading-background-label");
    ImGui::SameLine();
    changed |=
        window::ui::color_button(context, tr("Page background"), "prefs:reading-background", reading_colors->background);
    changed |= window::ui::checkbox(context, tr("Only change the colour of black text or line art"),
                                    "prefs:reading-only-black", reading_colors->only_black);
    changed |= window::ui::checkbox(context, tr("Change the colour of line art as well as text"),
                                    "prefs:reading-line-art", reading_colors->line_art);
    if (changed) update_reading_colors(*this);
  }
  hint(context, colors, tr("Colours are remapped while rendering; the document itself never changes."),
       "prefs:reading-hint");

  // 17. Identity.
  section_gap();
  heading(context, tr("Identity"), "prefs:identity", 13);
  const std::string_view author_label = tr("Name on new comments");
  row_label(context, author_label, "prefs:author-label");
  ImGui::SameLine();
  window::ui::text_field(context, author_label, "prefs:author", author, kMaxAuthorChars, 220);
  window::ui::checkbox(context, tr("Hide hover previews for highlights without comment text"),
                       "prefs:hide-empty-highlight-hover", hide_empty_highlight_hover);

  // 18. Fill & Sign.
  section_gap();
  heading(context, tr("Fill & Sign"), "prefs:fill-sign", 13);
  window::ui::checkbox(context, tr("Flatten Fill & Sign when saving"), "prefs:flatten-fill-sign", flatten_fill_sign);
  hint(context, colors, tr("Text, marks and signatures become part of the page. Other comments stay editable."),
       "prefs:fill-sign-hint");

  // 19. Dates.
  show_dates(*this, context, colors);

  // 20. JavaScript: the heading stays in English in every language.
  section_gap();
  heading(context, "JavaScript", "prefs:javascript", 13);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 box_top = ImGui::GetCursorScreenPos();
  const float box_width = ImGui::GetContentRegionAvail().x;
  constexpr float kBoxMargin = 10;
  draw->ChannelsSplit(2);
  draw->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos(ImVec2(box_top.x + kBoxMargin, box_top.y + kBoxMargin));
  ImGui::BeginGroup();
  ImGui::PushTextWrapPos(box_top.x + box_width - kBoxMargin - ImGui::GetWindowPos().x);
  bool enabled = !documents.scripts_off();
  if (window::ui::checkbox(context, tr("Enable Acrobat JavaScript"), "prefs:javascript-enabled", enabled)) {
    documents.set_scripts_off(!enabled);
  }
  window::ui::colored_text(context,
                           tr("Scripts run in a sandbox without file or network access. A script that asks to open a "
                              "web page needs your permission first. With JavaScript off, Acrobat's standard format, "
                              "validate and calculate functions still work."),
                           "prefs:javascript-hint", rgba(colors.text_weak));
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
  const float box_bottom = ImGui::GetItemRectMax().y + kBoxMargin;
  draw->ChannelsSetCurrent(0);
  draw->AddRectFilled(box_top, ImVec2(box_top.x + box_width, box_bottom), straight(colors.box_fill), 6);
  draw->ChannelsMerge();
  ImGui::SetCursorScreenPos(ImVec2(box_top.x, box_bottom));
  ImGui::Dummy(ImVec2(box_width, 0));
}

}  // namespace quillet::ui
