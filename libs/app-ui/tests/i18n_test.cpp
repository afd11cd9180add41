// Translation catalogs: the language table, the plural rules, reading and
// checking catalog text, and the lookups through the current language.

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "app-ui/i18n.hpp"
#include "log/log.hpp"

namespace {

namespace i18n = quillet::ui::i18n;
namespace log = quillet::log;

// One sink per test process; it keeps the records of every target.
class RecordingSink : public log::Sink {
 public:
  bool enabled(log::Level, std::string_view) const override { return true; }
  void log(const log::Record& record) override {
    const std::lock_guard lock(mutex);
    records.push_back({record.level, std::string(record.target), std::string(record.message)});
  }
  struct Kept {
    log::Level level;
    std::string target;
    std::string message;
  };
  std::vector<Kept> taken() {
    const std::lock_guard lock(mutex);
    return std::exchange(records, {});
  }
  std::mutex mutex;
  std::vector<Kept> records;
};

RecordingSink& sink() {
  static RecordingSink* installed = [] {
    auto* s = new RecordingSink;
    if (!log::set_sink(s)) ADD_FAILURE() << "another sink is installed";
    log::set_max_level(log::LevelFilter::Trace);
    return s;
  }();
  return *installed;
}

// Restores the thread's language after a test that switches it.
struct LanguageScope {
  explicit LanguageScope(const i18n::Language& row) : previous(i18n::current_language()) {
    i18n::set_current_language(row);
  }
  ~LanguageScope() { i18n::set_current_language(previous); }
  const i18n::Language& previous;
};

std::vector<std::string> parse_errors(std::string_view text, std::size_t forms = 2) {
  std::vector<std::string> errors;
  i18n::TranslationCatalog::parse(text, forms, &errors);
  return errors;
}

// ---- the language table -----------------------------------------------------------

TEST(LanguageTable, RowsCodesFormsAndDirection) {
  struct Row {
    std::string_view code, english;
    std::size_t forms;
  };
  const Row expected[] = {
      {"en", "English", 2},
      {"ja", "Japanese", 1},
      {"zh-hans", "Simplified Chinese", 1},
      {"zh-hant", "Traditional Chinese", 1},
      {"cs", "Czech", 3},
      {"pt-br", "Portuguese (Brazil)", 2},
      {"de", "German", 2},
      {"es", "Spanish", 2},
      {"fr", "French", 2},
      {"ru", "Russian", 3},
      {"kk", "Kazakh", 2},
      {"bg", "Bulgarian", 2},
      {"te", "Telugu", 2},
      {"hu", "Hungarian", 2},
      {"uk", "Ukrainian", 3},
      {"it", "Italian", 2},
      {"ar", "Arabic", 6},
      {"ckb", "Central Kurdish", 2},
      {"fa", "Persian", 2},
      {"pl", "Polish", 3},
      {"sl", "Slovenian", 4},
      {"el", "Greek", 2},
      {"tr", "Turkish", 1},
      {"lt", "Lithuanian", 3},
      {"id", "Indonesian", 1},
      {"vi", "Vietnamese", 1},
      {"fi", "Finnish", 2},
      {"sq", "Albanian", 2},
      {"th", "Thai", 1},
      {"ca", "Catalan", 2},
      {"ro", "Romanian", 3},
      {"lo", "Lao", 1},
      {"hi", "Hindi", 1},
      {"ko", "Korean", 1},
      {"nb", "Norwegian Bokmål", 2},
  };
  ASSERT_EQ(i18n::LANGUAGES.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const i18n::Language& row = i18n::LANGUAGES[i];
    SCOPED_TRACE(row.code);
    EXPECT_EQ(row.code, expected[i].code);
    EXPECT_EQ(row.english_name(), expected[i].english);
    EXPECT_EQ(i18n::plural_form_count(row.plural_rule), expected[i].forms);
    EXPECT_EQ(row.rtl, row.code == "ar" || row.code == "ckb" || row.code == "fa");
    EXPECT_FALSE(row.native_name.empty());
    EXPECT_EQ(i18n::language_codes()[i], row.code);
  }
  EXPECT_TRUE(i18n::LANGUAGES[0].catalog.empty());
  EXPECT_EQ(i18n::LANGUAGES[25].native_name, "Tiếng Việt");
  EXPECT_EQ(i18n::LANGUAGES[2].native_name, "简体中文");
  EXPECT_EQ(i18n::english_name("xx-yy"), "xx-yy");
  EXPECT_EQ(i18n::language_by_code("PT-BR"), &i18n::LANGUAGES[5]);
  EXPECT_EQ(i18n::language_by_code("pt"), nullptr);
  EXPECT_EQ(i18n::language_list().substr(0, 20), "auto, en, ja, zh-han");
}

TEST(LanguageTable, ShippedCatalogsReadWithoutRejectedLines) {
  for (const i18n::Language& row : i18n::LANGUAGES) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(parse_errors(row.catalog, i18n::plural_form_count(row.plural_rule)), std::vector<std::string>{});
  }
}

