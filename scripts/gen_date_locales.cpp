// Writes libs/engine/src/date_locales_generated.cpp, the table of the 35 date
// languages, from the Gregorian calendar names of ICU (CLDR data). Not part of
// the build: run it by hand when the table's rules or ICU change, and commit
// its output.
//
//   g++ -std=c++23 -I libs/engine/include -I libs/engine/src scripts/gen_date_locales.cpp \
//       -o /tmp/gen_date_locales $(pkg-config --cflags --libs icu-i18n icu-uc)
//   /tmp/gen_date_locales > libs/engine/src/date_locales_generated.cpp
//
// The rows of en, zh-hans, cs and vi are typed by hand (date_locales_typed.hpp)
// and only referenced; for those the generator prints to standard error every
// name where ICU, read with the rules below, disagrees, so a change of either
// side shows. It also checks the names the other rows must have (German short
// months, numbered Japanese and Korean months, Catalan and Russian genitives)
// and exits with 1 when one is wrong.
//
// Rules for the generated rows:
//   months          stand-alone wide (the nominative)
//   short_months    stand-alone abbreviated; German takes the format
//                   abbreviations ("Jan.", "März", "Sept.")
//   weekdays        stand-alone wide (Finnish format names are "on Sunday")
//   short_weekdays  stand-alone abbreviated
//   genitive_months format wide, for the ten languages whose month names
//                   change after a day number; Catalan's typographic
//                   apostrophe is written as ' ("d'abril")

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "date_locales_typed.hpp"

