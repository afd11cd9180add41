// Interface faces and families, their installation with the system's
// fallbacks and Arial, the checks that keep bad files out of the atlas, and
// the atlas itself: merged sources, baked characters, run-time additions at
// a limited rate, and the coverage query.

#include "app-ui/interface_fonts.hpp"

#include <imgui.h>

#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

#include "font_fixture.hpp"
#include "fonts/faces.hpp"
#include "window/context.hpp"

namespace {

using namespace quillet::ui;
using namespace quillet::ui::theme;
using font_fixture::Env;
using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

std::string describe(const Strings& list) {
  std::string out;
  for (const auto& s : list) out += (out.empty() ? "" : ", ") + s;
  return "[" + out + "]";
}

// A mismatch of a family's order, or nothing.
std::string order_problem(const FontDefinitions& d, std::string_view family, const Strings& expected) {
  const Strings& got = d.family(family);
  if (got == expected) return {};
  return std::string(family) + " is " + describe(got) + ", expected " + describe(expected) + "\n";
}

class FreshProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!font_fixture::have_system_fonts()) GTEST_SKIP() << "system fonts for the fixtures are missing";
  }
};

const Strings kFallbacksOfFixture = {"system-devanagari-fallback", "system-telugu-fallback",
                                     "system-hebrew-fallback", "system-fallback"};
