#include "app-ui/language_names.hpp"

#include "textutil/utf8.hpp"

namespace quillet::ui {

bool fonts_can_show(const GlyphCoverage& coverage, std::string_view text) {
  bool shown = true;
  textutil::for_each_code_point(text, [&](char32_t c, bool) {
    if (!shown || c < 0x80) return;
    shown = coverage && coverage(c);
  });
  return shown;
}

std::string_view language_display_name(const i18n::Language& row, const GlyphCoverage& coverage) {
  return fonts_can_show(coverage, row.native_name) ? row.native_name : row.english_name();
}

std::vector<LanguageChoice> interface_language_choices(const GlyphCoverage& coverage) {
  std::vector<LanguageChoice> choices;
  for (std::string_view code : {"vi", "en", "zh-hans"}) {
    if (const i18n::Language* row = i18n::language_by_code(code))
      choices.push_back({row, language_display_name(*row, coverage)});
  }
  return choices;
}

std::string_view date_language_name(std::string_view locale_code, const GlyphCoverage& coverage) {
  if (const i18n::Language* row = i18n::language_by_code(locale_code)) return language_display_name(*row, coverage);
  return locale_code;
}

}  // namespace quillet::ui
