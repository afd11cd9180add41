#include "engine/dates.hpp"

#include <algorithm>
#include <array>

#include <fmt/core.h>

#include "cos/text.hpp"
#include "engine/session.hpp"
#include "fonts/winansi.hpp"
#include "textutil/quote.hpp"
#include "textutil/white_space.hpp"
#include "utf8.hpp"

namespace quillet::engine {
namespace {

using detail::ascii_lower;

// The characters of UTF-8 text; a malformed byte reads as U+FFFD.
std::u32string code_points(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    if (auto cp = detail::decode_utf8(text, pos)) {
      out.push_back(*cp);
    } else {
      out.push_back(0xFFFD);
      ++pos;
    }
  }
  return out;
}

std::string utf8_of(std::u32string_view cps) {
  std::string out;
  for (char32_t c : cps) detail::append_utf8(out, c);
  return out;
}

// The table entry a code names: trimmed, A-Z folded, first match in table
// order; null when none matches.
const DateLocale* find_date_locale(std::string_view code) {
  const std::string text = utf8_of(textutil::trim_white_space(code_points(code)));
  for (const DateLocale& locale : DATE_LOCALES) {
    if (locale.code.size() != text.size()) continue;
    if (std::equal(text.begin(), text.end(), locale.code.begin(),
                   [](char a, char b) { return ascii_lower(a) == ascii_lower(b); }))
      return &locale;
  }
  return nullptr;
}

std::string all_codes() {
  std::string out;
  for (const DateLocale& locale : DATE_LOCALES) {
    if (!out.empty()) out += ", ";
    out += locale.code;
  }
  return out;
}

// What each code letter's runs may be, for the message about a bad run.
std::string_view run_help(char32_t letter) {
  switch (letter) {
    case U'd':
      return "d, dd, ddd or dddd";
    case U'm':
      return "m, mm, mmm or mmmm";
    default:
      return "yy or yyyy";
  }
}

bool run_is_valid(const DateToken& token) {
  if (token.literal) return true;
  switch (token.character) {
    case U'd':
    case U'm':
      return token.count >= 1 && token.count <= 4;
    case U'y':
      return token.count == 2 || token.count == 4;
    default:
      return true;
  }
}

// 0 is Sunday; none outside years 1 to 9999 (the day is not checked against
// the month's length).
std::optional<uint32_t> weekday_of(const CalendarDate& date) {
  if (date.year < 1 || date.year > 9999 || date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31)
    return std::nullopt;
  static constexpr std::array<int64_t, 12> kMonthOffsets = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  const int64_t y = date.month <= 2 ? date.year - 1 : date.year;
  return static_cast<uint32_t>((y + y / 4 - y / 100 + y / 400 + kMonthOffsets[date.month - 1] + date.day) % 7);
}

std::expected<std::string, std::string> format_today(const Session& session, std::optional<std::string_view> format,
                                                     std::optional<std::string_view> language) {
  std::string pattern;
  if (format) {
    auto checked = validate_date_format(*format);
    if (!checked) return std::unexpected(std::move(checked.error()));
    pattern = std::move(*checked);
  } else {
    // A stored format passed validation when it was stored.
    pattern = session.date_format.value_or(std::string(kDefaultDateFormat));
  }
  if (!language && session.date_language) language = *session.date_language;
  const DateLocale* locale = language ? find_date_locale(*language) : nullptr;
  return render_date_pattern(pattern, session.today(), locale ? *locale : DATE_LOCALES[0]);
}

}  // namespace

// ---- patterns ---------------------------------------------------------------------

std::vector<DateToken> tokenize_date_format(std::string_view pattern) {
  const std::u32string cps = code_points(pattern);
  std::vector<DateToken> tokens;
  for (size_t i = 0; i < cps.size(); ++i) {
    if (cps[i] == U'\\') {
      // A backslash at the very end shows itself.
      const char32_t shown = i + 1 < cps.size() ? cps[++i] : U'\\';
      tokens.push_back(DateToken{1, shown, true});
    } else if (!tokens.empty() && !tokens.back().literal && tokens.back().character == cps[i]) {
      ++tokens.back().count;
    } else {
      tokens.push_back(DateToken{1, cps[i], false});
    }
  }
  return tokens;
}

std::expected<std::string, std::string> validate_date_format(std::string_view pattern) {
  const std::u32string cps = code_points(pattern);
  const std::u32string_view text = textutil::trim_white_space(cps);
  if (text.empty()) return std::unexpected("the date format is empty");
  if (text.size() > kMaxDateFormatLength)
    return std::unexpected(fmt::format("the date format is longer than {} characters", kMaxDateFormatLength));

  std::u32string unescaped;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U'\\') {
      ++i;  // with the character it shows
    } else {
      unescaped.push_back(text[i]);
    }
  }
  const size_t time_letter = unescaped.find_first_of(U"HMhst");
  if (time_letter != std::u32string::npos)
    return std::unexpected(fmt::format("`{}` is a time letter (H h M s t); put \\ before it to show it as is",
                                       static_cast<char>(unescaped[time_letter])));
  if (unescaped.find_first_of(U"dmy") == std::u32string::npos)
    return std::unexpected("the date format shows no year (y), month (m) or day (d)");

  const std::string result = utf8_of(text);
  for (const DateToken& token : tokenize_date_format(result)) {
    if (run_is_valid(token)) continue;
    return std::unexpected(fmt::format("`{}` is not a date code; use {}",
                                       std::string(token.count, static_cast<char>(token.character)),
                                       run_help(token.character)));
  }
  return result;
}

