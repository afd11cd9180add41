// Reading modes and upright annotation rectangles.

#include <gtest/gtest.h>

#include <cmath>

#include "render/view_utils.hpp"

namespace quillet::render {
namespace {

TEST(ReadingMode, PresetsCustomAndErrors) {
  EXPECT_EQ(reading_mode("off", std::nullopt, std::nullopt, std::nullopt, std::nullopt).value(), std::nullopt);

  auto yellow = reading_mode("yellow-on-black", "#123456", std::nullopt, true, std::nullopt);
  ASSERT_TRUE(yellow && *yellow);
  const uint64_t packed = (*yellow)->pack();
  EXPECT_EQ(packed & 0xFF, 1u);                     // only_black
  EXPECT_EQ((packed >> 8) & 0xFF, 1u);              // line_art by default
  EXPECT_EQ((packed >> 16) & 0xFFFFFF, 0x00FFFFu);  // text FF FF 00 in bytes 2..4
  EXPECT_EQ(packed >> 40, 0u);

  auto custom = reading_mode("custom", "#00FF00", "#000000", std::nullopt, std::nullopt);
  ASSERT_TRUE(custom && *custom);
  EXPECT_EQ((*custom)->text, (std::array<uint8_t, 3>{0x00, 0xFF, 0x00}));
  EXPECT_EQ((*custom)->background, (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_TRUE((*custom)->line_art);
  EXPECT_FALSE((*custom)->only_black);
  EXPECT_EQ(ReadingParams::unpack((*custom)->pack())->text, (*custom)->text);
  EXPECT_FALSE(ReadingParams::unpack(2).has_value());

  struct Case {
    std::string mode;
    std::optional<std::string_view> text, background;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"Off", std::nullopt, std::nullopt, "unknown mode \"Off\""},
      {"custom ", "#000000", "#ffffff", "unknown mode \"custom \""},
      {"custom", std::nullopt, std::nullopt, "custom needs text and background as #rrggbb"},
      {"custom", std::nullopt, "#000000", "custom needs text as #rrggbb"},
      {"custom", "#000000", std::nullopt, "custom needs background as #rrggbb"},
      {"custom", "#0f0", "bad", "invalid text colour \"#0f0\"; expected #rrggbb (six hex digits, e.g. #00ff00)"},
      {"custom", "#00ff00", "#00ff0g",
       "invalid background colour \"#00ff0g\"; expected #rrggbb (six hex digits, e.g. #00ff00)"},
  };
  for (const auto& c : cases) {
    auto r = reading_mode(c.mode, c.text, c.background, std::nullopt, std::nullopt);
    ASSERT_FALSE(r) << c.mode;
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(UprightAnnotationRect, TurnsNoRotateCommentsBack) {
  using R = std::array<float, 4>;
  const R rect{10, 20, 110, 70};
  for (int16_t rot : {0, 90, 180, 270, 45, -90}) EXPECT_EQ(upright_annotation_rect(rect, false, rot), rect);
  EXPECT_EQ(upright_annotation_rect(rect, true, 90), (R{10, 70, 60, 170}));
  EXPECT_EQ(upright_annotation_rect(rect, true, 180), (R{-90, 70, 10, 120}));
  EXPECT_EQ(upright_annotation_rect(rect, true, 270), (R{-40, -30, 10, 70}));
  EXPECT_EQ(upright_annotation_rect(rect, true, 45), rect);
  EXPECT_EQ(upright_annotation_rect(rect, true, -90), rect);
  EXPECT_EQ(upright_annotation_rect(R{110, 70, 10, 20}, true, 0), rect);  // normalised first
  // NaN as the second of a pair yields the first.
  EXPECT_EQ(upright_annotation_rect(R{10, 20, NAN, 70}, true, 0), (R{10, 20, 10, 70}));
}

}  // namespace
}  // namespace quillet::render
