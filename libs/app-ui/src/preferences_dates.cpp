// The "Date format" section: the preset box, the pattern field with its live
// preview, the warning for dates Fill & Sign can't write, and the date
// language. The engine validates and keeps both values; the section only
// shows its verdicts.

#include <imgui.h>

#include <algorithm>

#include "app-ui/i18n.hpp"
#include "app-ui/preferences.hpp"
#include "engine/date_locales.hpp"
#include "engine/dates.hpp"
#include "engine/session.hpp"
#include "preferences_parts.hpp"
#include "window/ui.hpp"

namespace quillet::ui {
namespace {

std::string current_format(const App& app) {
  return app.documents.engine().date_format.value_or(std::string(engine::kDefaultDateFormat));
}

}  // namespace

std::string date_preview_language(const App& app) {
  if (const auto& code = app.documents.engine().date_language) return *code;
  return std::string(prefs::interface_code());
}

std::string date_format_choice_label(const App& app, std::string_view pattern) {
  const std::string language = date_preview_language(app);
  const auto date = engine::format_date(app.documents.engine(), pattern, language);
  return date.value_or(std::string()) + "   " + std::string(pattern);
}

DatePreview date_preview(const App& app, std::string_view pattern) {
  const std::string language = date_preview_language(app);
  const auto date = engine::format_date(app.documents.engine(), pattern, language);
  if (!date) return DatePreview{date.error(), true};
  return DatePreview{i18n::substitute(i18n::tr("Today: {date}"), {{"date", *date}}), false};
}

std::optional<std::string> date_warning(const App& app) {
  const std::string language = date_preview_language(app);
  const auto date = engine::format_date(app.documents.engine(), std::nullopt, language);
  if (!date) return std::nullopt;
  const std::string chars = engine::non_winansi_characters(*date);
  if (chars.empty()) return std::nullopt;
  return i18n::substitute(i18n::tr("{chars} can't be written into the PDF yet: Fill & Sign text is Western European "
                                   "only. Pick a numeric format such as dd.mm.yyyy."),
                          {{"chars", chars}});
}

void edit_date_pattern(App& app, std::string text) {
  // A refused text leaves the engine's format as it was; the field keeps it.
  (void)engine::normalize_date_format(app.documents.engine(), text);
  app.date_pattern_typing = std::move(text);
}

void settle_date_pattern(App& app, std::string_view shown) {
  if (app.date_pattern_typing && engine::validate_date_format(shown)) app.date_pattern_typing.reset();
}

bool pick_date_preset(App& app, std::string_view preset) {
  if (!engine::normalize_date_format(app.documents.engine(), preset)) return false;
  app.date_pattern_typing.reset();
  return true;
}

namespace prefs {

void show_dates(App& app, window::Context& context, const ThemeColors& colors) {
  engine::Session& engine = app.documents.engine();
  section_gap();
  heading(context, i18n::tr("Date format"), "prefs:dates", 13);

  // The preset box.
  const std::string format = current_format(app);
  const bool is_preset = std::find(DATE_FORMAT_PRESETS.begin(), DATE_FORMAT_PRESETS.end(), format) !=
                         DATE_FORMAT_PRESETS.end();
  const std::string_view box_label = i18n::tr("Fill & Sign dates");
  row_label(context, box_label, "prefs:date-format-label");
  ImGui::SameLine();
  const std::string box_text = is_preset ? date_format_choice_label(app, format) : std::string(i18n::tr("Custom"));
  if (window::ui::begin_combo(context, box_label, "date-format", box_text, 240)) {
    for (std::string_view preset : DATE_FORMAT_PRESETS) {
      if (window::ui::combo_item(context, date_format_choice_label(app, preset),
                                 "date-format:" + std::string(preset), format == preset)) {
        if (pick_date_preset(app, preset)) window::ui::close_combo();
      }
    }
    window::ui::end_combo();
  }

  // The pattern field and its preview.
  const std::string_view field_label = i18n::tr("Pattern");
  row_label(context, field_label, "prefs:date-pattern-label");
  ImGui::SameLine();
  std::string shown = app.date_pattern_typing.value_or(current_format(app));
  const auto field = window::ui::text_field(context, field_label, "date-pattern", shown, kMaxDatePatternChars, 160);
  if (field.changed) edit_date_pattern(app, shown);
  if (!field.focused) settle_date_pattern(app, shown);
  ImGui::SameLine();
  const DatePreview preview = date_preview(app, shown);
  window::ui::colored_text(context, preview.text, "date-preview", preview.error ? kDateErrorColor : rgba(colors.text_weak),
                           preview.error ? window::Role::Alert : window::Role::Label);

  // The warning about the stored format.
  if (auto warning = date_warning(app)) {
    ImGui::PushTextWrapPos(0);
    window::ui::colored_text(context, *warning, "date-warning", kDateErrorColor, window::Role::Alert);
    ImGui::PopTextWrapPos();
  }

  // The date language.
  const std::string_view language_label = i18n::tr("Date language (dates only)");
  row_label(context, language_label, "prefs:date-language-label");
  ImGui::SameLine();
  const GlyphCoverage coverage = glyph_coverage();
  const i18n::Language* interface_row = i18n::language_by_code(interface_code());
  const std::string same =
      i18n::substitute(i18n::tr("Same as interface ({language})"),
                       {{"language", interface_row ? language_display_name(*interface_row, coverage) : ""}});
  std::string language_text = same;
  for (const engine::DateLocale& locale : engine::DATE_LOCALES) {
    if (engine.date_language && *engine.date_language == locale.code)
      language_text = std::string(date_language_name(locale.code, coverage));
  }
  if (window::ui::begin_combo(context, language_label, "date-language", language_text, 240)) {
    if (window::ui::combo_item(context, same, "date-language:same", !engine.date_language)) {
      if (engine::date_language(engine, std::nullopt)) window::ui::close_combo();
    }
    for (const engine::DateLocale& locale : engine::DATE_LOCALES) {
      const bool selected = engine.date_language && *engine.date_language == locale.code;
      if (window::ui::combo_item(context, date_language_name(locale.code, coverage),
                                 "date-language:" + std::string(locale.code),
                                 selected)) {
        if (engine::date_language(engine, locale.code)) window::ui::close_combo();
      }
    }
    window::ui::end_combo();
  }

  hint(context, colors,
       i18n::tr("Date language does not change application menus. Use Application language at the top of "
                "Preferences."),
       "prefs:date-language-hint");
  hint(context, colors,
       i18n::substitute(i18n::tr("yyyy or yy year \u00b7 m or mm month \u00b7 mmm or mmmm month name \u00b7 d or dd day "
                                 "\u00b7 ddd or dddd weekday. H, h, M, s and t are time letters and can't be used on "
                                 "their own: put {escape} before a letter to show it as is."),
                        {{"escape", "\\"}}),
       "prefs:date-pattern-hint");
}

}  // namespace prefs
}  // namespace quillet::ui