namespace {

using quillet::engine::DateLocale;

struct Language {
  const char* code;
  const char* icu_locale;
  const char* name;
  bool genitive;
};

// In table order, with each language's own name.
const Language kLanguages[] = {
    {"en", "en", "English", false},
    {"ja", "ja", "日本語", false},
    {"zh-hans", "zh_Hans", "简体中文", false},
    {"zh-hant", "zh_Hant", "繁體中文", false},
    {"cs", "cs", "Čeština", true},
    {"pt-br", "pt_BR", "Português (Brasil)", false},
    {"de", "de", "Deutsch", false},
    {"es", "es", "Español", false},
    {"fr", "fr", "Français", false},
    {"ru", "ru", "Русский", true},
    {"kk", "kk", "Қазақша", false},
    {"bg", "bg", "Български", false},
    {"te", "te", "తెలుగు", false},
    {"hu", "hu", "Magyar", false},
    {"uk", "uk", "Українська", true},
    {"it", "it", "Italiano", false},
    {"ar", "ar", "العربية", false},
    {"ckb", "ckb", "کوردیی ناوەندی", false},
    {"fa", "fa", "فارسی", false},
    {"pl", "pl", "Polski", true},
    {"sl", "sl", "Slovenščina", true},
    {"el", "el", "Ελληνικά", true},
    {"tr", "tr", "Türkçe", false},
    {"lt", "lt", "Lietuvių", true},
    {"id", "id", "Bahasa Indonesia", false},
    {"vi", "vi", "Tiếng Việt", true},
    {"fi", "fi", "Suomi", true},
    {"sq", "sq", "Shqip", false},
    {"th", "th", "ไทย", false},
    {"ca", "ca", "Català", true},
    {"ro", "ro", "Română", false},
    {"lo", "lo", "ພາສາລາວ", false},
    {"hi", "hi", "हिन्दी", false},
    {"ko", "ko", "한국어", false},
    {"nb", "nb", "Norsk bokmål", false},
};
static_assert(std::size(kLanguages) == quillet::engine::kDateLocaleCount);

const std::map<std::string, std::pair<const char*, const DateLocale*>> kTyped = {
    {"en", {"detail::kEnglishDates", &quillet::engine::detail::kEnglishDates}},
    {"zh-hans", {"detail::kSimplifiedChineseDates", &quillet::engine::detail::kSimplifiedChineseDates}},
    {"cs", {"detail::kCzechDates", &quillet::engine::detail::kCzechDates}},
    {"vi", {"detail::kVietnameseDates", &quillet::engine::detail::kVietnameseDates}},
};

struct Names {
  std::string code, name;
  std::vector<std::string> months, short_months, weekdays, short_weekdays, genitive_months;
};

std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

Names from_icu(const Language& language) {
  UErrorCode status = U_ZERO_ERROR;
  icu::DateFormatSymbols symbols(icu::Locale(language.icu_locale), "gregorian", status);
  if (U_FAILURE(status)) {
    std::fprintf(stderr, "ICU has no calendar names for %s: %s\n", language.icu_locale, u_errorName(status));
    std::exit(2);
  }
  using S = icu::DateFormatSymbols;
  auto months = [&](S::DtContextType context, S::DtWidthType width) {
    int32_t n = 0;
    const icu::UnicodeString* names = symbols.getMonths(n, context, width);
    std::vector<std::string> out;
    for (int32_t i = 0; i < n && i < 12; ++i) out.push_back(utf8(names[i]));
    return out;
  };
  auto weekdays = [&](S::DtContextType context, S::DtWidthType width) {
    int32_t n = 0;
    const icu::UnicodeString* names = symbols.getWeekdays(n, context, width);
    std::vector<std::string> out;
    for (int32_t i = 1; i < n && i <= 7; ++i) out.push_back(utf8(names[i]));  // [0] is unused, [1] is Sunday
    return out;
  };
  const std::string code = language.code;
  Names names;
  names.code = code;
  names.name = language.name;
  names.months = months(S::STANDALONE, S::WIDE);
  names.short_months = code == "de" ? months(S::FORMAT, S::ABBREVIATED) : months(S::STANDALONE, S::ABBREVIATED);
  names.weekdays = weekdays(S::STANDALONE, S::WIDE);
  names.short_weekdays = weekdays(S::STANDALONE, S::ABBREVIATED);
  if (language.genitive) {
    names.genitive_months = months(S::FORMAT, S::WIDE);
    if (code == "ca")
      for (std::string& m : names.genitive_months) m = replace_all(m, "\u2019", "'");
  }
  if (names.months.size() != 12 || names.short_months.size() != 12 || names.weekdays.size() != 7 ||
      names.short_weekdays.size() != 7) {
    std::fprintf(stderr, "ICU's calendar names for %s are incomplete\n", language.icu_locale);
    std::exit(2);
  }
  return names;
}

template <size_t N>
std::vector<std::string> strings(const std::array<std::string_view, N>& names) {
  return std::vector<std::string>(names.begin(), names.end());
}

Names from_typed(const DateLocale& typed) {
  Names names;
  names.code = typed.code;
  names.name = typed.name;
  names.months = strings(typed.months);
  names.short_months = strings(typed.short_months);
  names.weekdays = strings(typed.weekdays);
  names.short_weekdays = strings(typed.short_weekdays);
  if (typed.genitive_months) names.genitive_months = strings(*typed.genitive_months);
  return names;
}

void print_differences(const Names& typed, const Names& icu) {
  auto compare = [&](const char* list, const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
      const std::string x = i < a.size() ? a[i] : "(none)";
      const std::string y = i < b.size() ? b[i] : "(none)";
      if (x != y)
        std::fprintf(stderr, "%s %s[%zu]: typed \"%s\", ICU \"%s\"\n", typed.code.c_str(), list, i, x.c_str(),
                     y.c_str());
    }
  };
  if (typed.name != icu.name)
    std::fprintf(stderr, "%s name: typed \"%s\", list \"%s\"\n", typed.code.c_str(), typed.name.c_str(),
                 icu.name.c_str());
  compare("months", typed.months, icu.months);
  compare("short_months", typed.short_months, icu.short_months);
  compare("weekdays", typed.weekdays, icu.weekdays);
  compare("short_weekdays", typed.short_weekdays, icu.short_weekdays);
  compare("genitive_months", typed.genitive_months, icu.genitive_months);
}

