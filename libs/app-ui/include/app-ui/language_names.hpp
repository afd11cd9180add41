#pragma once
// Names of languages where the interface offers a choice of one: each in its
// own script when the interface fonts can draw it, else in English, so no
// entry shows as empty boxes. Nothing is cached: the fonts may change between
// frames.

#include <functional>
#include <string_view>
#include <vector>

#include "app-ui/i18n.hpp"

namespace quillet::ui {

// Whether the interface's proportional family (with its fallbacks) has a glyph
// for a character. The fonts module answers it; it exists after the first frame.
using GlyphCoverage = std::function<bool(char32_t)>;

// True when every character of the text has a glyph; ASCII is taken as present
// without asking, and an empty text is accepted.
bool fonts_can_show(const GlyphCoverage& coverage, std::string_view text);

// The row's native name when the fonts can show it, else its English name.
std::string_view language_display_name(const i18n::Language& row, const GlyphCoverage& coverage);

struct LanguageChoice {
  const i18n::Language* row;
  std::string_view name;
};
// The choices of the interface-language box: Vietnamese, English, Simplified
// Chinese, in that order.
std::vector<LanguageChoice> interface_language_choices(const GlyphCoverage& coverage);

// The name of a date locale, by its code: named like the interface language of
// the same code; an unknown code is returned as is.
std::string_view date_language_name(std::string_view locale_code, const GlyphCoverage& coverage);

}  // namespace quillet::ui