Strings join(Strings a, const Strings& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(InterfaceFonts, EmbeddedDefinitions) {
  const FontDefinitions d = font_definitions();
  EXPECT_EQ(d.family(kProportional), (Strings{"Inter", "ProggyClean"}));
  EXPECT_EQ(d.family(kMonospace), (Strings{"JetBrainsMono", "Inter", "ProggyClean"}));
  EXPECT_EQ(d.family(kMedium), (Strings{"Inter-Medium", "Inter", "ProggyClean"}));
  EXPECT_EQ(d.family(kSemibold), (Strings{"Inter-SemiBold", "Inter", "ProggyClean"}));
  // Registered from the program's data without a copy, as TrueType fonts.
  const std::pair<std::string_view, std::string_view> embedded[] = {
      {kInter, quillet::fonts::inter_regular_data()},
      {kInterMedium, quillet::fonts::inter_medium_data()},
      {kInterSemiBold, quillet::fonts::inter_semibold_data()},
      {kJetBrainsMono, quillet::fonts::jetbrains_mono_data()},
  };
  for (const auto& [name, data] : embedded) {
    const FontFace& face = d.faces.at(std::string(name));
    EXPECT_EQ(face.bytes.data(), data.data()) << name;
    EXPECT_EQ(face.bytes.substr(0, 4), std::string_view("\0\1\0\0", 4)) << name;
    EXPECT_EQ(face.owner, nullptr);
    EXPECT_FALSE(face.options.hinting) << name;
    EXPECT_EQ(face.options.auto_hint, name != kJetBrainsMono) << name;
    EXPECT_FALSE(check_face(face)) << name;
  }
  // The four faces are distinct fonts.
  EXPECT_NE(quillet::fonts::inter_medium_data(), quillet::fonts::inter_regular_data());
  EXPECT_NE(quillet::fonts::inter_medium_data(), quillet::fonts::inter_semibold_data());
}

TEST_F(FreshProcess, WindowsFontsFolderWithArial) {
  font_fixture::WindowsFolder folder;
  Env env{{"WINDIR", folder.dir.path().string()}, {"QUILLET_SYSTEM_FONTS", std::nullopt}};
  const auto check = [] {
    const FontDefinitions d = install_fonts(FallbackVariant::Default);
    const Strings fallbacks = kFallbacksOfFixture;
    return order_problem(d, kProportional, join({"ketrel-arial", "Inter", "ProggyClean"}, fallbacks)) +
           order_problem(d, kMonospace, join({"JetBrainsMono", "Inter", "ProggyClean"}, fallbacks)) +
           order_problem(d, kMedium, join({"ketrel-arial", "Inter-Medium", "Inter", "ProggyClean"}, fallbacks)) +
           order_problem(d, kSemibold, join({"ketrel-arial", "Inter-SemiBold", "Inter", "ProggyClean"}, fallbacks));
  };
  EXPECT_IN_FRESH_PROCESS(check);
}

TEST_F(FreshProcess, WithoutArial) {
  font_fixture::WindowsFolder folder(false);
  Env env{{"WINDIR", folder.dir.path().string()}, {"QUILLET_SYSTEM_FONTS", std::nullopt}};
  const auto check = [] {
    const FontDefinitions d = install_fonts(FallbackVariant::Default);
    std::string problem = d.faces.contains("ketrel-arial") ? "Arial registered\n" : "";
    // Without "arial.ttf" the Hebrew slot has no candidate left either.
    const Strings fallbacks = {"system-devanagari-fallback", "system-telugu-fallback", "system-fallback"};
    return problem + order_problem(d, kMedium, join({"Inter-Medium", "Inter", "ProggyClean"}, fallbacks));
  };
  EXPECT_IN_FRESH_PROCESS(check);
}

TEST_F(FreshProcess, SystemFontsOffRegistersNoSystemFace) {
  font_fixture::WindowsFolder folder;
  for (const char* windir : {"fixture", "unset"}) {
    Env env{{"WINDIR", std::string_view(windir) == "unset" ? std::nullopt
                                                          : std::optional<std::string>(folder.dir.path().string())},
            {"SystemRoot", std::nullopt},
            {"QUILLET_SYSTEM_FONTS", "0"}};
    const auto check = [] {
      std::string problem;
      for (auto variant : {FallbackVariant::Default, FallbackVariant::SimplifiedChinese}) {
        const FontDefinitions d = install_fonts(variant);
        for (const auto& [name, face] : d.faces) {
          if (name.starts_with("system-")) problem += name + " registered\n";
        }
        for (const auto& [family, list] : d.families) {
          for (const auto& name : list) {
            if (name.starts_with("system-")) problem += name + " in " + family + "\n";
          }
        }
        problem += order_problem(d, kProportional, {"ketrel-arial", "Inter", "ProggyClean"});
        problem += order_problem(d, kMonospace, {"JetBrainsMono", "Inter", "ProggyClean"});
      }
      return problem;
    };
    EXPECT_IN_FRESH_PROCESS(check);
  }
}

TEST_F(FreshProcess, LinuxFallbacksFromFontconfig) {
  Env env{{"WINDIR", std::nullopt}, {"SystemRoot", std::nullopt}, {"QUILLET_SYSTEM_FONTS", std::nullopt}};
  const auto check = [] {
    const Strings fallbacks = {"system-devanagari-fallback", "system-telugu-fallback", "system-sinhala-fallback",
                               "system-tamil-fallback",      "system-hebrew-fallback", "system-hangul-fallback",
                               "system-fallback"};
    const FontDefinitions plain = install_fonts(FallbackVariant::Default);
    const FontDefinitions hant = install_fonts(FallbackVariant::TraditionalChinese);
    std::string problem = order_problem(plain, kProportional, join({"ketrel-arial", "Inter", "ProggyClean"}, fallbacks)) +
                          order_problem(hant, kMonospace, join({"JetBrainsMono", "Inter", "ProggyClean"}, fallbacks));
    // Only the language slot differs between the variants.
    if (plain.faces.at("system-fallback").bytes.data() == hant.faces.at("system-fallback").bytes.data()) {
      problem += "the Chinese variant kept the Arabic face\n";
    }
    if (plain.faces.at("system-hangul-fallback").bytes.data() != hant.faces.at("system-hangul-fallback").bytes.data()) {
      problem += "a script slot was read again\n";
    }
    if (!family_covers(hant, kProportional, U'\u8AAA')) problem += "Traditional Chinese not covered\n";
    if (!family_covers(plain, kSemibold, U'\u0627')) problem += "Arabic not covered\n";
    return problem;
  };
  EXPECT_IN_FRESH_PROCESS(check);
}

TEST(InterfaceFonts, FaceChecks) {
  const std::string inter(quillet::fonts::inter_regular_data());
  std::string no_cmap = inter;
  // Rename the character map's table record: the font still opens.
  const uint32_t tables = (uint32_t(uint8_t(no_cmap[4])) << 8) | uint8_t(no_cmap[5]);
  for (uint32_t t = 0; t < tables; ++t) {
    if (no_cmap.compare(12 + 16 * t, 4, "cmap") == 0) no_cmap.replace(12 + 16 * t, 4, "xmap");
  }
  const std::string words = "this is a text file that calls itself arial.ttf\n";
  auto face_of = [](const std::string& bytes, uint64_t limit = kMaxFaceFileBytes, uint32_t index = 0) {
    FontFace face;
    face.bytes = bytes;
    face.size_limit = limit;
    face.index = index;
    return face;
  };
  EXPECT_FALSE(check_face(face_of(inter)));
  EXPECT_FALSE(check_face(face_of(inter, inter.size())));
  EXPECT_EQ(check_face(face_of(inter, inter.size() - 1)), "the font file is larger than its limit");
  EXPECT_EQ(check_face(face_of(words)), "the file is not a font that can be opened");
  EXPECT_EQ(check_face(face_of(inter, kMaxFaceFileBytes, 1)), "the file is not a font that can be opened");
  EXPECT_EQ(check_face(face_of(no_cmap)), "the font has no character map");
  EXPECT_EQ(kMaxFaceFileBytes, 32u * 1024 * 1024);
}

TEST(InterfaceFonts, LoadFontFileReadsWithoutChecking) {
  quillet::testsupport::TempDir dir;
  quillet::testsupport::write_file(dir / "arial.ttf", "words");
  auto face = load_font_file(dir.path(), "arial.ttf");
  ASSERT_TRUE(face);
  EXPECT_EQ(face->bytes, "words");
  EXPECT_EQ(face->index, 0u);
  EXPECT_EQ(face->options, FaceOptions{});
  EXPECT_FALSE(load_font_file(dir.path(), "missing.ttf"));
  std::filesystem::create_directory(dir / "folder.ttf");
  EXPECT_FALSE(load_font_file(dir.path(), "folder.ttf"));
}

// ---- the atlas ---------------------------------------------------------------------

class Atlas : public ::testing::Test {
 protected:
  Atlas() { ImGui::CreateContext(); }
  ~Atlas() override { ImGui::DestroyContext(); }
  ImFontAtlas* atlas() { return ImGui::GetIO().Fonts; }

  static FontFace file_face(const std::filesystem::path& path, uint32_t index = 0) {
    auto face = load_font_file(path.parent_path(), path.filename().string());
    EXPECT_TRUE(face) << path;
    face->index = index;
    return *face;
  }
  static bool has(ImFont* font, char16_t c) { return font != nullptr && font->FindGlyphNoFallback(c) != nullptr; }
};

TEST_F(Atlas, BakesTheBaseRangesIntoEachFamilyAndSize) {
  InterfaceFonts fonts(atlas());
  fonts.install(font_definitions(), FallbackVariant::Default);
  EXPECT_TRUE(fonts.rebuild_pending());
  ASSERT_TRUE(fonts.rebuild_if_due(std::chrono::steady_clock::now()));
  EXPECT_TRUE(atlas()->IsBuilt());
  ImFont* body = fonts.font(kProportional, kDefaultFontSize);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(ImGui::GetIO().FontDefault, body);
  EXPECT_EQ(atlas()->Fonts[0], body);
  for (char16_t c : {u'A', u'\u1EC7' /* ệ */, u'\u01B0' /* ư */, u'\u0416' /* Ж */, u'\u03A9' /* Ω */,
                     u'\u2014' /* — */, u'\u2026' /* … */}) {
    EXPECT_TRUE(has(body, c)) << int(c);
  }
  EXPECT_FALSE(has(body, u'\u6B22'));

  // A new size is baked at the next boundary; meanwhile the nearest one.
  EXPECT_EQ(fonts.font(kSemibold, 20), body);
  EXPECT_TRUE(fonts.rebuild_pending());
  ASSERT_TRUE(fonts.rebuild());
  ImFont* heading = fonts.font(kSemibold, 20);
  ASSERT_NE(heading, nullptr);
  EXPECT_NE(heading, fonts.font(kProportional, kDefaultFontSize));
  EXPECT_FLOAT_EQ(heading->FontSize, 20);
  // Not baked yet, and no size of its family is: the default font.
  EXPECT_EQ(fonts.font(kMonospace, 20), fonts.font(kProportional, kDefaultFontSize));
}

TEST_F(Atlas, FirstSourceWithTheGlyphWins) {
  if (!font_fixture::have_system_fonts()) GTEST_SKIP();
  auto advance_of_a = [&](const Strings& order) {
    FontDefinitions d = font_definitions();
    d.faces["arial"] = file_face(font_fixture::kLiberationSans);
    d.families[std::string(kProportional)] = order;
    InterfaceFonts fonts(atlas());
    fonts.install(std::move(d), FallbackVariant::Default);
    fonts.font(kProportional, 40);
    fonts.rebuild();
    const ImFontGlyph* glyph = fonts.font(kProportional, 40)->FindGlyphNoFallback(u'A');
    return glyph ? glyph->AdvanceX : -1.0f;
  };
  const float inter = advance_of_a({"Inter"});
  const float arial = advance_of_a({"arial"});
  ASSERT_GT(inter, 0);
  ASSERT_GT(arial, 0);
  ASSERT_NE(inter, arial);
  EXPECT_EQ(advance_of_a({"arial", "Inter"}), arial);
  EXPECT_EQ(advance_of_a({"Inter", "arial"}), inter);
}

TEST_F(Atlas, BadFileNeverReachesTheBuilder) {
  FontDefinitions d = font_definitions();
  static const std::string words = "this is a text file that calls itself arial.ttf\n";
  FontFace fake;
  fake.bytes = words;
  d.faces[std::string(kArialFace)] = fake;
  for (auto family : {kProportional, kMedium, kSemibold}) {
    auto& list = d.families[std::string(family)];
    list.insert(list.begin(), std::string(kArialFace));
  }
  InterfaceFonts fonts(atlas());
  fonts.install(std::move(d), FallbackVariant::Default);
  EXPECT_FALSE(fonts.definitions().faces.contains(std::string(kArialFace)));
  EXPECT_EQ(fonts.definitions().family(kMedium), (Strings{"Inter-Medium", "Inter", "ProggyClean"}));
  fonts.font(kMedium, kDefaultFontSize);
  ASSERT_TRUE(fonts.rebuild());
  EXPECT_TRUE(atlas()->IsBuilt());
  EXPECT_TRUE(has(fonts.font(kMedium, kDefaultFontSize), u'A'));
}

TEST_F(Atlas, CharactersSeenAtRunTimeAreBakedAtALimitedRate) {
  if (!font_fixture::have_system_fonts()) GTEST_SKIP();
  FontDefinitions d = font_definitions();
  d.faces["cjk"] = file_face(font_fixture::kNotoCjk, 2);
  d.faces["cjk"].size_limit = 96u << 20;
  d.families[std::string(kProportional)].push_back("cjk");
  InterfaceFonts fonts(atlas());
  fonts.install(std::move(d), FallbackVariant::SimplifiedChinese);
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(fonts.rebuild_if_due(t0));
  ImFont* body = fonts.font(kProportional, kDefaultFontSize);
  EXPECT_FALSE(has(body, u'\u6B22'));
  EXPECT_FALSE(fonts.rebuild_pending());

  fonts.note_text("Hello, world");  // all baked: nothing to do
  EXPECT_EQ(fonts.missing_glyphs(), 0u);
  EXPECT_FALSE(fonts.rebuild_pending());

  fonts.note_text("欢迎欢");
  EXPECT_EQ(fonts.missing_glyphs(), 3u);
  EXPECT_TRUE(fonts.rebuild_pending());
  EXPECT_FALSE(fonts.rebuild_if_due(t0 + kMinRebuildInterval / 2));
  ASSERT_TRUE(fonts.rebuild_if_due(t0 + kMinRebuildInterval));
  body = fonts.font(kProportional, kDefaultFontSize);
  EXPECT_TRUE(has(body, u'\u6B22'));
  EXPECT_TRUE(has(body, u'\u8FCE'));
  fonts.note_text("欢迎");
  EXPECT_EQ(fonts.missing_glyphs(), 3u);

  // A character no face has, or one outside the 16-bit range, never asks
  // for a rebuild.
  fonts.note_text("\u0F00 \U0001F600");
  EXPECT_FALSE(fonts.rebuild_pending());
  fonts.note_text("\u0F00");
  EXPECT_FALSE(fonts.rebuild_pending());
}

TEST_F(Atlas, CatalogCharactersAreBaked) {
  if (!font_fixture::have_system_fonts()) GTEST_SKIP();
  FontDefinitions d = font_definitions();
  d.faces["cjk"] = file_face(font_fixture::kNotoCjk, 2);
  d.faces["cjk"].size_limit = 96u << 20;
  d.families[std::string(kProportional)].push_back("cjk");
  InterfaceFonts fonts(atlas());
  fonts.install(std::move(d), FallbackVariant::SimplifiedChinese);
  fonts.set_catalog_text("首选项\n外观");
  ASSERT_TRUE(fonts.rebuild());
  for (char16_t c : std::u16string(u"首选项外观")) {
    EXPECT_TRUE(fonts.baked_characters().contains(c));
    EXPECT_TRUE(has(fonts.font(kProportional, kDefaultFontSize), c));
  }
  EXPECT_FALSE(fonts.baked_characters().contains(u'\u6B22'));
}

TEST_F(Atlas, CoverageQuery) {
  if (!font_fixture::have_system_fonts()) GTEST_SKIP();
  InterfaceFonts fonts(atlas());
  fonts.install(font_definitions(), FallbackVariant::Default);
  EXPECT_TRUE(fonts.can_draw("Tiếng Việt — Русский, Ελληνικά"));
  EXPECT_FALSE(fonts.can_draw("中文"));
  FontDefinitions d = font_definitions();
  d.faces["cjk"] = file_face(font_fixture::kNotoCjk, 2);
  d.faces["cjk"].size_limit = 96u << 20;
  d.families[std::string(kProportional)].push_back("cjk");
  fonts.install(std::move(d), FallbackVariant::SimplifiedChinese);
  EXPECT_TRUE(fonts.can_draw("简体中文"));
  EXPECT_FALSE(fonts.can_draw("\U0001F600"));  // outside the toolkit's 16-bit characters
  EXPECT_TRUE(fonts.can_draw(""));
}

TEST_F(Atlas, FrameBoundaryInstallsOnVariantChangesOnly) {
  Env env{{"QUILLET_SYSTEM_FONTS", "0"}, {"WINDIR", std::nullopt}, {"SystemRoot", std::nullopt}};
  quillet::window::Context context;
  InterfaceFonts& fonts = interface_fonts();
  EXPECT_FALSE(fonts.installed_variant());
  EXPECT_TRUE(prepare_fonts(context, "en"));
  EXPECT_EQ(fonts.installed_variant(), FallbackVariant::Default);
  EXPECT_FALSE(prepare_fonts(context, "de"));
  EXPECT_TRUE(prepare_fonts(context, "zh-hant"));
  EXPECT_EQ(fonts.installed_variant(), FallbackVariant::TraditionalChinese);
  EXPECT_TRUE(prepare_fonts(context, "zh-hans"));
  EXPECT_FALSE(prepare_fonts(context, "zh-hans"));
  EXPECT_TRUE(prepare_fonts(context, "vi"));
  EXPECT_EQ(&interface_fonts(), &fonts);
  EXPECT_NE(font(kMedium), nullptr);
}

}  // namespace
