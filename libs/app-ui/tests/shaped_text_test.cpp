// The shaped text path: glyphs and positions against HarfBuzz's own hb-shape
// on Noto faces, runs split by covering face and put in display order, and
// drawing through the glyph cache.

#include "app-ui/shaped_text.hpp"

#include <imgui.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "font_fixture.hpp"
#include "fonts/faces.hpp"
#include "window/context.hpp"

namespace {

using namespace quillet::ui;
using namespace quillet::ui::theme;
namespace fs = std::filesystem;

struct Expected {
  uint32_t glyph;
  double x, y;
};

// hb-shape's glyphs and pen positions (font units, y up) for the text.
std::vector<Expected> hb_shape(const fs::path& font, std::string_view text) {
  const auto result = quillet::testsupport::run(
      {"hb-shape", "--output-format=json", "--no-glyph-names", font.string(), std::string(text)});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const auto json = nlohmann::json::parse(result.out, nullptr, false);
  std::vector<Expected> out;
  double pen = 0;
  for (const auto& g : json) {
    out.push_back({g.at("g").get<uint32_t>(), pen + g.at("dx").get<double>(), g.at("dy").get<double>()});
    pen += g.at("ax").get<double>();
  }
  return out;
}

double units_per_em(const fs::path& font) {
  FT_Library library = nullptr;
  FT_Init_FreeType(&library);
  FT_Face face = nullptr;
  double upem = 0;
  if (FT_New_Face(library, font.c_str(), 0, &face) == 0) {
    upem = face->units_per_EM;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return upem;
}

FontFace file_face(const fs::path& path) {
  auto face = load_font_file(path.parent_path(), path.filename().string());
  EXPECT_TRUE(face) << path;
  return *face;
}

class Shaping : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!font_fixture::have_system_fonts() || !quillet::testsupport::have_tool("hb-shape")) {
      GTEST_SKIP() << "Noto faces or hb-shape missing";
    }
    definitions = font_definitions();
    definitions.faces["arabic"] = file_face(font_fixture::kNotoArabic);
    definitions.faces["devanagari"] = file_face(font_fixture::kNotoDevanagari);
    definitions.families["arabic-only"] = {"arabic"};
    definitions.families["devanagari-only"] = {"devanagari"};
    definitions.families["ui"] = {"Inter", "devanagari", "arabic"};
    inter_file = dir / "Inter.ttf";
    quillet::testsupport::write_file(inter_file, quillet::fonts::inter_regular_data());
  }

  // The line's glyphs from `from` on equal hb-shape's, scaled from font
  // units to pixels and moved right by `shift` pixels.
  void expect_glyphs(const text::ShapedLine& line, size_t from, std::string_view face,
                     const std::vector<Expected>& expected, double scale = 1, double shift = 0) {
    ASSERT_GE(line.glyphs.size(), from + expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const text::LineGlyph& g = line.glyphs[from + i];
      EXPECT_EQ(g.face, face) << i;
      EXPECT_EQ(g.glyph, expected[i].glyph) << i;
      EXPECT_NEAR(g.x, expected[i].x * scale + shift, 1e-2) << i;
      EXPECT_NEAR(-g.y, expected[i].y * scale, 1e-2) << i;
    }
  }

  FontDefinitions definitions;
  quillet::testsupport::TempDir dir;
  fs::path inter_file;
};

TEST(ShapedText, WhichTextsAreShaped) {
  for (std::string_view shaped : {"مرحبا", "سڵاو", "سلام", "שלום", "नमस्ते", "నమస్కారం", "สวัสดี", "ສະບາຍດີ",
                                  "File \u202Eabc"}) {
    EXPECT_TRUE(text::needs_shaping(shaped)) << shaped;
  }
  for (std::string_view plain : {"Preferences", "Tiếng Việt", "Русский", "简体中文", "한국어", ""}) {
    EXPECT_FALSE(text::needs_shaping(plain)) << plain;
  }
}

TEST_F(Shaping, ArabicAndHindiMatchHbShape) {
  struct Case {
    fs::path font;
    std::string family;
    std::string text;
  };
  const Case cases[] = {
      {font_fixture::kNotoArabic, "arabic-only", "مرحبا بالعالم"},
      {font_fixture::kNotoArabic, "arabic-only", "لا إله إلا الله"},  // lam-alef ligatures and marks
      {font_fixture::kNotoDevanagari, "devanagari-only", "नमस्ते दुनिया"},
      {font_fixture::kNotoDevanagari, "devanagari-only", "क्षत्रिय र्कि हिन्दी"},  // conjuncts, reph, pre-base i
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const double upem = units_per_em(c.font);
    ASSERT_GT(upem, 0);
    const auto line = text::shape_line(definitions, c.family, c.text, static_cast<float>(upem));
    ASSERT_TRUE(line);
    const auto expected = hb_shape(c.font, c.text);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(line->glyphs.size(), expected.size());
    expect_glyphs(*line, 0, c.family == "arabic-only" ? "arabic" : "devanagari", expected);
  }
}

