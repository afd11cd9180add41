// Built-in faces, Inter measurement and the fallback face cells.

#include "fonts/faces.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "fonts/program.hpp"

namespace quillet::fonts {
namespace {

TEST(BuiltinFaces, RecordsAndFiles) {
  ASSERT_EQ(builtin_faces().size(), 2u);
  EXPECT_EQ(&builtin_faces()[0], &inter_regular_face());
  EXPECT_EQ(inter_regular_face().style, "Regular");
  EXPECT_EQ(inter_semibold_face().style, "SemiBold");
  for (const BuiltinFace& face : builtin_faces()) {
    EXPECT_EQ(face.family, "Inter");
    ASSERT_EQ(face.scripts.size(), 3u);
    EXPECT_EQ(face.scripts[0], "Latn");
  }
  EXPECT_EQ(inter_regular_face().data, inter_regular_data());
  EXPECT_EQ(inter_semibold_face().data, inter_semibold_data());

  // The Inter files are whole TrueType fonts with glyf outlines; Dancing
  // Script keeps its CFF outlines.
  for (std::string_view data : {inter_regular_data(), inter_semibold_data()}) {
    auto program = FontProgram::parse(data, FontProgram::Accept::SingleFont);
    ASSERT_TRUE(program.has_value());
    EXPECT_EQ(data.substr(0, 4), std::string_view("\x00\x01\x00\x00", 4));
    EXPECT_GT(program->table_size("glyf"), 0u);
    EXPECT_EQ(program->table_size("CFF "), 0u);
    EXPECT_GT(program->metrics().glyph_count, 2000);
  }
  EXPECT_EQ(dancing_script_data().substr(0, 4), "OTTO");
  auto inter = FontProgram::parse(inter_regular_data());
  auto semibold = FontProgram::parse(inter_semibold_data());
  auto script = FontProgram::parse(dancing_script_data());
  EXPECT_EQ(name_string(*inter, 1), "Inter");
  EXPECT_EQ(name_string(*semibold, 16), "Inter");
  EXPECT_EQ(name_string(*script, 1), "Dancing Script");
}

TEST(BuiltinTextWidth, SumsInterAdvances) {
  auto inter = FontProgram::parse(inter_regular_data());
  ASSERT_TRUE(inter.has_value());
  const double upem = em_divisor(inter->units_per_em());
  double hello = 0;
  for (char32_t ch : std::u32string_view(U"Hello")) {
    const uint32_t g = inter->glyph_for_char(ch);
    ASSERT_NE(g, 0u);
    hello += *inter->advance_width(g);
  }
  EXPECT_DOUBLE_EQ(builtin_text_width("Hello", 10), hello * 10 / upem);
  EXPECT_EQ(builtin_text_width("", 12), 0);
  // A character Inter lacks adds nothing; the rest still counts.
  EXPECT_DOUBLE_EQ(builtin_text_width("He\u4E2Dllo", 10), builtin_text_width("Hello", 10));
  // Spaces count; no kerning between pairs.
  EXPECT_DOUBLE_EQ(builtin_text_width("AV A", 7),
                   builtin_text_width("A", 7) * 2 + builtin_text_width("V", 7) + builtin_text_width(" ", 7));
  EXPECT_GT(builtin_text_width(" ", 7), 0);
}

TEST(FallbackFaces, NoFaceInThisConfiguration) {
  bool answers[2][3] = {};
  auto ask = [](bool* out) {
    out[0] = fallback_a_has_char(U'\u0628');
    out[1] = fallback_b_has_char(U'\u05D0');
    out[2] = fallback_c_has_char(U'\u0E01');
  };
  std::thread first(ask, answers[0]);
  std::thread second(ask, answers[1]);
  first.join();
  second.join();
  for (auto& row : answers) {
    for (bool a : row) EXPECT_FALSE(a);
  }
  for (uint8_t i = 0; i < 4; ++i) EXPECT_FALSE(fallback_face(i));
  EXPECT_FALSE(fallback_a_has_char(U'A'));
}

TEST(FallbackFaces, NoJapaneseFace) { EXPECT_TRUE(japanese_fallback_faces().empty()); }

}  // namespace
}  // namespace quillet::fonts
