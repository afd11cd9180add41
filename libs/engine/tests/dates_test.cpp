// Dates the engine writes for the user: patterns, the date-language table, the
// two settings, today's date, the Fill & Sign check and the by-line.

#include "engine/dates.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>

#include <fmt/core.h>

#include "engine/session.hpp"

namespace quillet::engine {
namespace {

// 2024-03-05 10:00:00 UTC, a Tuesday.
constexpr int64_t kMarch5 = 1709632800;

Session session_at(int64_t instant) {
  Session session;
  session.clock = [instant] { return instant; };
  return session;
}

const DateLocale& language_of(std::string_view code) {
  for (const DateLocale& l : DATE_LOCALES)
    if (l.code == code) return l;
  ADD_FAILURE() << "no date language " << code;
  return DATE_LOCALES[0];
}

TEST(DatePattern, RendersEachCodeWithTheLanguagesNames) {
  struct Case {
    std::string_view pattern;
    std::string_view language;
    CalendarDate date;
    std::string_view expected;
  };
  const CalendarDate march5{2024, 3, 5};
  const Case cases[] = {
      {"m/d/yyyy", "en", march5, "3/5/2024"},
      {"dd.mm.yy", "en", march5, "05.03.24"},
      {"dddd, d mmmm yyyy", "en", march5, "Tuesday, 5 March 2024"},
      {"ddd mmm", "en", march5, "Tue Mar"},
      // The genitive follows a day number only, not an escaped d or a weekday.
      {"d. mmmm yyyy", "cs", march5, "5. března 2024"},
      {"mmmm yyyy", "cs", march5, "březen 2024"},
      {"\\d mmmm", "cs", march5, "d březen"},
      {"dddd mmmm", "cs", march5, "úterý březen"},
      {"dd mmmm", "ru", {2024, 2, 5}, "05 февраля"},
      {"mmmm", "ru", {2024, 2, 5}, "февраль"},
      {"d mmmm", "ca", {2024, 4, 5}, "5 d'abril"},
      {"d mmm", "de", march5, "5 März"},
      {"ddd d mmmm", "vi", march5, "T3 5 tháng 3"},
      {"mmmmmm", "zh-hans", march5, "三月"},
      // Upper-case D and Y are ordinary characters; an escaped t is shown.
      {"YYYY-mm-dd", "en", march5, "YYYY-03-05"},
      {"yyyy-mm-dd a\\t", "en", march5, "2024-03-05 at"},
      {"yyyy / yy", "en", {0, 3, 5}, "0000 / 00"},
      {"yyyy", "en", {12345, 3, 5}, "9999"},
      {"yyyy yy y yyy", "en", {-7, 3, 5}, "0000 93 93 93"},
      // No weekday outside years 1 to 9999; no month name outside 1 to 12.
      {"ddd", "en", {0, 3, 5}, "5"},
      {"dddd", "en", {10000, 3, 5}, "5"},
      {"mmm mmmm mm", "en", {2024, 13, 5}, "13 13 13"},
      {"ddd", "en", {2024, 2, 31}, "Sat"},  // the day is not checked against the month
      {"d\\", "en", march5, "5\\"},
      {"dd\\d\\dd", "en", march5, "05dd5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(render_date_pattern(c.pattern, c.date, language_of(c.language)), c.expected)
        << c.pattern << " in " << c.language;
}

TEST(DatePattern, TokensMergeRunsButNeverEscapedCharacters) {
  using T = DateToken;
  EXPECT_EQ(tokenize_date_format("ddm"), (std::vector<T>{{2, U'd', false}, {1, U'm', false}}));
  EXPECT_EQ(tokenize_date_format("\\d\\dd"), (std::vector<T>{{1, U'd', true}, {1, U'd', true}, {1, U'd', false}}));
  EXPECT_EQ(tokenize_date_format("dd\\"), (std::vector<T>{{2, U'd', false}, {1, U'\\', true}}));
  EXPECT_EQ(tokenize_date_format("яя"), (std::vector<T>{{2, U'я', false}}));
}

TEST(DatePattern, ValidationTrimsOrGivesTheFirstFailure) {
  struct Case {
    std::string pattern;
    std::expected<std::string, std::string> expected;
  };
  const auto fails = [](std::string m) { return std::unexpected(std::move(m)); };
  std::string accents;  // 60 characters of two bytes each
  for (int i = 0; i < 60; ++i) accents += "é";
  const Case cases[] = {
      {"  dd.mm.yyyy\t", "dd.mm.yyyy"},
      {"yyyy-mm-dd a\\t", "yyyy-mm-dd a\\t"},
      {"d\\", "d\\"},
      {"", fails("the date format is empty")},
      {" \t ", fails("the date format is empty")},
      {"yyyy" + accents, "yyyy" + accents},
      {" yyyy" + accents + " ", "yyyy" + accents},
      {"yyyy" + accents + "x", fails("the date format is longer than 64 characters")},
      {"yyyy-mm-dd at", fails("`t` is a time letter (H h M s t); put \\ before it to show it as is")},
      {"HH:MM dd", fails("`H` is a time letter (H h M s t); put \\ before it to show it as is")},
      // A time letter is reported before a missing or bad date code.
      {"ddddd Mon", fails("`M` is a time letter (H h M s t); put \\ before it to show it as is")},
      {"Week", fails("the date format shows no year (y), month (m) or day (d)")},
      {"\\d\\m\\y", fails("the date format shows no year (y), month (m) or day (d)")},
      {"y", fails("`y` is not a date code; use yy or yyyy")},
      {"dd.mm.yyy", fails("`yyy` is not a date code; use yy or yyyy")},
      {"ddddd", fails("`ddddd` is not a date code; use d, dd, ddd or dddd")},
      {"d mmmmm", fails("`mmmmm` is not a date code; use m, mm, mmm or mmmm")},
  };
  for (const Case& c : cases) EXPECT_EQ(validate_date_format(c.pattern), c.expected) << c.pattern;
}

TEST(DatePattern, NonWinAnsiCharactersAreListedOnceInOrder) {
  // WinAnsi's upper half is not Latin-1's: the euro sign, dashes and curly
  // quotes can be written.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"5. března 2024", "ř"},
      {"řeřicha ř", "ř"},
      {"3月 5日 星期二", "月日星期二"},
      {"abc 123 ???", ""},
      {"€ – „x“ é\t", ""},
      {"a\nb", "\n"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(non_winansi_characters(text), expected) << text;
}

TEST(DateLanguages, TableHasTheThirtyFiveLanguagesInOrder) {
  const std::pair<std::string_view, std::string_view> expected[] = {
      {"en", "English"},
      {"ja", "日本語"},
      {"zh-hans", "简体中文"},
      {"zh-hant", "繁體中文"},
      {"cs", "Čeština"},
      {"pt-br", "Português (Brasil)"},
      {"de", "Deutsch"},
      {"es", "Español"},
      {"fr", "Français"},
      {"ru", "Русский"},
      {"kk", "Қазақша"},
      {"bg", "Български"},
      {"te", "తెలుగు"},
      {"hu", "Magyar"},
      {"uk", "Українська"},
      {"it", "Italiano"},
      {"ar", "العربية"},
      {"ckb", "کوردیی ناوەندی"},
      {"fa", "فارسی"},
      {"pl", "Polski"},
      {"sl", "Slovenščina"},
      {"el", "Ελληνικά"},
      {"tr", "Türkçe"},
      {"lt", "Lietuvių"},
      {"id", "Bahasa Indonesia"},
      {"vi", "Tiếng Việt"},
      {"fi", "Suomi"},
      {"sq", "Shqip"},
      {"th", "ไทย"},
      {"ca", "Català"},
      {"ro", "Română"},
      {"lo", "ພາສາລາວ"},
      {"hi", "हिन्दी"},
      {"ko", "한국어"},
      {"nb", "Norsk bokmål"},
  };
  ASSERT_EQ(std::size(expected), DATE_LOCALES.size());
  const std::set<std::string_view> genitive = {"cs", "ru", "uk", "pl", "sl", "el", "lt", "vi", "fi", "ca"};
  for (size_t i = 0; i < DATE_LOCALES.size(); ++i) {
    const DateLocale& l = DATE_LOCALES[i];
    EXPECT_EQ(l.code, expected[i].first) << i;
    EXPECT_EQ(l.name, expected[i].second) << i;
    EXPECT_EQ(l.genitive_months.has_value(), genitive.contains(l.code)) << l.code;
    auto all_named = [](const auto& names) {
      return std::none_of(names.begin(), names.end(), [](std::string_view n) { return n.empty(); });
    };
    EXPECT_TRUE(all_named(l.months) && all_named(l.short_months) && all_named(l.weekdays) &&
                all_named(l.short_weekdays) && (!l.genitive_months || all_named(*l.genitive_months)))
        << l.code;
  }
}

TEST(DateLanguages, RowsSpelledOutAreExact) {
  using Twelve = std::array<std::string_view, 12>;
  const DateLocale& en = language_of("en");
  EXPECT_EQ(en.months[0], "January");
  EXPECT_EQ(en.months[11], "December");
  EXPECT_EQ(en.short_months[8], "Sep");
  EXPECT_EQ(en.weekdays[0], "Sunday");
  EXPECT_EQ(en.short_weekdays[6], "Sat");
  EXPECT_EQ(language_of("de").short_months,
            (Twelve{"Jan.", "Feb.", "März", "Apr.", "Mai", "Juni", "Juli", "Aug.", "Sept.", "Okt.", "Nov.", "Dez."}));
  for (const auto& [code, suffix] : {std::pair<std::string_view, std::string_view>{"ja", "月"}, {"ko", "월"}}) {
    for (size_t m = 0; m < 12; ++m) {
      const std::string numbered = std::to_string(m + 1) + std::string(suffix);
      EXPECT_EQ(language_of(code).months[m], numbered) << code;
      EXPECT_EQ(language_of(code).short_months[m], numbered) << code;
    }
  }
  const DateLocale& ca = language_of("ca");
  ASSERT_TRUE(ca.genitive_months);
  EXPECT_EQ((*ca.genitive_months)[0], "de gener");
  EXPECT_EQ((*ca.genitive_months)[3], "d'abril");
  const DateLocale& ru = language_of("ru");
  EXPECT_EQ(ru.months, (Twelve{"январь", "февраль", "март", "апрель", "май", "июнь", "июль", "август", "сентябрь",
                               "октябрь", "ноябрь", "декабрь"}));
  EXPECT_EQ(ru.genitive_months, (Twelve{"января", "февраля", "марта", "апреля", "мая", "июня", "июля", "августа",
                                        "сентября", "октября", "ноября", "декабря"}));
  const DateLocale& vi = language_of("vi");
  EXPECT_EQ(vi.months[11], "Tháng 12");
  EXPECT_EQ(vi.short_months[0], "Thg 1");
  EXPECT_EQ(vi.weekdays[0], "Chủ Nhật");
  EXPECT_EQ(vi.short_weekdays[1], "T2");
  EXPECT_EQ((*vi.genitive_months)[9], "tháng 10");
  const DateLocale& cs = language_of("cs");
  EXPECT_EQ(cs.short_months[5], "čvn");
  EXPECT_EQ(cs.short_weekdays[2], "út");
  EXPECT_EQ((*cs.genitive_months)[10], "listopadu");
  const DateLocale& zh = language_of("zh-hans");
  EXPECT_EQ(zh.months[10], "十一月");
  EXPECT_EQ(zh.short_months[11], "12月");
  EXPECT_EQ(zh.short_weekdays[0], "周日");
}

TEST(DateLanguages, TodayInEveryLanguage) {
  const std::pair<std::string_view, std::string_view> expected[] = {
      {"en", "Tuesday, 5 March 2024"},     {"ja", "火曜日, 5 3月 2024"},      {"zh-hans", "星期二, 5 三月 2024"},
      {"zh-hant", "星期二, 5 3月 2024"},   {"cs", "úterý, 5 března 2024"},    {"pt-br", "terça-feira, 5 março 2024"},
      {"de", "Dienstag, 5 März 2024"},     {"es", "martes, 5 marzo 2024"},    {"fr", "mardi, 5 mars 2024"},
      {"ru", "вторник, 5 марта 2024"},     {"kk", "сейсенбі, 5 Наурыз 2024"}, {"bg", "вторник, 5 март 2024"},
      {"te", "మంగళవారం, 5 మార్చి 2024"},       {"hu", "kedd, 5 március 2024"},    {"uk", "вівторок, 5 березня 2024"},
      {"it", "martedì, 5 marzo 2024"},     {"ar", "الثلاثاء, 5 مارس 2024"},   {"ckb", "سێشەممە, 5 ئازار 2024"},
      {"fa", "سه\u200cشنبه, 5 مارس 2024"}, {"pl", "wtorek, 5 marca 2024"},    {"sl", "torek, 5 marec 2024"},
      {"el", "Τρίτη, 5 Μαρτίου 2024"},     {"tr", "Salı, 5 Mart 2024"},       {"lt", "antradienis, 5 kovo 2024"},
      {"id", "Selasa, 5 Maret 2024"},      {"vi", "Thứ Ba, 5 tháng 3 2024"},  {"fi", "tiistai, 5 maaliskuuta 2024"},
      {"sq", "e martë, 5 mars 2024"},      {"th", "วันอังคาร, 5 มีนาคม 2024"},   {"ca", "dimarts, 5 de març 2024"},
      {"ro", "marți, 5 martie 2024"},      {"lo", "ວັນອັງຄານ, 5 ມີນາ 2024"},     {"hi", "मंगलवार, 5 मार्च 2024"},
      {"ko", "화요일, 5 3월 2024"},        {"nb", "tirsdag, 5 mars 2024"},
  };
  ASSERT_EQ(std::size(expected), DATE_LOCALES.size());
  Session session = session_at(kMarch5);
  for (const auto& [code, text] : expected) {
    ASSERT_TRUE(date_language(session, code)) << code;
    EXPECT_EQ(format_date(session, "dddd, d mmmm yyyy"), text) << code;
  }
}

TEST(DateSettings, LanguageIsTrimmedFoldedAndStoredAsTheTableWritesIt) {
  Session session;
  const std::pair<std::string_view, std::string_view> accepted[] = {
      {"  EN \t", "en"}, {"Zh-Hant", "zh-hant"}, {"pt-BR", "pt-br"}, {"CKB", "ckb"}};
  for (const auto& [typed, stored] : accepted) {
    ASSERT_TRUE(date_language(session, typed)) << typed;
    EXPECT_EQ(session.date_language, stored) << typed;
  }
  const std::string codes =
      "en, ja, zh-hans, zh-hant, cs, pt-br, de, es, fr, ru, kk, bg, te, hu, uk, it, ar, ckb, fa, pl, sl, el, tr, lt, "
      "id, vi, fi, sq, th, ca, ro, lo, hi, ko, nb";
  // Refused: other words, other separators, case folding beyond A to Z.
  const std::pair<std::string_view, std::string_view> refused[] = {
      {"English", "\"English\""}, {" zh_hans\t", "\" zh_hans\\t\""}, {"ＥＮ", "\"ＥＮ\""}, {"", "\"\""}};
  for (const auto& [typed, shown] : refused) {
    const auto result = date_language(session, typed);
    ASSERT_FALSE(result) << typed;
    EXPECT_EQ(result.error(), fmt::format("unknown date language {} (use one of {})", shown, codes));
    EXPECT_EQ(session.date_language, "ckb") << "a refused code changes nothing";
  }
  ASSERT_TRUE(date_language(session, std::nullopt));
  EXPECT_EQ(session.date_language, std::nullopt);
}

TEST(DateSettings, FormatIsValidatedAndTheDefaultIsNeverStored) {
  Session session = session_at(kMarch5);
  ASSERT_TRUE(normalize_date_format(session, " dd.mm.yyyy "));
  EXPECT_EQ(session.date_format, "dd.mm.yyyy");
  EXPECT_EQ(format_date(session), "05.03.2024");

  const auto refused = normalize_date_format(session, "hh:mm");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "`h` is a time letter (H h M s t); put \\ before it to show it as is");
  EXPECT_EQ(session.date_format, "dd.mm.yyyy");

  for (std::string_view fallback : {"m/d/yyyy", "\tm/d/yyyy "}) {
    ASSERT_TRUE(normalize_date_format(session, "yyyy"));
    ASSERT_TRUE(normalize_date_format(session, fallback));
    EXPECT_EQ(session.date_format, std::nullopt) << fallback;
    EXPECT_EQ(format_date(session), "3/5/2024");
  }
}

TEST(FormatDate, OverridesWinAndOnlyAnInvalidFormatFails) {
  Session session = session_at(kMarch5);
  ASSERT_TRUE(date_language(session, "de"));
  ASSERT_TRUE(normalize_date_format(session, "d. mmmm yyyy"));
  EXPECT_EQ(format_date(session), "5. März 2024");
  EXPECT_EQ(format_date(session, std::nullopt, " RU "), "5. марта 2024");
  EXPECT_EQ(format_date(session, std::nullopt, "klingon"), "5. March 2024");
  EXPECT_EQ(format_date(session, "  mmmm  "), "März");
  EXPECT_EQ(format_date(session, "mmmm", "ru"), "март");

  const auto bad = format_date(session, "Week");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "the date format shows no year (y), month (m) or day (d)");
  EXPECT_EQ(session.date_format, "d. mmmm yyyy");
  EXPECT_EQ(session.date_language, "de");

  // A stored language that no longer matches reads as English.
  session.date_language = "xx";
  EXPECT_EQ(format_date(session), "5. March 2024");
}

TEST(FormatDate, TodayFollowsTheClockAndOffsetCallbacks) {
  // 2024-03-05 23:30 UTC: without an offset callback the clock is read as UTC.
  Session session = session_at(1709681400);
  EXPECT_EQ(format_date(session, "yyyy-mm-dd"), "2024-03-05");
  session.utc_offset = [] { return int64_t{3600}; };
  EXPECT_EQ(format_date(session, "yyyy-mm-dd"), "2024-03-06");
  session.clock = [] { return int64_t{9'000'000'000'000}; };  // beyond year 9999
  EXPECT_EQ(format_date(session, "yyyy-mm-dd"), "1970-01-01");

  // An offset callback alone shifts the system time.
  Session system;
  system.utc_offset = [] { return int64_t{-36 * 3600}; };
  auto utc_date_then = [] {
    const auto now = std::chrono::system_clock::now() - std::chrono::hours(36);
    const std::chrono::year_month_day ymd{std::chrono::floor<std::chrono::days>(now)};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                       static_cast<unsigned>(ymd.day()));
  };
  const std::string before = utc_date_then();
  const std::string shown = *format_date(system, "yyyy-mm-dd");
  const std::string after = utc_date_then();
  EXPECT_TRUE(shown == before || shown == after) << shown;
}

TEST(FillSignDate, RefusesCharactersOutsideWesternEuropean) {
  Session session = session_at(kMarch5);
  const auto japanese = fill_sign_date_text(session, "mmmm", "ja");
  ASSERT_FALSE(japanese);
  EXPECT_EQ(japanese.error(),
            "\"3月\" can't be written into the PDF yet: Fill & Sign text is Western European only (月); pick a "
            "numeric format such as dd.mm.yyyy");
  EXPECT_EQ(fill_sign_date_text(session, "dd.mm.yyyy", "ja"), "05.03.2024");

  // The stored settings are checked the same way; Latin letters WinAnsi has pass.
  ASSERT_TRUE(date_language(session, "cs"));
  ASSERT_TRUE(normalize_date_format(session, "d. mmmm yyyy"));
  const auto czech = fill_sign_date_text(session);
  ASSERT_FALSE(czech);
  EXPECT_NE(czech.error().find("(ř)"), std::string::npos) << czech.error();
  EXPECT_EQ(fill_sign_date_text(session, "dddd d. mmmm", "fr"), "mardi 5. mars");

  const auto invalid = fill_sign_date_text(session, "");
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error(), "the date format is empty");
}

TEST(ByLine, TwelveHourClockEnglishMonthAndOptionalName) {
  struct Case {
    int64_t instant;
    int64_t offset;
    std::string_view name;
    std::string_view expected;
  };
  // 2025-02-03 00:00:00 UTC.
  constexpr int64_t kFeb3 = 1738540800;
  const Case cases[] = {
      {kFeb3 + 9 * 3600 + 5 * 60, 0, "Ann", "By Ann at 9:05 am, Feb 03, 2025"},
      {kFeb3 + 9 * 3600 + 5 * 60, 0, "  Ann Lee \t", "By Ann Lee at 9:05 am, Feb 03, 2025"},
      {kFeb3 + 30 * 60, 0, "", "at 12:30 am, Feb 03, 2025"},
      {kFeb3 + 12 * 3600, 0, " \t", "at 12:00 pm, Feb 03, 2025"},
      {kFeb3 + 23 * 3600 + 59 * 60, 0, "", "at 11:59 pm, Feb 03, 2025"},
      // The local time: the offset moves it to the next month.
      {kFeb3 + 25 * 24 * 3600 + 22 * 3600, 3 * 3600, "", "at 1:00 am, Mar 01, 2025"},
      {kFeb3 - 3 * 3600, 0, "", "at 9:00 pm, Feb 02, 2025"},
      // Before 1970 every field is 0.
      {-60, 0, "Ann", "By Ann at 12:00 am, Jan 00, 0"},
      {100, -3600, "", "at 12:00 am, Jan 00, 0"},
  };
  for (const Case& c : cases) {
    Session session = session_at(c.instant);
    session.utc_offset = [offset = c.offset] { return offset; };
    ASSERT_TRUE(date_language(session, "ru"));  // the by-line stays English
    EXPECT_EQ(by_line(session, c.name), c.expected) << c.instant;
  }
}

}  // namespace
}  // namespace quillet::engine