// Names the table must have whatever ICU says.
bool check_required(const std::map<std::string, Names>& rows) {
  bool ok = true;
  auto expect = [&](const std::string& code, const char* list, const std::vector<std::string>& got,
                    const std::vector<std::string>& want) {
    if (got == want) return;
    std::fprintf(stderr, "%s %s is not as required\n", code.c_str(), list);
    ok = false;
  };
  expect("de", "short_months", rows.at("de").short_months,
         {"Jan.", "Feb.", "März", "Apr.", "Mai", "Juni", "Juli", "Aug.", "Sept.", "Okt.", "Nov.", "Dez."});
  for (const auto& [code, suffix] : {std::pair<std::string, std::string>{"ja", "月"}, {"ko", "월"}}) {
    std::vector<std::string> numbered;
    for (int i = 1; i <= 12; ++i) numbered.push_back(std::to_string(i) + suffix);
    expect(code, "months", rows.at(code).months, numbered);
    expect(code, "short_months", rows.at(code).short_months, numbered);
  }
  const std::vector<std::string>& ca = rows.at("ca").genitive_months;
  if (ca.size() != 12 || ca[0] != "de gener" || ca[3] != "d'abril") expect("ca", "genitive_months", ca, {});
  expect("ru", "months", rows.at("ru").months,
         {"январь", "февраль", "март", "апрель", "май", "июнь", "июль", "август", "сентябрь", "октябрь", "ноябрь",
          "декабрь"});
  expect("ru", "genitive_months", rows.at("ru").genitive_months,
         {"января", "февраля", "марта", "апреля", "мая", "июня", "июля", "августа", "сентября", "октября", "ноября",
          "декабря"});
  return ok;
}

std::string literal(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string list(const std::vector<std::string>& names) {
  std::string out = "{";
  for (size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + literal(names[i]);
  return out + "}";
}

}  // namespace

int main() {
  std::map<std::string, Names> rows;
  for (const Language& language : kLanguages) {
    Names icu = from_icu(language);
    if (auto typed = kTyped.find(language.code); typed != kTyped.end()) {
      Names mine = from_typed(*typed->second.second);
      print_differences(mine, icu);
      rows[language.code] = std::move(mine);
    } else {
      rows[language.code] = std::move(icu);
    }
  }
  if (!check_required(rows)) return 1;

  std::printf(
      "// Generated by scripts/gen_date_locales.cpp from the Gregorian calendar names of\n"
      "// ICU %s (Unicode CLDR data, Unicode License); do not edit.\n\n"
      "#include \"date_locales_typed.hpp\"\n"
      "#include \"engine/date_locales.hpp\"\n\n"
      "namespace quillet::engine {\n\n"
      "const std::array<DateLocale, kDateLocaleCount> DATE_LOCALES = {\n",
      U_ICU_VERSION);
  for (const Language& language : kLanguages) {
    if (auto typed = kTyped.find(language.code); typed != kTyped.end()) {
      std::printf("    %s,\n", typed->second.first);
      continue;
    }
    const Names& n = rows.at(language.code);
    std::printf("    DateLocale{\n        %s,\n        %s,\n", literal(n.code).c_str(), literal(n.name).c_str());
    std::printf("        %s,\n", list(n.months).c_str());
    std::printf("        %s,\n", list(n.short_months).c_str());
    std::printf("        %s,\n", list(n.weekdays).c_str());
    std::printf("        %s,\n", list(n.short_weekdays).c_str());
    if (n.genitive_months.empty()) {
      std::printf("        std::nullopt,\n");
    } else {
      std::printf("        std::array<std::string_view, 12>%s,\n", list(n.genitive_months).c_str());
    }
    std::printf("    },\n");
  }
  std::printf("};\n\n}  // namespace quillet::engine\n");
  return 0;
}