// ---- plural rules -----------------------------------------------------------------

TEST(PluralRules, FormForCount) {
  struct Case {
    const char* name;
    i18n::PluralRule rule;
    std::vector<std::pair<std::uint64_t, std::size_t>> counts;
  };
  const Case cases[] = {
      {"none", i18n::plural_none, {{0, 0}, {1, 0}, {2, 0}, {1000000, 0}}},
      {"one_other", i18n::plural_one_other, {{0, 1}, {1, 0}, {2, 1}, {21, 1}}},
      {"fr", i18n::plural_fr, {{0, 0}, {1, 0}, {2, 1}, {100, 1}}},
      {"pt", i18n::plural_pt, {{0, 0}, {1, 0}, {2, 1}}},
      {"cs", i18n::plural_cs, {{1, 0}, {2, 1}, {3, 1}, {4, 1}, {0, 2}, {5, 2}, {22, 2}}},
      {"russian",
       i18n::plural_russian,
       {{1, 0}, {21, 0}, {2, 1}, {24, 1}, {0, 2}, {5, 2}, {11, 2}, {12, 2}, {14, 2}, {111, 2}, {101, 0}}},
      {"pl", i18n::plural_pl, {{1, 0}, {2, 1}, {22, 1}, {12, 2}, {5, 2}, {21, 2}, {0, 2}, {112, 2}}},
      {"lt", i18n::plural_lt, {{1, 0}, {21, 0}, {2, 1}, {29, 1}, {10, 2}, {11, 2}, {12, 2}, {19, 2}, {0, 2}}},
      {"ro", i18n::plural_ro, {{1, 0}, {0, 1}, {19, 1}, {101, 1}, {20, 2}, {100, 2}}},
      {"sl", i18n::plural_sl, {{1, 0}, {101, 0}, {2, 1}, {102, 1}, {3, 2}, {4, 2}, {0, 3}, {5, 3}, {11, 3}}},
      {"ar",
       i18n::plural_ar,
       {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {10, 3}, {11, 4}, {99, 4}, {100, 5}, {101, 5}, {102, 5}, {103, 3}, {111, 4}}},
  };
  for (const Case& c : cases) {
    for (const auto& [n, form] : c.counts) EXPECT_EQ(c.rule(n), form) << c.name << " n=" << n;
  }
  // Counts past 32 bits follow the same modulo rules.
  EXPECT_EQ(i18n::plural_russian(10'000'000'001ULL), 0u);
  EXPECT_EQ(i18n::plural_ar(UINT64_MAX), 4u);  // ...615 mod 100 = 15
}

// ---- reading catalogs -------------------------------------------------------------

TEST(CatalogReading, EveryRejectionMessage) {
  struct Case {
    std::string_view line;
    std::string_view error;  // without the "line 1: " prefix
  };
  const Case cases[] = {
      {"\tOpen\tÖffnen\textra", "expected `context<TAB>source<TAB>translation`"},
      {"Open\tÖffnen", "expected `context<TAB>source<TAB>translation`"},
      {"\tOpen\tÖffnen\\", "trailing backslash; use \\\\ for a literal backslash"},
      {"\tOp\\en\tÖffnen", "unknown escape \\e; use \\n, \\t or \\\\"},
      {"\tOpen\tÖff\\ñen", "unknown escape \\ñ; use \\n, \\t or \\\\"},
      {"\t\tÖffnen", "source and translation must be nonempty"},
      {"\tOpen\t", "source and translation must be nonempty"},
      {"@plural\t{n} page\t{n} Seite|{n} Seiten", "plural source must be one|other"},
      {"@plural\ta|b|c\tx|y", "plural source must be one|other"},
      {"@plural\t|{n} pages\tx|y", "English plural forms must be nonempty and have matching placeholders"},
      {"@plural\t{n} page|pages\t{n} x|{n} y", "English plural forms must be nonempty and have matching placeholders"},
      {"@plural\t{n} page|{n} pages\t{n} Seite", "expected 2 nonempty plural forms"},
      {"@plural\t{n} page|{n} pages\t{n} Seite|", "expected 2 nonempty plural forms"},
      {"@plural\t{n} page|{n} pages\t{n} Seite|Seiten", "plural placeholders differ from the English source"},
      {"@ID\tfile.word_count\tWörter", "unknown reserved context \"@ID\""},
      {"@plurals\ta|b\tx|y", "unknown reserved context \"@plurals\""},
      {"@\"x\tOpen\tÖffnen", "unknown reserved context \"@\\\"x\""},
      {"\tOpen {name}\tÖffnen {nom}", "placeholders differ from the English source"},
      {"menu\t{a} and {a}\t{a}", "placeholders differ from the English source"},
      {"\tSave as…\tSpeichern unter", "trailing ellipsis differs from the English source"},
      {"\tSave as\tSpeichern unter…", "trailing ellipsis differs from the English source"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_errors(c.line), std::vector<std::string>{"line 1: " + std::string(c.error)}) << c.line;
  }
}

TEST(CatalogReading, AcceptedShapes) {
  const std::string_view accepted[] = {
      "\tOpen\tÖffnen",
      "\tA\\tB\tC\\tD",  // escaped TABs do not separate columns
      "\tLine\\none\tZeile\\neins",
      "\tBack\\\\slash\tRück\\\\strich",
      "\t{b} of {a}\t{a} von {b}",  // placeholders in any order
      "@id\tfile.word_count\tWörter zählen",
      "@plural\t{n} page|{n} pages\t{n} Seite|{n} Seiten",
      "@plural\t{fields} reads it|{fields} read it\t{fields} liest es|{fields} lesen es",
      "\tSave as…\tSpeichern unter…",
      "calendar date\tMay\tMai",
      "\t{{a}}\t{{a}}",
  };
  for (std::string_view line : accepted) EXPECT_EQ(parse_errors(line), std::vector<std::string>{}) << line;
}

TEST(CatalogReading, LinesCommentsAndDuplicates) {
  const std::string text =
      "# comment\r\n"
      "\r\n"
      "   \t \r\n"
      " #\tNot a comment\tKein Kommentar\r\n"  // 4: an entry (three columns, context " #")
      "\tOpen\tÖffnen\r\n"                     // 5
      "key\tOpen\tÖffnen-Taste\n"              // 6: another context, not a duplicate
      "\tOpen\tAufmachen\n"                    // 7: duplicate, the first stays
      "\tbad\n"                                // 8
      "@id\tfile.open\tDatei öffnen\n"         // 9
      "@id\tfile.open\tnochmal\n"              // 10: duplicate
      "\tLast\tLetzte\r";                      // 11: no line feed, the CR stays
  std::vector<std::string> errors;
  const auto catalog = i18n::TranslationCatalog::parse(text, 2, &errors);
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "line 7: duplicate key \"\" / \"Open\"",
                        "line 8: expected `context<TAB>source<TAB>translation`",
                        "line 10: duplicate key \"@id\" / \"file.open\"",
                    }));
  EXPECT_EQ(catalog.lookup("Open"), "Öffnen");
  EXPECT_EQ(catalog.lookup_ctx("key", "Open"), "Öffnen-Taste");
  EXPECT_EQ(catalog.lookup_ctx(" #", "Not a comment"), "Kein Kommentar");
  EXPECT_EQ(catalog.lookup_id("file.open"), "Datei öffnen");
  EXPECT_EQ(catalog.lookup("Last"), "Letzte\r");
  EXPECT_EQ(catalog.lookup_ctx("missing", "Open"), std::nullopt);
  EXPECT_EQ(catalog.lookup("bad"), std::nullopt);
  EXPECT_EQ(catalog.entry_count(), 5u);
}

