// Language names: their own script when the fonts can draw it, else English.

#include <set>

#include <gtest/gtest.h>

#include "app-ui/language_names.hpp"

namespace {

namespace ui = quillet::ui;
namespace i18n = quillet::ui::i18n;

// Fonts that cover Latin-1, Latin Extended-A and Vietnamese, like the built-in faces
// without fallbacks; every character asked about is recorded.
struct LatinFonts {
  std::set<char32_t> asked;
  ui::GlyphCoverage coverage() {
    return [this](char32_t c) {
      asked.insert(c);
      return c < 0x250 || (c >= 0x1E00 && c <= 0x1EFF);
    };
  }
};

TEST(LanguageNames, FontsCanShow) {
  LatinFonts fonts;
  EXPECT_TRUE(ui::fonts_can_show(fonts.coverage(), "English"));
  EXPECT_TRUE(ui::fonts_can_show(fonts.coverage(), ""));
  EXPECT_TRUE(fonts.asked.empty());  // ASCII is never looked up
  EXPECT_TRUE(ui::fonts_can_show(fonts.coverage(), "Español"));
  EXPECT_EQ(fonts.asked, std::set<char32_t>{U'ñ'});
  EXPECT_FALSE(ui::fonts_can_show(fonts.coverage(), "ไทย"));
  // Stops at the first character without a glyph.
  fonts.asked.clear();
  EXPECT_FALSE(ui::fonts_can_show(fonts.coverage(), "Русский"));
  EXPECT_EQ(fonts.asked, std::set<char32_t>{U'Р'});
  // Without fonts (before the first frame) only ASCII shows.
  EXPECT_TRUE(ui::fonts_can_show(nullptr, "Deutsch"));
  EXPECT_FALSE(ui::fonts_can_show(nullptr, "Čeština"));
}

TEST(LanguageNames, NativeNameOrEnglish) {
  LatinFonts fonts;
  struct Case {
    std::string_view code, name;
  };
  const Case cases[] = {
      {"vi", "Tiếng Việt"}, {"cs", "Čeština"}, {"nb", "Norsk bokmål"}, {"th", "Thai"},
      {"ja", "Japanese"},   {"ar", "Arabic"},  {"ru", "Russian"},      {"en", "English"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::language_display_name(*i18n::language_by_code(c.code), fonts.coverage()), c.name) << c.code;
    EXPECT_EQ(ui::date_language_name(c.code, fonts.coverage()), c.name) << c.code;
  }
  const ui::GlyphCoverage everything = [](char32_t) { return true; };
  for (const i18n::Language& row : i18n::LANGUAGES) {
    EXPECT_EQ(ui::language_display_name(row, everything), row.native_name);
    EXPECT_EQ(ui::date_language_name(row.code, everything), row.native_name);
  }
  EXPECT_EQ(ui::date_language_name("ZH-HANS", everything), "简体中文");
}

TEST(LanguageNames, InterfaceChoices) {
  LatinFonts fonts;
  const auto choices = ui::interface_language_choices(fonts.coverage());
  ASSERT_EQ(choices.size(), 3u);
  EXPECT_EQ(choices[0].row, i18n::language_by_code("vi"));
  EXPECT_EQ(choices[0].name, "Tiếng Việt");
  EXPECT_EQ(choices[1].row, &i18n::LANGUAGES[0]);
  EXPECT_EQ(choices[1].name, "English");
  EXPECT_EQ(choices[2].row, i18n::language_by_code("zh-hans"));
  EXPECT_EQ(choices[2].name, "Simplified Chinese");
  const auto with_cjk = ui::interface_language_choices([](char32_t) { return true; });
  EXPECT_EQ(with_cjk[2].name, "简体中文");
}

}  // namespace
