#pragma once
// Interface texts: English in the code, translated at display time from the
// catalogs compiled into the program, one per language (English has none).
// Which language a lookup speaks is the calling thread's current language;
// every thread starts in English.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillet::ui::i18n {

// The log target of rejected catalog lines.
inline constexpr std::string_view kLogTarget = "quillet_app_ui::i18n";
// Counts 0..kPluralProbeMax decide how many forms a language's rule has.
inline constexpr std::uint64_t kPluralProbeMax = 1000;

// ---- plural rules ---------------------------------------------------------------

// A count to the index of a plural form.
using PluralRule = std::size_t (*)(std::uint64_t n);

std::size_t plural_none(std::uint64_t n);
std::size_t plural_one_other(std::uint64_t n);
std::size_t plural_fr(std::uint64_t n);
std::size_t plural_pt(std::uint64_t n);
std::size_t plural_cs(std::uint64_t n);
std::size_t plural_russian(std::uint64_t n);
std::size_t plural_pl(std::uint64_t n);
std::size_t plural_lt(std::uint64_t n);
std::size_t plural_ro(std::uint64_t n);
std::size_t plural_sl(std::uint64_t n);
std::size_t plural_ar(std::uint64_t n);

// One more than the largest index the rule gives for 0..kPluralProbeMax.
std::size_t plural_form_count(PluralRule rule);

// ---- catalogs -------------------------------------------------------------------

struct Language;

// Hashing that lets the maps be probed with a string_view, without building a
// std::string per lookup.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};
template <typename V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

// The parsed catalog of one language. Immutable once built.
class TranslationCatalog {
 public:
  TranslationCatalog() = default;

  // Reads and checks the row's catalog text, logging each rejected line at
  // warn; the accepted entries make the four maps.
  static TranslationCatalog load(const Language& row);
  // The same reading, returning the error texts (each already "line N: …")
  // instead of logging them. `load` is this plus the log records.
  static TranslationCatalog parse(std::string_view text, std::size_t forms, std::vector<std::string>* errors);

  std::optional<std::string_view> lookup(std::string_view text) const;
  std::optional<std::string_view> lookup_ctx(std::string_view context, std::string_view text) const;
  std::optional<std::string_view> lookup_id(std::string_view command_id) const;
  // The forms of a "one|other" source, in the rule's index order.
  const std::vector<std::string>* lookup_plural(std::string_view one_other) const;

  std::size_t entry_count() const;

 private:
  TextMap<std::string> plain_;
  TextMap<TextMap<std::string>> by_context_;
  TextMap<std::string> by_id_;
  TextMap<std::vector<std::string>> plurals_;
};

// Holds a language's catalog once it is built. The first user builds it while
// others wait; afterwards it is read without locks and stays until the
// process ends.
class CatalogCell {
 public:
  constexpr CatalogCell() = default;
  CatalogCell(const CatalogCell&) = delete;
  CatalogCell& operator=(const CatalogCell&) = delete;

  const TranslationCatalog& get(const Language& row) const;
  bool built() const { return catalog_.load(std::memory_order_acquire) != nullptr; }

 private:
  mutable std::once_flag once_;
  mutable std::atomic<const TranslationCatalog*> catalog_{nullptr};
};

// One interface language. Rows are referred to, never copied.
struct Language {
  std::string_view code;         // lower case, unique ("pt-br")
  std::string_view native_name;  // the name in the language itself
  std::string_view catalog;      // UTF-8 catalog text; empty for English
  PluralRule plural_rule;
  CatalogCell catalog_cell;
  bool rtl;

  // The English name of the row's code ("Vietnamese").
  std::string_view english_name() const;
  // The parsed catalog, built on first use.
  const TranslationCatalog& translations() const { return catalog_cell.get(*this); }
};

// The 35 interface languages in table order; row 0 (English) is the fallback.
extern const std::array<Language, 35> LANGUAGES;

// The English name of a code of the table; any other code is returned as is.
std::string_view english_name(std::string_view code);

// The row whose code equals `code` without regard to ASCII case, or null.
const Language* language_by_code(std::string_view code);
// The 35 interface language codes in table order.
std::span<const std::string_view> language_codes();
// The table's spelling of a code compared without regard to ASCII case.
std::optional<std::string_view> find_language(std::string_view code);
// "auto" followed by every code, joined by ", ".
std::string language_list();

// ---- current language -----------------------------------------------------------

// The calling thread's language; English until set.
const Language& current_language();
void set_current_language(const Language& row);

// ---- lookups --------------------------------------------------------------------

// The translation of an English interface text, else the text itself. The
// view borrows from the catalog (alive until exit) or from the argument, so a
// temporary string is refused.
std::string_view tr(std::string_view english);
std::string_view tr(const char* english);
std::string_view tr(std::string&& english) = delete;

// A text under a disambiguating context: its translation there, else its plain
// translation, else the text. Key names (context "key") never fall back to a
// plain translation.
std::string_view tr_ctx(std::string_view context, std::string_view english);
std::string_view tr_ctx(std::string_view context, const char* english);
std::string_view tr_ctx(std::string_view context, std::string&& english) = delete;

// Marks a text held in a table for the key list; translate it with `tr` where
// it is shown.
constexpr std::string_view tr_noop(std::string_view english) { return english; }
constexpr std::string_view tr_noop_ctx(std::string_view, std::string_view english) { return english; }

// A menu item's label: the catalog's entry for the command id, else the
// translation of the English label.
std::string menu_label(std::string_view command_id, std::string_view english_label);

// The form of "one|other" for the count, with {n} filled in; the English
// choice when the catalog lacks the pair.
std::string plural(std::uint64_t n, std::string_view one, std::string_view other);

// Fills each {name} placeholder with the first pair of that name; other
// placeholders and an unmatched "{" stay as they are. Values are not rescanned.
std::string substitute(std::string_view text, std::span<const std::pair<std::string_view, std::string_view>> values);
std::string substitute(std::string_view text,
                       std::initializer_list<std::pair<std::string_view, std::string_view>> values);

// The {name} placeholders of a text, sorted by bytes.
std::vector<std::string_view> placeholder_names(std::string_view text);

// The text on one line: runs of Unicode white space become one space, and
// leading and trailing white space go.
std::string collapse_whitespace(std::string text);

// ---- system language and units --------------------------------------------------

// Reads one environment variable; none when unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
// The process environment.
std::optional<std::string> process_env(std::string_view name);

// Lower-case language tags of a locale name, most specific first
// (zh_TW.UTF-8 gives zh-tw, zh-hant, zh).
std::vector<std::string> locale_candidates(std::string_view locale);
// The row of a locale name: "C" and "POSIX" give English; none when no
// candidate is a code of the table.
const Language* language_for_locale(std::string_view locale);

// The system's language from LC_ALL, LC_MESSAGES and LANG, then the preferred
// list in LANGUAGE (colon separated), else English.
const Language& detect_language_in(const EnvLookup& env);
// The same from the process environment, computed once per process.
const Language& detect_language();

// "auto" for "auto" in any ASCII case; the table's code for a code in any
// ASCII case; none otherwise. The text is not trimmed.
std::optional<std::string_view> normalize_language_setting(std::string_view text);

enum class MeasurementSystem : uint8_t { Metric, Us };
// From the region of LC_ALL, LC_MEASUREMENT, LANG (the first with a region).
MeasurementSystem measurement_system_in(const EnvLookup& env);
// The same from the process environment, once per process.
MeasurementSystem measurement_system();

}  // namespace quillet::ui::i18n
