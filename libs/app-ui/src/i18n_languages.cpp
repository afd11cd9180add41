// The table of interface languages, with their catalogs compiled in.

#include <algorithm>

#include "app-ui/i18n.hpp"

namespace quillet::ui::i18n {
namespace {
#include "i18n_catalogs.inc"
}  // namespace

constinit const std::array<Language, 35> LANGUAGES{{
    {"en", "English", {}, plural_one_other, {}, false},
    {"ja", "日本語", kCatalog_ja, plural_none, {}, false},
    {"zh-hans", "简体中文", kCatalog_zh_hans, plural_none, {}, false},
    {"zh-hant", "繁體中文", kCatalog_zh_hant, plural_none, {}, false},
    {"cs", "Čeština", kCatalog_cs, plural_cs, {}, false},
    {"pt-br", "Português (Brasil)", kCatalog_pt_br, plural_pt, {}, false},
    {"de", "Deutsch", kCatalog_de, plural_one_other, {}, false},
    {"es", "Español", kCatalog_es, plural_one_other, {}, false},
    {"fr", "Français", kCatalog_fr, plural_fr, {}, false},
    {"ru", "Русский", kCatalog_ru, plural_russian, {}, false},
    {"kk", "Қазақша", kCatalog_kk, plural_one_other, {}, false},
    {"bg", "Български", kCatalog_bg, plural_one_other, {}, false},
    {"te", "తెలుగు", kCatalog_te, plural_one_other, {}, false},
    {"hu", "Magyar", kCatalog_hu, plural_one_other, {}, false},
    {"uk", "Українська", kCatalog_uk, plural_russian, {}, false},
    {"it", "Italiano", kCatalog_it, plural_one_other, {}, false},
    {"ar", "العربية", kCatalog_ar, plural_ar, {}, true},
    {"ckb", "کوردیی ناوەندی", kCatalog_ckb, plural_one_other, {}, true},
    {"fa", "فارسی", kCatalog_fa, plural_fr, {}, true},
    {"pl", "Polski", kCatalog_pl, plural_pl, {}, false},
    {"sl", "Slovenščina", kCatalog_sl, plural_sl, {}, false},
    {"el", "Ελληνικά", kCatalog_el, plural_one_other, {}, false},
    {"tr", "Türkçe", kCatalog_tr, plural_none, {}, false},
    {"lt", "Lietuvių", kCatalog_lt, plural_lt, {}, false},
    {"id", "Bahasa Indonesia", kCatalog_id, plural_none, {}, false},
    {"vi", "Tiếng Việt", kCatalog_vi, plural_none, {}, false},
    {"fi", "Suomi", kCatalog_fi, plural_one_other, {}, false},
    {"sq", "Shqip", kCatalog_sq, plural_one_other, {}, false},
    {"th", "ไทย", kCatalog_th, plural_none, {}, false},
    {"ca", "Català", kCatalog_ca, plural_one_other, {}, false},
    {"ro", "Română", kCatalog_ro, plural_ro, {}, false},
    {"lo", "ພາສາລາວ", kCatalog_lo, plural_none, {}, false},
    {"hi", "हिन्दी", kCatalog_hi, plural_none, {}, false},
    {"ko", "한국어", kCatalog_ko, plural_none, {}, false},
    {"nb", "Norsk bokmål", kCatalog_nb, plural_one_other, {}, false},
}};

namespace {

struct EnglishName {
  std::string_view code;
  std::string_view name;
};

constexpr EnglishName kEnglishNames[] = {
    {"en", "English"},
    {"ja", "Japanese"},
    {"zh-hans", "Simplified Chinese"},
    {"zh-hant", "Traditional Chinese"},
    {"cs", "Czech"},
    {"pt-br", "Portuguese (Brazil)"},
    {"de", "German"},
    {"es", "Spanish"},
    {"fr", "French"},
    {"ru", "Russian"},
    {"kk", "Kazakh"},
    {"bg", "Bulgarian"},
    {"te", "Telugu"},
    {"hu", "Hungarian"},
    {"uk", "Ukrainian"},
    {"it", "Italian"},
    {"ar", "Arabic"},
    {"ckb", "Central Kurdish"},
    {"fa", "Persian"},
    {"pl", "Polish"},
    {"sl", "Slovenian"},
    {"el", "Greek"},
    {"tr", "Turkish"},
    {"lt", "Lithuanian"},
    {"id", "Indonesian"},
    {"vi", "Vietnamese"},
    {"fi", "Finnish"},
    {"sq", "Albanian"},
    {"th", "Thai"},
    {"ca", "Catalan"},
    {"ro", "Romanian"},
    {"lo", "Lao"},
    {"hi", "Hindi"},
    {"ko", "Korean"},
    {"nb", "Norwegian Bokmål"},
};

constexpr std::array<std::string_view, 35> kCodes = [] {
  std::array<std::string_view, 35> codes{};
  for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = kEnglishNames[i].code;
  return codes;
}();

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ascii_nocase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::string_view english_name(std::string_view code) {
  for (const EnglishName& entry : kEnglishNames) {
    if (entry.code == code) return entry.name;
  }
  return code;
}

std::string_view Language::english_name() const { return i18n::english_name(code); }

const Language* language_by_code(std::string_view code) {
  for (const Language& row : LANGUAGES) {
    if (equal_ascii_nocase(row.code, code)) return &row;
  }
  return nullptr;
}

std::span<const std::string_view> language_codes() { return kCodes; }

std::optional<std::string_view> find_language(std::string_view code) {
  if (const Language* row = language_by_code(code)) return row->code;
  return std::nullopt;
}

std::string language_list() {
  std::string out = "auto";
  for (const Language& row : LANGUAGES) {
    out += ", ";
    out += row.code;
  }
  return out;
}

std::optional<std::string_view> normalize_language_setting(std::string_view text) {
  if (equal_ascii_nocase(text, "auto")) return "auto";
  return find_language(text);
}

}  // namespace quillet::ui::i18n