TEST(CatalogReading, CrlfReadsLikeLf) {
  const std::string lf = "# head\n\n\tA\tB\n\tbad\nctx\tC\tD\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(parse_errors(lf), parse_errors(crlf));
  EXPECT_EQ(parse_errors(lf), std::vector<std::string>{"line 4: expected `context<TAB>source<TAB>translation`"});
  const auto catalog = i18n::TranslationCatalog::parse(crlf, 2, nullptr);
  EXPECT_EQ(catalog.lookup("A"), "B");
  EXPECT_EQ(catalog.lookup_ctx("ctx", "C"), "D");
}

TEST(CatalogReading, PluralFormCountFollowsTheRule) {
  EXPECT_EQ(parse_errors("@plural\t{n} page|{n} pages\t{n} a|{n} b|{n} c|{n} d|{n} e|{n} f", 6),
            std::vector<std::string>{});
  EXPECT_EQ(parse_errors("@plural\t{n} page|{n} pages\t{n} a|{n} b", 6),
            std::vector<std::string>{"line 1: expected 6 nonempty plural forms"});
  EXPECT_EQ(parse_errors("@plural\t{n} page|{n} pages\t{n} ページ", 1), std::vector<std::string>{});
}

// The log record of each rejected line, and only at the first use of the language.
TEST(CatalogReading, RejectedLinesAreLoggedOnceAtWarn) {
  RecordingSink& records = sink();
  records.taken();
  static const i18n::Language row{"xx", "Test", "\tOpen\tÖffnen\n\tbad\n\tSave as…\tSichern\n", i18n::plural_one_other,
                                  {},   false};
  const LanguageScope scope(row);
  EXPECT_EQ(i18n::tr("Open"), "Öffnen");
  EXPECT_EQ(i18n::tr("Save as…"), "Save as…");
  EXPECT_EQ(i18n::tr("Open"), "Öffnen");
  std::vector<std::string> messages;
  for (const auto& r : records.taken()) {
    if (r.target != "quillet_app_ui::i18n" || !r.message.starts_with("xx ")) continue;
    EXPECT_EQ(r.level, log::Level::Warn);
    messages.push_back(r.message);
  }
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "xx interface catalog: line 2: expected `context<TAB>source<TAB>translation`; that entry "
                          "shows in English",
                          "xx interface catalog: line 3: trailing ellipsis differs from the English source; that "
                          "entry shows in English",
                      }));
}