TEST_F(Shaping, RunsSplitByFaceInDisplayOrder) {
  const float size = 1000;
  const double noto = size / units_per_em(font_fixture::kNotoArabic);
  const double inter = size / units_per_em(inter_file);
  ASSERT_EQ(noto, size / units_per_em(font_fixture::kNotoDevanagari));
  const auto hello = hb_shape(inter_file, "Hello ");
  const auto arabic = hb_shape(font_fixture::kNotoArabic, "مرحبا");
  const auto hindi = hb_shape(font_fixture::kNotoDevanagari, "नमस्ते");
  const auto hello_line = text::shape_line(definitions, "ui", "Hello ", size);
  ASSERT_TRUE(hello_line);
  const double hello_width = hello_line->width;

  // Left to right: Latin in Inter, then the Arabic word, mirrored as a run.
  auto line = text::shape_line(definitions, "ui", "Hello مرحبا", size);
  ASSERT_TRUE(line);
  ASSERT_EQ(line->glyphs.size(), hello.size() + arabic.size());
  expect_glyphs(*line, 0, "Inter", hello, inter);
  expect_glyphs(*line, hello.size(), "arabic", arabic, noto, hello_width);

  // Right to left paragraph: the Latin word still shows on the left.
  line = text::shape_line(definitions, "ui", "مرحبا Hello", size);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->glyphs.front().face, "Inter");
  EXPECT_EQ(line->glyphs.back().face, "arabic");

  // Another script in the same line: each run shaped whole with its face.
  line = text::shape_line(definitions, "ui", "Hello नमस्ते", size);
  ASSERT_TRUE(line);
  ASSERT_EQ(line->glyphs.size(), hello.size() + hindi.size());
  expect_glyphs(*line, hello.size(), "devanagari", hindi, noto, hello_width);
}

TEST_F(Shaping, UnshapeableTextsAreLeftToTheToolkit) {
  EXPECT_FALSE(text::shape_line(definitions, "ui", "two\nlines", 13));
  EXPECT_FALSE(text::shape_line(definitions, "ui", std::string(text::kMaxShapedTextBytes + 1, 'a'), 13));
  EXPECT_FALSE(text::shape_line(definitions, "no-such-family", "مرحبا", 13));
  EXPECT_TRUE(text::shape_line(definitions, "ui", "", 13));
}

TEST_F(Shaping, DrawsShapedGlyphsFromTheCacheTexture) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(400, 300);
  io.DeltaTime = 1.0f / 60;
  {
    InterfaceFonts& fonts = interface_fonts();
    FontDefinitions d = definitions;
    d.families[std::string(kProportional)] = {"Inter", "arabic"};
    fonts.install(std::move(d), FallbackVariant::Default);
    ASSERT_TRUE(fonts.rebuild());
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  text::reset_text_caches();
  quillet::window::Context context;
  ImGui::NewFrame();
  ImDrawList* list = ImGui::GetForegroundDrawList();
  const int before = list->VtxBuffer.Size;
  text::draw_text(context, list, 10, 10, IM_COL32(255, 0, 0, 255), "مرحبا");
  const int shaped = list->VtxBuffer.Size - before;
  const auto line = text::shape_line(interface_fonts().definitions(), kProportional, "مرحبا", kDefaultFontSize);
  ASSERT_TRUE(line);
  EXPECT_EQ(shaped, static_cast<int>(4 * line->glyphs.size()));
  EXPECT_EQ(context.textures().count(), 1u);
  EXPECT_NEAR(text::text_width(context, "مرحبا"), line->width, 1e-3);

  // Drawn again: the same cache texture; plain text goes to the toolkit.
  text::draw_text(context, list, 10, 30, IM_COL32(255, 0, 0, 255), "مرحبا");
  text::draw_text(context, list, 10, 50, IM_COL32(255, 0, 0, 255), "Plain");
  EXPECT_EQ(context.textures().count(), 1u);
  EXPECT_EQ(list->VtxBuffer.Size - before, 2 * shaped + 5 * 4);
  ImGui::EndFrame();
  text::reset_text_caches();
  ImGui::DestroyContext();
}

}  // namespace