std::string render_date_pattern(std::string_view pattern, const CalendarDate& date, const DateLanguage& language) {
  const std::vector<DateToken> tokens = tokenize_date_format(pattern);
  // After a day number the month takes its genitive form, where it has one.
  const bool has_day_number = std::any_of(tokens.begin(), tokens.end(), [](const DateToken& t) {
    return !t.literal && t.character == U'd' && t.count <= 2;
  });
  const auto& month_names = has_day_number && language.genitive_months ? *language.genitive_months : language.months;
  const std::optional<uint32_t> weekday = weekday_of(date);
  const bool month_known = date.month >= 1 && date.month <= 12;

  std::string out;
  for (const DateToken& token : tokens) {
    if (token.literal) {
      detail::append_utf8(out, token.character);
      continue;
    }
    switch (token.character) {
      case U'd':
        if (token.count == 1 || (token.count >= 3 && !weekday)) {
          out += fmt::format("{}", date.day);
        } else if (token.count == 2) {
          out += fmt::format("{:02}", date.day);
        } else {
          out += (token.count == 3 ? language.short_weekdays : language.weekdays)[*weekday];
        }
        break;
      case U'm':
        if (token.count == 1 || (token.count >= 3 && !month_known)) {
          out += fmt::format("{}", date.month);
        } else if (token.count == 2) {
          out += fmt::format("{:02}", date.month);
        } else {
          out += (token.count == 3 ? language.short_months : month_names)[date.month - 1];
        }
        break;
      case U'y':
        if (token.count < 4) {
          out += fmt::format("{:02}", ((date.year % 100) + 100) % 100);
        } else {
          out += fmt::format("{:04}", std::clamp<int64_t>(date.year, 0, 9999));
        }
        break;
      default:
        for (uint64_t i = 0; i < token.count; ++i) detail::append_utf8(out, token.character);
    }
  }
  return out;
}

std::string non_winansi_characters(std::string_view text) {
  std::u32string found;
  for (char32_t c : code_points(text)) {
    if (c == U'?' || found.find(c) != std::u32string::npos) continue;
    std::string one;
    detail::append_utf8(one, c);
    if (fonts::encode_winansi(one) == "?") found.push_back(c);
  }
  return utf8_of(found);
}

// ---- the settings -----------------------------------------------------------------

std::expected<void, std::string> date_language(Session& session, std::optional<std::string_view> code) {
  if (!code) {
    session.date_language.reset();
    return {};
  }
  const DateLocale* locale = find_date_locale(*code);
  if (!locale)
    return std::unexpected(fmt::format("unknown date language {} (use one of {})", textutil::quoted(*code), all_codes()));
  session.date_language = std::string(locale->code);
  return {};
}

std::expected<void, std::string> normalize_date_format(Session& session, std::string_view format) {
  auto checked = validate_date_format(format);
  if (!checked) return std::unexpected(std::move(checked.error()));
  if (*checked == kDefaultDateFormat) {
    session.date_format.reset();
  } else {
    session.date_format = std::move(*checked);
  }
  return {};
}

// ---- today's date as text ---------------------------------------------------------

std::expected<std::string, std::string> format_date(const Session& session, std::optional<std::string_view> format,
                                                    std::optional<std::string_view> language) {
  return format_today(session, format, language);
}

std::expected<std::string, std::string> fill_sign_date_text(const Session& session,
                                                            std::optional<std::string_view> format,
                                                            std::optional<std::string_view> language) {
  auto text = format_today(session, format, language);
  if (!text) return text;
  const std::string unwritable = non_winansi_characters(*text);
  if (unwritable.empty()) return text;
  return std::unexpected(fmt::format(
      "\"{}\" can't be written into the PDF yet: Fill & Sign text is Western European only ({}); pick a numeric "
      "format such as dd.mm.yyyy",
      *text, unwritable));
}

std::string by_line(const Session& session, std::string_view name) {
  // Read back from the PDF date of the local time, as comments store it.
  int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
  const std::optional<int64_t> instant = current_time(session.clock);
  int64_t local = 0;
  if (instant && *instant >= 0 && !__builtin_add_overflow(*instant, session.local_offset(), &local) && local >= 0) {
    const std::string date = cos::pdf_date(local);
    auto field = [&](size_t at, size_t length) -> int64_t {
      if (at + length > date.size()) return 0;
      int64_t value = 0;
      for (size_t i = at; i < at + length; ++i) {
        if (date[i] < '0' || date[i] > '9') return 0;
        value = value * 10 + (date[i] - '0');
      }
      return value;
    };
    // "D:YYYYMMDDHHmmSS"
    year = field(2, 4);
    month = field(6, 2);
    day = field(8, 2);
    hour = field(10, 2);
    minute = field(12, 2);
  }
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::string_view month_name = kMonths[std::clamp<int64_t>(month, 1, 12) - 1];
  const int64_t shown_hour = hour % 12 == 0 ? 12 : hour % 12;

  const std::string person = utf8_of(textutil::trim_white_space(code_points(name)));
  const std::string prefix = person.empty() ? std::string() : fmt::format("By {} ", person);
  return fmt::format("{}at {}:{:02} {}, {} {:02}, {}", prefix, shown_hour, minute, hour < 12 ? "am" : "pm", month_name,
                     day, year);
}

}  // namespace quillet::engine
