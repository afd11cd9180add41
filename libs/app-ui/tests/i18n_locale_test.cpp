// The system's language and units from the environment, and the check of a
// language setting.

#include <map>

#include <gtest/gtest.h>

#include "app-ui/i18n.hpp"

namespace {

namespace i18n = quillet::ui::i18n;
using Strings = std::vector<std::string>;
using Env = std::map<std::string, std::string, std::less<>>;

i18n::EnvLookup lookup(const Env& env) {
  return [&env](std::string_view name) -> std::optional<std::string> {
    if (auto it = env.find(name); it != env.end()) return it->second;
    return std::nullopt;
  };
}

std::string_view code_of(const i18n::Language* row) { return row != nullptr ? row->code : "(none)"; }

TEST(Locale, Candidates) {
  struct Case {
    std::string_view locale;
    Strings expected;
  };
  const Case cases[] = {
      {"zh_TW.UTF-8", {"zh-tw", "zh-hant", "zh"}},
      {"zh", {"zh-hans", "zh"}},
      {"zh-Hans-HK", {"zh-hans-hk", "zh-hans", "zh"}},
      {"zh_HK", {"zh-hk", "zh-hant", "zh"}},
      {"zh_SG", {"zh-sg", "zh-hans", "zh"}},
      {"zh-Hant-TW", {"zh-hant-tw", "zh-hant", "zh"}},
      {"pt_PT", {"pt-pt", "pt-br", "pt"}},
      {"pt-BR", {"pt-br", "pt"}},
      {"nn_NO", {"nn-no", "nn", "nb"}},
      {"no", {"no", "nb"}},
      {"de_DE@euro", {"de-de", "de"}},
      {"sr_RS.UTF-8@latin", {"sr-rs", "sr"}},
      {"en__US", {"en-us", "en"}},
      {"C.UTF-8", {"c"}},
      {"", {}},
      {"---", {}},
      {".UTF-8", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(i18n::locale_candidates(c.locale), c.expected) << c.locale;
}

TEST(Locale, RowOfALocaleName) {
  struct Case {
    std::string_view locale, code;
  };
  const Case cases[] = {
      {"C", "en"},         {"POSIX", "en"},      {"c.UTF-8", "en"},    {"fr_CA.UTF-8", "fr"}, {"pt_PT", "pt-br"},
      {"nn_NO", "nb"},     {"zh_SG", "zh-hans"}, {"zh_HK", "zh-hant"}, {"zh_MO", "zh-hant"},  {"ckb-IQ", "ckb"},
      {"xx_YY", "(none)"}, {"", "(none)"},       {"sw-KE", "(none)"},  {"vi-VN", "vi"},       {"EN_us", "en"},
  };
  for (const Case& c : cases) EXPECT_EQ(code_of(i18n::language_for_locale(c.locale)), c.code) << c.locale;
}

TEST(Locale, DetectedLanguage) {
  struct Case {
    const char* what;
    Env env;
    std::string_view code;
  };
  const Case cases[] = {
      {"nothing set", {}, "en"},
      {"LANG", {{"LANG", "de_DE.UTF-8"}}, "de"},
      {"LC_ALL first",
       {{"LC_ALL", "fr_CA.UTF-8"}, {"LC_MESSAGES", "ja_JP"}, {"LANG", "de_DE"}, {"LANGUAGE", "vi"}},
       "fr"},
      {"LC_MESSAGES before LANG", {{"LC_MESSAGES", "ja_JP"}, {"LANG", "de_DE"}}, "ja"},
      {"C.UTF-8 counts as unset", {{"LANG", "C.UTF-8"}, {"LANGUAGE", "ko"}}, "ko"},
      {"POSIX counts as unset", {{"LC_ALL", "POSIX"}, {"LANG", "it_IT"}}, "it"},
      {"empty counts as unset", {{"LC_ALL", ""}, {"LC_MESSAGES", "  "}, {"LANG", "hu_HU"}}, "hu"},
      {"trimmed", {{"LANG", "  pl_PL.UTF-8\n"}}, "pl"},
      {"invalid UTF-8 skipped", {{"LC_ALL", "ru_RU\xff"}, {"LANG", "uk_UA"}}, "uk"},
      {"pt_PT", {{"LANG", "pt_PT"}}, "pt-br"},
      {"nn_NO", {{"LANG", "nn_NO.UTF-8"}}, "nb"},
      {"zh_SG", {{"LANG", "zh_SG"}}, "zh-hans"},
      {"zh_HK", {{"LANG", "zh_HK"}}, "zh-hant"},
      {"outside the table, the list decides", {{"LANG", "xx_YY"}, {"LANGUAGE", "th"}}, "th"},
      {"list order", {{"LANGUAGE", "ckb-IQ:en-US"}}, "ckb"},
      {"list skips unknown", {{"LANGUAGE", "sw-KE:de-DE"}}, "de"},
      {"list with nothing known", {{"LANGUAGE", "sw:xx-YY"}}, "en"},
      {"list pieces split and trimmed", {{"LANGUAGE", "\"sw\", (xx) ,  lo-LA :"}}, "lo"},
      {"list with empty pieces", {{"LANGUAGE", "::el"}}, "el"},
      {"C then nothing", {{"LANG", "C"}}, "en"},
  };
  for (const Case& c : cases) EXPECT_EQ(i18n::detect_language_in(lookup(c.env)).code, c.code) << c.what;
  // Once per process, and a row of the table.
  const i18n::Language& first = i18n::detect_language();
  EXPECT_EQ(&i18n::detect_language(), &first);
  EXPECT_GE(&first, &i18n::LANGUAGES.front());
  EXPECT_LE(&first, &i18n::LANGUAGES.back());
}

TEST(Locale, NormalizeLanguageSetting) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> expected;
  };
  const Case cases[] = {
      {"auto", "auto"},      {"AUTO", "auto"},        {"Zh-Hant", "zh-hant"}, {"PT-BR", "pt-br"},          {"vi", "vi"},
      {" ja", std::nullopt}, {"ja-JP", std::nullopt}, {"", std::nullopt},     {"automatic", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(i18n::normalize_language_setting(c.text), c.expected) << c.text;
}

TEST(Locale, MeasurementSystem) {
  using M = i18n::MeasurementSystem;
  struct Case {
    Env env;
    M expected;
  };
  const Case cases[] = {
      {{}, M::Us},
      {{{"LANG", "en_US.UTF-8"}}, M::Us},
      {{{"LANG", "en_GB.UTF-8"}}, M::Metric},
      {{{"LANG", "my_MM"}}, M::Us},
      {{{"LANG", "en_LR"}}, M::Us},
      {{{"LANG", "en_us"}}, M::Us},
      {{{"LANG", "sr_Latn_RS"}}, M::Metric},
      {{{"LANG", "es_419"}}, M::Us},
      {{{"LANG", "en"}}, M::Us},
      {{{"LANG", "de-DE@euro"}}, M::Metric},
      {{{"LC_ALL", "en"}, {"LC_MEASUREMENT", "fr_FR"}, {"LANG", "en_US"}}, M::Metric},
      {{{"LC_ALL", "en_US"}, {"LC_MEASUREMENT", "fr_FR"}}, M::Us},
      {{{"LC_MEASUREMENT", "es_419"}, {"LANG", "de_DE"}}, M::Metric},
      {{{"LANG", "C.UTF-8"}}, M::Us},
  };
  for (const Case& c : cases) {
    std::string described;
    for (const auto& [k, v] : c.env) described += k + "=" + v + " ";
    EXPECT_EQ(i18n::measurement_system_in(lookup(c.env)), c.expected) << described;
  }
}

}  // namespace
