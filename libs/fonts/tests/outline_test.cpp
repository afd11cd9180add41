// Flattened glyph and text outlines: the pen, single glyphs of the built-in
// and fallback faces, and script text outlines.

#include "fonts/outline.hpp"

#include <gtest/gtest.h>

#include "../src/fallback.hpp"
#include "fonts/faces.hpp"
#include "fonts/program.hpp"
#include "program_fixture.hpp"

namespace quillet::fonts {
namespace {

using namespace testing;

OutlinePen pen_with(uint64_t limit, double scale = 1, double skew = 0, double x_offset = 0) {
  OutlinePen pen;
  pen.point_limit = limit;
  pen.scale = scale;
  pen.skew = skew;
  pen.x_offset = x_offset;
  return pen;
}

TEST(OutlinePen, CurvesBecomeEightPoints) {
  OutlinePen pen = pen_with(100, 0.5, 0.25, 10);
  pen.move_to(0, 0);
  pen.quad_to(100, 200, 200, 0);
  ASSERT_EQ(pen.current.size(), 9u);
  // Transform: x * scale + x_offset + skew * (y * scale), y * scale.
  EXPECT_EQ(pen.current.back(), (OutlinePoint{110, 0}));
  EXPECT_EQ(pen.current[4], (OutlinePoint{10 + 50 + 0.25 * 50, 50}));  // t = 1/2
  pen.curve_to(200, 100, 0, 100, 0, 0);
  EXPECT_EQ(pen.current.size(), 17u);
  EXPECT_EQ(pen.current.back(), (OutlinePoint{10, 0}));
  pen.close();
  EXPECT_EQ(pen.contours.size(), 1u);
  EXPECT_TRUE(pen.current.empty());
  EXPECT_EQ(pen.points_emitted, 17u);

  // A curve with no current point starts at (x_offset, 0).
  OutlinePen fresh = pen_with(100, 1, 0, 5);
  fresh.quad_to(5, 10, 10, 0);
  EXPECT_EQ(fresh.current[3], (OutlinePoint{10, 5}));
}

TEST(OutlinePen, ShortContoursAreDropped) {
  OutlinePen pen = pen_with(100);
  pen.move_to(0, 0);
  pen.move_to(1, 1);
  pen.line_to(2, 2);
  pen.close();
  EXPECT_TRUE(pen.contours.empty());
  pen.move_to(0, 0);
  pen.line_to(1, 0);
  pen.line_to(1, 1);
  pen.move_to(5, 5);  // finishes the triangle
  EXPECT_EQ(pen.contours.size(), 1u);
}

TEST(OutlinePen, PointLimit) {
  OutlinePen pen = pen_with(10);
  pen.move_to(0, 0);
  pen.quad_to(1, 1, 2, 0);  // 9 points
  EXPECT_FALSE(pen.overflowed);
  pen.line_to(3, 3);
  pen.line_to(4, 4);  // the eleventh point is dropped
  EXPECT_TRUE(pen.overflowed);
  EXPECT_EQ(pen.current.size(), 10u);
  OutlinePen full = pen_with(0);
  full.quad_to(1, 1, 2, 2);
  EXPECT_TRUE(full.overflowed);
  EXPECT_TRUE(full.current.empty());
}

std::string outline_font(std::vector<TestGlyph> glyphs, uint16_t units_per_em = 1000) {
  FontRecipe recipe;
  recipe.units_per_em = units_per_em;
  recipe.glyphs = std::move(glyphs);
  recipe.unicode = {};
  for (uint32_t g = 1; g < recipe.glyphs.size(); ++g) recipe.unicode.emplace_back('A' + g - 1, g);
  return build_font(recipe);
}

TEST(GlyphOutline, TrueTypeContours) {
  const TestGlyph curved{{{{0, 0, true}, {400, 0, true}, {200, 600, false}}}, 500};
  const std::string bytes = outline_font({TestGlyph{}, triangle(), curved});
  auto program = FontProgram::parse(bytes);
  ASSERT_TRUE(program);
  auto straight = glyph_outline(*program, 1, 0.5);
  ASSERT_TRUE(straight);
  ASSERT_EQ(straight->contours.size(), 1u);
  EXPECT_EQ(straight->contours[0], (Contour{{0, 0}, {0.4, 0}, {0.2, 0.6}}));  // the closing edge is implied
  EXPECT_EQ(straight->max_y, 0.6);
  EXPECT_EQ(straight->advance, 0.5);

  auto curve = glyph_outline(*program, 2, 0.5);
  ASSERT_TRUE(curve);
  ASSERT_EQ(curve->contours[0].size(), 2u + 8u);
  EXPECT_EQ(curve->contours[0].back(), (OutlinePoint{0, 0}));
  EXPECT_DOUBLE_EQ(curve->max_y, 0.3);  // the curve's peak at t = 1/2

  EXPECT_EQ(glyph_outline(*program, 0, 0.5).error(), OutlineError::Unavailable);  // no outline
  EXPECT_EQ(glyph_outline(*program, 9, 0.5).error(), OutlineError::Unavailable);
}

TEST(GlyphOutline, TooComplex) {
  TestGlyph many;
  for (int i = 0; i < 257; ++i) many.contours.push_back(triangle().contours[0]);
  TestGlyph dense;
  dense.contours.emplace_back();
  for (int i = 0; i < 4097; ++i)
    dense.contours[0].push_back({static_cast<int16_t>(i % 500), static_cast<int16_t>(i / 500 * 10), true});
  TestGlyph limit;
  limit.contours.emplace_back(dense.contours[0].begin(), dense.contours[0].begin() + 4096);
  const std::string bytes = outline_font({TestGlyph{}, many, dense, limit});
  auto program = FontProgram::parse(bytes);
  ASSERT_TRUE(program);
  EXPECT_EQ(glyph_outline(*program, 1, 1).error(), OutlineError::TooComplex);
  EXPECT_EQ(glyph_outline(*program, 2, 1).error(), OutlineError::TooComplex);
  EXPECT_TRUE(glyph_outline(*program, 3, 1));
}

TEST(MeasureWithProgram, BuiltinCharacters) {
  auto inter = FontProgram::parse(inter_regular_data());
  ASSERT_TRUE(inter);
  auto a = measure_with_program(inter_regular_face(), U'A');
  ASSERT_TRUE(a);
  EXPECT_DOUBLE_EQ(a->advance, *inter->advance_width(inter->glyph_for_char(U'A')) / double(inter->units_per_em()));
  EXPECT_FALSE(a->contours.empty());
  EXPECT_GT(a->max_y, 0.5);
  EXPECT_LT(a->max_y, 1);
  EXPECT_EQ(measure_with_program(inter_regular_face(), U' ').error(), OutlineError::Unavailable);  // no outline
  EXPECT_EQ(measure_with_program(inter_regular_face(), U'\u4E2D').error(), OutlineError::Unavailable);
  EXPECT_TRUE(measure_with_program(inter_semibold_face(), U'\u0416'));

  // Advances above 2 em are refused.
  for (auto [advance, ok] : {std::pair<uint16_t, bool>{2000, true}, {2001, false}}) {
    const std::string bytes = outline_font({TestGlyph{}, triangle(advance)});
    const BuiltinFace face{"Test", "Regular", {}, bytes};
    EXPECT_EQ(measure_with_program(face, U'A').has_value(), ok) << advance;
  }
  const BuiltinFace junk{"Test", "Regular", {}, "wOFF and more bytes"};
  EXPECT_EQ(measure_with_program(junk, U'A').error(), OutlineError::Unavailable);
}

TEST(FallbackGlyphAdvance, NoFaceInThisConfiguration) {
  for (uint8_t i = 0; i < 3; ++i) EXPECT_EQ(fallback_glyph_advance(i, 1).error(), OutlineError::NoFace);
}

TEST(FallbackGlyphAdvance, GlyphsOfAFace) {
  const std::string bytes = outline_font({TestGlyph{}, TestGlyph{{}, 300}, triangle(8000), triangle(8001)});
  auto empty = detail::fallback_glyph_of_face(bytes, 1);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->contours.empty());
  EXPECT_EQ(empty->advance, 0.3);
  EXPECT_EQ(empty->max_x, 0.3);
  EXPECT_EQ(empty->min_x, 0);
  auto wide = detail::fallback_glyph_of_face(bytes, 2);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->advance, 8);
  EXPECT_EQ(detail::fallback_glyph_of_face(bytes, 3).error(), OutlineError::Unavailable);
  EXPECT_EQ(detail::fallback_glyph_of_face(bytes, 4).error(), OutlineError::Unavailable);
}

