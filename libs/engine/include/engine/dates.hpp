#pragma once
// Dates the program writes for the user: the date that Fill & Sign puts into
// a form, the preview of the preferences, the by-line of a comment. Two
// engine-wide settings of Session choose how they look: a date format (a
// pattern such as "dd.mm.yyyy") and a date language (a code of DATE_LOCALES).
//
// Patterns: runs of d, m and y are date codes (d 5, dd 05, ddd Tue,
// dddd Tuesday; m 3, mm 03, mmm Mar, mmmm March; yy 24, yyyy 2024). A
// backslash shows the next character as is. H, h, M, s and t are kept for
// times and must be escaped. Everything else is copied.
//
// Errors are plain message texts the interface shows unchanged.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/apply_context.hpp"
#include "engine/date_locales.hpp"

namespace quillet::engine {

class Session;

// Longest pattern, in characters, after trimming.
inline constexpr size_t kMaxDateFormatLength = 64;
// The format used when none is stored; never stored itself.
inline constexpr std::string_view kDefaultDateFormat = "m/d/yyyy";

// One run of a pattern: `count` times `character`, or one escaped character.
struct DateToken {
  uint64_t count = 1;
  char32_t character = 0;
  bool literal = false;
  friend bool operator==(const DateToken&, const DateToken&) = default;
};

// ---- patterns
std::vector<DateToken> tokenize_date_format(std::string_view pattern);
// The pattern trimmed of white space, or why it can't be used.
std::expected<std::string, std::string> validate_date_format(std::string_view pattern);
// Renders any pattern; numbers stand in for names a date out of range has
// none of.
std::string render_date_pattern(std::string_view pattern, const CalendarDate& date, const DateLanguage& language);
// The characters of the text that WinAnsiEncoding can't write, each once, in
// order of first appearance; question marks are not counted. Empty when the
// whole text can be written.
std::string non_winansi_characters(std::string_view text);

// ---- the settings
// Stores the date language; none means English. The code is trimmed and
// matched without regard to ASCII case, and stored as the table writes it.
// An unknown code leaves the setting as it was.
std::expected<void, std::string> date_language(Session& session, std::optional<std::string_view> code);
// Validates and stores the date format; the default is stored as none. An
// invalid format leaves the setting as it was.
std::expected<void, std::string> normalize_date_format(Session& session, std::string_view format);

// ---- today's date as text
// With the format and language given, else the stored ones. Only an invalid
// format override fails; an unknown language gives English.
std::expected<std::string, std::string> format_date(const Session& session,
                                                    std::optional<std::string_view> format = std::nullopt,
                                                    std::optional<std::string_view> language = std::nullopt);
// The same, refused when Fill & Sign's Western European text can't hold it.
std::expected<std::string, std::string> fill_sign_date_text(const Session& session,
                                                            std::optional<std::string_view> format = std::nullopt,
                                                            std::optional<std::string_view> language = std::nullopt);
// "By Ann at 9:05 am, Feb 03, 2025" at the current local time, always in
// English; without a name it starts at "at ".
std::string by_line(const Session& session, std::string_view name);

}  // namespace quillet::engine