// ---- lookups ----------------------------------------------------------------------

const i18n::Language& test_language() {
  static const i18n::Language row{"xx",
                                  "Test",
                                  "\tOpen\tÖffnen\n"
                                  "\tDelete\tLöschen\n"
                                  "\tSlow\tLangsam\n"
                                  "scroll speed\tSlow\tGemächlich\n"
                                  "key\tEsc\tEntf\n"
                                  "\tWord count\tWortzahl\n"
                                  "@id\tfile.word_count\tWörter zählen\n"
                                  "@plural\t{n} page|{n} pages\t{n} Seite|{n} Seiten\n"
                                  "@plural\t{fields} reads it|{fields} read it\t{fields} liest|{fields} lesen\n",
                                  i18n::plural_fr,
                                  {},
                                  false};
  return row;
}

TEST(Lookup, EnglishShowsTheCodesTexts) {
  EXPECT_EQ(&i18n::current_language(), &i18n::LANGUAGES[0]);
  EXPECT_EQ(i18n::tr("Open"), "Open");
  EXPECT_EQ(i18n::tr_ctx("scroll speed", "Slow"), "Slow");
  EXPECT_EQ(i18n::plural(1, "{n} page", "{n} pages"), "1 page");
  EXPECT_EQ(i18n::plural(0, "{n} page", "{n} pages"), "0 pages");
  EXPECT_EQ(i18n::menu_label("file.word_count", "Word count"), "Word count");
}

