#pragma once
// Interface texts: English in the code, translated at display time. This
// build carries no catalogs yet, so every text shows in English; the table of
// interface languages already decides which codes a setting accepts.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace quillet::ui::i18n {

// The 35 interface language codes in table order; row 0 (English) is the
// fallback.
std::span<const std::string_view> language_codes();
// The table's spelling of a code compared without regard to ASCII case.
std::optional<std::string_view> find_language(std::string_view code);
// "auto" followed by every code, joined by ", ".
std::string language_list();

// The translation of an English interface text (the text itself here).
std::string tr(std::string_view english);

// Fills each {name} placeholder; unknown placeholders and unmatched braces
// stay as they are.
std::string substitute(std::string_view text,
                       std::initializer_list<std::pair<std::string_view, std::string_view>> values);

enum class MeasurementSystem : uint8_t { Metric, Us };
// From LC_ALL, LC_MEASUREMENT, LANG (the first that is set), once per process.
MeasurementSystem measurement_system();

}  // namespace quillet::ui::i18n
