#pragma once
// The date languages: the names dates are written with, one record per
// language, in the fixed order the settings and the preferences list them.
// The table is built in (part typed, part generated from ICU's calendar
// names by scripts/gen_date_locales.cpp) and never changes at run time.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace quillet::engine {

inline constexpr size_t kDateLocaleCount = 35;

struct DateLocale {
  // The code the settings store, written as here ("zh-hans", "pt-br").
  std::string_view code;
  // The language's own name.
  std::string_view name;
  std::array<std::string_view, 12> months;  // January first
  std::array<std::string_view, 12> short_months;
  std::array<std::string_view, 7> weekdays;  // Sunday first
  std::array<std::string_view, 7> short_weekdays;
  // The forms used after a day number ("5 марта"), for the languages whose
  // month names change there.
  std::optional<std::array<std::string_view, 12>> genitive_months;
};

// The date formatter's name for the same record.
using DateLanguage = DateLocale;

// English first; the order is the one the settings list.
extern const std::array<DateLocale, kDateLocaleCount> DATE_LOCALES;

}  // namespace quillet::engine