TEST(Lookup, TranslationsContextsIdsAndPlurals) {
  const LanguageScope scope(test_language());
  EXPECT_EQ(i18n::tr("Open"), "Öffnen");
  EXPECT_EQ(i18n::tr("Close"), "Close");
  EXPECT_EQ(i18n::tr_ctx("scroll speed", "Slow"), "Gemächlich");
  EXPECT_EQ(i18n::tr_ctx("animation effects", "Slow"), "Langsam");  // falls back to plain
  EXPECT_EQ(i18n::tr_ctx("key", "Esc"), "Entf");
  // A key name never takes the plain translation of the command of the same name.
  EXPECT_EQ(i18n::tr_ctx("key", "Delete"), "Delete");
  EXPECT_EQ(i18n::tr_ctx("menu", "Delete"), "Löschen");
  EXPECT_EQ(i18n::menu_label("file.word_count", "Word count"), "Wörter zählen");
  EXPECT_EQ(i18n::menu_label("file.other_count", "Word count"), "Wortzahl");
  EXPECT_EQ(i18n::menu_label("file.none", "Rotate"), "Rotate");
  // The French rule: 0 and 1 take the first form.
  EXPECT_EQ(i18n::plural(0, "{n} page", "{n} pages"), "0 Seite");
  EXPECT_EQ(i18n::plural(1, "{n} page", "{n} pages"), "1 Seite");
  EXPECT_EQ(i18n::plural(2, "{n} page", "{n} pages"), "2 Seiten");
  EXPECT_EQ(i18n::plural(18446744073709551615ULL, "{n} page", "{n} pages"), "18446744073709551615 Seiten");
  // Without an entry the English choice holds, even for 0 in a language that groups it with 1.
  EXPECT_EQ(i18n::plural(0, "{n} file", "{n} files"), "0 files");
  EXPECT_EQ(i18n::plural(1, "{n} file", "{n} files"), "1 file");
  // Only {n} is filled; other placeholders wait for substitute.
  EXPECT_EQ(i18n::plural(3, "{fields} reads it", "{fields} read it"), "{fields} lesen");
}

TEST(Lookup, ViewsBorrowFromCatalogOrArgument) {
  const LanguageScope scope(test_language());
  const std::string missing = "Not in the catalog";
  EXPECT_EQ(i18n::tr(missing).data(), missing.data());
  const std::string_view first = i18n::tr("Open");
  EXPECT_EQ(i18n::tr(std::string("Open").c_str()).data(), first.data());
  EXPECT_EQ(i18n::tr_ctx("key", missing).data(), missing.data());
}

// tr hands out a view, so it refuses a temporary string.
template <typename S>
concept TrAccepts = requires(S&& s) {
  i18n::tr(std::forward<S>(s));
};
template <typename S>
concept TrCtxAccepts = requires(S&& s) {
  i18n::tr_ctx("key", std::forward<S>(s));
};
static_assert(!TrAccepts<std::string>);
static_assert(TrAccepts<std::string&>);
static_assert(TrAccepts<const std::string&>);
static_assert(TrAccepts<const char*>);
static_assert(TrAccepts<std::string_view>);
static_assert(!TrCtxAccepts<std::string>);
static_assert(TrCtxAccepts<const char (&)[5]>);

