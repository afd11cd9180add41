// Font licence verdicts, name keys and substitution verdicts.

#include "fonts/licence.hpp"

#include <gtest/gtest.h>

#include "fonts/faces.hpp"
#include "program_fixture.hpp"

namespace quillet::fonts {
namespace {

using namespace testing;

constexpr const char* kUnlicensed =
    "select an openly licensed font whose name table declares its licence (OFL, Apache, Ubuntu, Bitstream Vera or MIT)";
constexpr const char* kAdobe = "Adobe-authored font assets are excluded by the project's asset policy";

std::string verdict(const std::vector<NameRecord>& names) {
  FontRecipe recipe;
  recipe.names = names;
  auto r = font_licence(build_font(recipe));
  return r ? "ok" : r.error();
}

NameRecord win(uint16_t id, std::u16string_view text) { return {3, 1, 0x409, id, utf16be(text)}; }

TEST(FontNameKey, Keys) {
  EXPECT_EQ(font_name_key("XYZABC+Times-Roman"), "timesroman");
  EXPECT_EQ(font_name_key("A+B+C"), "c");
  EXPECT_EQ(font_name_key("Foo+"), "");
  EXPECT_EQ(font_name_key("\u00C9t\u00E9 Sans"), "tsans");
  EXPECT_EQ(font_name_key("ABCDEF+Open Sans-Bold"), font_name_key("OpenSans Bold"));
  EXPECT_EQ(font_name_key("OpenSans Bold"), "opensansbold");
}

TEST(FontLicence, LicencePatterns) {
  const NameRecord family = win(1, u"Sample Sans");
  EXPECT_EQ(verdict({family, win(13, u"Licensed under the Apache License, Version 2.0")}), "ok");
  EXPECT_EQ(verdict({family, win(13, u"This Font Software is licensed under the SIL Open Font License")}), "ok");
  EXPECT_EQ(verdict({family, win(13, u"licensed under the sil open font license")}), kUnlicensed);
  EXPECT_EQ(verdict({family}), kUnlicensed);
  // Spread over several records: judged on their concatenation.
  EXPECT_EQ(verdict({family, win(13, u"Bitstream "), {1, 0, 0, 13, "Vera"}}), "ok");
  // Records after one that cannot be decoded are not read.
  EXPECT_EQ(verdict({family, {3, 2, 0x411, 13, "\x82\xA0"}, win(13, u"MIT License")}), kUnlicensed);
}

TEST(FontLicence, ExclusionsComeFirst) {
  const NameRecord ofl = win(13, u"SIL Open Font License");
  EXPECT_EQ(verdict({win(1, u"Source Sans 3"), ofl}), "this font family is excluded by the project's asset policy");
  EXPECT_EQ(verdict({win(1, u"Noto Serif CJK JP"), ofl}), "this font family is excluded by the project's asset policy");
  EXPECT_EQ(verdict({win(1, u"Sample"), win(0, u"Copyright ADOBE Systems"), ofl}), kAdobe);
  EXPECT_EQ(verdict({win(1, u"Sample"), win(8, u"adobe"), ofl}), kAdobe);
  EXPECT_EQ(verdict({win(0, u"Copyright Adobe"), ofl}), "the font has no family name");
}

TEST(FontLicence, ProgramsThatCannotBeRead) {
  FontRecipe recipe;
  recipe.names = {win(1, u"Sample"), win(13, u"MIT License")};
  const std::string font = build_font(recipe);
  EXPECT_EQ(font_licence("ttcf" + font.substr(4)).error(),
            "select a standalone TrueType/OpenType font (not a font collection)");
  recipe.fs_type = 0x0002;
  EXPECT_EQ(font_licence(build_font(recipe)).error(),
            "this font's embedding permissions prohibit editable outline embedding");
}

TEST(FontLicence, BuiltinFacesAreOpenlyLicensed) {
  for (std::string_view data : {inter_regular_data(), inter_semibold_data(), dancing_script_data()}) {
    auto r = font_licence(data);
    EXPECT_TRUE(r) << (r ? "" : r.error());
  }
}

TEST(KnownFonts, EmptyList) {
  EXPECT_TRUE(find_known_fonts("Inter").empty());
  EXPECT_TRUE(find_known_fonts("").empty());
}

TEST(SubstitutionVerdict, Cases) {
  struct Case {
    FontFacts facts;
    FontSubstitution::Kind kind;
    StandardFont font;
    SubstitutionReason reason;
  };
  using K = FontSubstitution::Kind;
  using R = SubstitutionReason;
  const Case cases[] = {
      {{"Arial-BoldMT", std::nullopt, 0, true}, K::None, kNoStandardFont, R::Embedded},
      {{"Arial-BoldMT", std::nullopt, 0, false}, K::Standard, kHelveticaBold, R::ExactMetrics},
      {{"LiberationSerif-Italic", std::nullopt, 0, false}, K::Standard, kTimesItalic, R::NameHint},
      {{"Unknown", std::nullopt, 1 | 64, false}, K::Standard, kCourierOblique, R::DescriptorFlags},
      {{"Unknown", std::nullopt, 2 | 262144, false}, K::Standard, kTimesBold, R::DescriptorFlags},
      {{"Unknown", std::nullopt, 1 | 2 | 64 | 262144, false}, K::Standard, kCourierBoldOblique, R::DescriptorFlags},
      {{"Unknown", std::nullopt, 0, false}, K::Standard, kHelvetica, R::DescriptorFlags},
      {{"KozMinPr6N", "Japan1", 0, false}, K::None, kNoStandardFont, R::NoFaceForScript},
      {{"Unknown", "Identity", 0, false}, K::Standard, kHelvetica, R::DescriptorFlags},
  };
  for (const Case& c : cases) {
    const FontSubstitution v = substitution_verdict(c.facts);
    EXPECT_EQ(v.kind, c.kind) << c.facts.base_font;
    EXPECT_EQ(v.reason, c.reason) << c.facts.base_font;
    if (c.kind == K::Standard) {
      EXPECT_EQ(v.standard, c.font) << c.facts.base_font;
    }
  }
}

}  // namespace
}  // namespace quillet::fonts