TEST(TextOutlines, ScriptFaceWithInterStandIns) {
  auto script = FontProgram::parse(dancing_script_data());
  auto inter = FontProgram::parse(inter_regular_data());
  ASSERT_TRUE(script && inter);
  const FontMetrics sm = script->metrics(), im = inter->metrics();
  const double w = 1.0 / sm.units_per_em;

  const TextOutline empty = text_outlines("");
  EXPECT_TRUE(empty.contours.empty());
  EXPECT_EQ(empty.advance, 0);
  EXPECT_DOUBLE_EQ(empty.ascent, sm.ascent * w);
  EXPECT_DOUBLE_EQ(empty.descent, sm.descent * w);
  EXPECT_LT(empty.descent, 0);

  const TextOutline ab = text_outlines("ab");
  EXPECT_FALSE(ab.contours.empty());
  const double ab_advance = (*script->advance_width(script->glyph_for_char(U'a')) +
                             *script->advance_width(script->glyph_for_char(U'b'))) *
                            w;
  EXPECT_DOUBLE_EQ(ab.advance, ab_advance);
  // A character in neither face vanishes.
  EXPECT_DOUBLE_EQ(text_outlines("a\u4E2Db").advance, ab_advance);

  // A Cyrillic letter comes from Inter, slanted and matched to the script
  // face's cap height.
  ASSERT_EQ(script->glyph_for_char(U'\u0416'), 0u);
  const double ratio = std::clamp((double(*sm.cap_height) * w) / (double(*im.cap_height) / im.units_per_em), 0.5, 2.0);
  const TextOutline zhe = text_outlines("\u0416");
  auto upright = measure_with_program(inter_regular_face(), U'\u0416');
  ASSERT_TRUE(upright);
  EXPECT_NEAR(zhe.advance, upright->advance * ratio, 1e-12);
  ASSERT_EQ(zhe.contours.size(), upright->contours.size());
  const OutlinePoint u = upright->contours[0][0], s = zhe.contours[0][0];
  EXPECT_NEAR(s.x, (u.x + kSecondarySkew * u.y) * ratio, 1e-9);
  EXPECT_NEAR(s.y, u.y * ratio, 1e-9);
}

TEST(TextOutlines, LengthLimit) {
  EXPECT_FALSE(text_outlines(std::string(256, 'a')).contours.empty());
  const TextOutline over = text_outlines(std::string(257, 'a'));
  EXPECT_TRUE(over.contours.empty());
  EXPECT_EQ(over.ascent, 0);
  EXPECT_EQ(over.advance, 0);
}

}  // namespace
}  // namespace quillet::fonts