TEST(Lookup, ThreadsKeepTheirOwnLanguage) {
  const LanguageScope scope(test_language());
  std::string other_thread;
  std::thread([&] { other_thread = i18n::tr("Open"); }).join();
  EXPECT_EQ(other_thread, "Open");
  EXPECT_EQ(i18n::tr("Open"), "Öffnen");
}

TEST(Lookup, ConcurrentFirstUseBuildsTheCatalogOnce) {
  RecordingSink& records = sink();
  records.taken();
  static const i18n::Language row{"yy", "Test", "\tOpen\tAuf\n\tbroken\n", i18n::plural_one_other, {}, false};
  EXPECT_FALSE(row.catalog_cell.built());
  std::vector<std::thread> threads;
  std::atomic<int> translated{0};
  std::set<const char*> addresses;
  std::mutex mutex;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      i18n::set_current_language(row);
      const std::string_view text = i18n::tr("Open");
      if (text == "Auf") ++translated;
      const std::lock_guard lock(mutex);
      addresses.insert(text.data());
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_TRUE(row.catalog_cell.built());
  EXPECT_EQ(translated.load(), 8);
  EXPECT_EQ(addresses.size(), 1u);
  int warnings = 0;
  for (const auto& r : records.taken()) warnings += r.message.starts_with("yy interface catalog:");
  EXPECT_EQ(warnings, 1);
}

#ifdef QUILLET_I18N_KEY_CHECK
TEST(Lookup, TextMissingFromTheKeyListIsReportedOnce) {
  RecordingSink& records = sink();
  records.taken();
  (void)i18n::tr("A text no code looks up");
  (void)i18n::tr("A text no code looks up");
  (void)i18n::tr_ctx("nowhere", "Open");
  std::vector<std::string> messages;
  for (const auto& r : records.taken()) {
    if (r.target == "quillet_app_ui::i18n") messages.push_back(r.message);
  }
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "interface text missing from the key list: \"\" / \"A text no code looks up\"",
                          "interface text missing from the key list: \"nowhere\" / \"Open\"",
                      }));
}
#endif

// ---- placeholders and white space -------------------------------------------------

TEST(Substitute, Placeholders) {
  struct Case {
    std::string_view text, expected;
  };
  const Case cases[] = {
      {"{a} and {b}", "x and {b}"}, {"{a", "{a"}, {"}{a}", "}x"}, {"{{a}}", "{{a}}"},       {"{a}{a}", "xx"},
      {"no braces", "no braces"},   {"", ""},     {"{}", "{}"},   {"a {b} {a", "a {b} {a"},
  };
  for (const Case& c : cases) EXPECT_EQ(i18n::substitute(c.text, {{"a", "x"}}), c.expected) << c.text;
  // Values are not scanned again; the first pair of a name wins.
  EXPECT_EQ(i18n::substitute("{a}", {{"a", "{b}"}, {"b", "y"}}), "{b}");
  EXPECT_EQ(i18n::substitute("{a}", {{"a", "1"}, {"a", "2"}}), "1");
}

TEST(Substitute, PlaceholderNames) {
  using Names = std::vector<std::string_view>;
  EXPECT_EQ(i18n::placeholder_names("{b} of {a} and {b}"), (Names{"a", "b", "b"}));
  EXPECT_EQ(i18n::placeholder_names("{{a}} {x"), (Names{"{a"}));
  EXPECT_EQ(i18n::placeholder_names("none } {"), Names{});
}

TEST(CollapseWhitespace, RunsBecomeOneSpace) {
  EXPECT_EQ(i18n::collapse_whitespace("  one\ttwo\n\nthree  "), "one two three");
  EXPECT_EQ(i18n::collapse_whitespace("a\u00A0\u2003b\u3000"), "a b");
  EXPECT_EQ(i18n::collapse_whitespace(" \r\n "), "");
  EXPECT_EQ(i18n::collapse_whitespace("日本語 テキスト"), "日本語 テキスト");
}

}  // namespace
