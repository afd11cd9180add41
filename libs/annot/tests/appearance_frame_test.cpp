#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annot/appearance.hpp"
#include "appearance_support.hpp"

namespace quillet::annot::appearance {
namespace {

using test_support::content_of;
using test_support::numbers_of;
using test_support::pdf_dict;

std::optional<cos::Stream> draw(std::string_view dict) { return build_appearance(pdf_dict(dict)); }

TEST(AppearanceFrame, RectangleIsNormalisedIntoTheBox) {
  const auto s = draw("<< /Subtype /Square /Rect [100 200 50 150] /C [1 0 0] >>");
  ASSERT_TRUE(s);
  EXPECT_EQ(numbers_of(s->dict, "BBox"), (std::vector<double>{50, 150, 100, 200}));
  EXPECT_EQ(content_of(*s), "1 0 0 RG\n1 w\n50.5 150.5 49 49 re\nS\n");
}

TEST(AppearanceFrame, WhatGivesNoAppearance) {
  const char* refused[] = {
      "<< /Subtype /Square /Rect [0 0 10] /C [1 0 0] >>",
      "<< /Subtype /Square /Rect [0 0 10 /X] /C [1 0 0] >>",
      "<< /Subtype /Square /Rect 5 0 R /C [1 0 0] >>",
      "<< /Subtype (Square) /Rect [0 0 10 10] >>",
      "<< /Rect [0 0 10 10] >>",
      "<< /Subtype /Square /Rect [0 0 10 10] /C [1 0] >>",
      "<< /Subtype /Square /Rect [0 0 10 10] /C [1 0 0 0 0] >>",
      "<< /Subtype /Square /Rect [0 0 10 10] /C /Red >>",
      "<< /Subtype /Square /Rect [0 0 10 10] /C 7 0 R >>",
      "<< /Subtype /Square /Rect [0 0 10 10] /BE << /S /C >> >>",
      "<< /Subtype /Line /Rect [0 0 10 10] /L [0 0 10 10] /C [0 0 1] /Measure << >> >>",
      "<< /Subtype /Popup /Rect [0 0 10 10] >>",
      "<< /Subtype /Link /Rect [0 0 10 10] >>",
      "<< /Subtype /Widget /Rect [0 0 10 10] >>",
  };
  for (const char* d : refused) EXPECT_FALSE(draw(d)) << d;
  EXPECT_TRUE(draw("<< /Subtype /Square /Rect [0 0 10 10] /BE << /S /S >> >>"));
  EXPECT_TRUE(draw("<< /Subtype /Polygon /Rect [0 0 10 10] /Vertices [0 0 10 0 5 10] /BE << /S /C >> >>"));
}

TEST(AppearanceFrame, ColourReading) {
  const struct {
    const char* dict;
    ColourEntry::State state;
    Rgb rgb;
  } cases[] = {
      {"<< >>", ColourEntry::State::Missing, {0, 0, 0}},
      {"<< /C [] >>", ColourEntry::State::Missing, {0, 0, 0}},
      {"<< /C [0.5] >>", ColourEntry::State::Present, {0.5, 0.5, 0.5}},
      {"<< /C [1 0 0 0] >>", ColourEntry::State::Present, {0, 1, 1}},
      {"<< /C [0.2 0.4 0.6 0.5] >>", ColourEntry::State::Present, {0.4, 0.3, 0.2}},
      {"<< /C [2 -1 0] >>", ColourEntry::State::Present, {2, -1, 0}},
      {"<< /C [1 0] >>", ColourEntry::State::Invalid, {0, 0, 0}},
      {"<< /C [1 0 0 0 0] >>", ColourEntry::State::Invalid, {0, 0, 0}},
      {"<< /C [1 /X 0] >>", ColourEntry::State::Invalid, {0, 0, 0}},
      {"<< /C /Red >>", ColourEntry::State::Invalid, {0, 0, 0}},
      {"<< /C 4 0 R >>", ColourEntry::State::Invalid, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    const ColourEntry e = number_array_checked(pdf_dict(c.dict), "C");
    EXPECT_EQ(e.state, c.state) << c.dict;
    if (e.present()) {
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(e.rgb[i], c.rgb[i], 1e-12) << c.dict;
    }
  }
}

TEST(AppearanceFrame, OpacityResource) {
  auto s = draw("<< /Subtype /Square /Rect [0 0 10 10] /C [1 0 0] /CA 1 >>");
  EXPECT_FALSE(s->dict.get("Resources")->as_dict()->contains("ExtGState"));
  EXPECT_NE(content_of(*s).rfind("/GS0 gs\n", 0), 0u);
  EXPECT_FALSE(draw("<< /Subtype /Square /Rect [0 0 10 10] /C [1 0 0] /CA 1.5 >>")
                   ->dict.get("Resources")
                   ->as_dict()
                   ->contains("ExtGState"));
  EXPECT_FALSE(draw("<< /Subtype /Square /Rect [0 0 10 10] /C [1 0 0] /CA /Half >>")
                   ->dict.get("Resources")
                   ->as_dict()
                   ->contains("ExtGState"));
  s = draw("<< /Subtype /Square /Rect [0 0 10 10] /C [1 0 0] /CA -0.2 >>");
  EXPECT_EQ(*s->dict.get("Resources")->as_dict()->get("ExtGState"),
            cos::Object(pdf_dict("<< /GS0 << /Type /ExtGState /CA 0.0 /ca 0.0 >> >>")));
  EXPECT_EQ(content_of(*s).rfind("/GS0 gs\n", 0), 0u);

  s = draw("<< /Subtype /Highlight /Rect [0 0 10 10] /C [1 1 0] /QuadPoints [0 10 10 10 0 0 10 0] >>");
  EXPECT_EQ(*s->dict.get("Resources")->as_dict()->get("ExtGState"),
            cos::Object(pdf_dict("<< /GS0 << /Type /ExtGState /BM /Multiply /CA 1.0 /ca 1.0 >> >>")));
}

TEST(AppearanceFrame, RotationReaders) {
  const struct {
    const char* value;
    int angle;
  } cases[] = {{"450", 90}, {"-90", 270}, {"100", 90}, {"90.0", 90}, {"90.5", 0},  {"(90)", 0},
               {"45", 0},   {"180", 180}, {"-450", 270}, {"720", 0},
               {"10000000000000000000000000.0", 0}, {"-10000000000000000000000000.0", 270}};
  for (const auto& c : cases) {
    const cos::Dictionary d = pdf_dict(std::string("<< /QLStampRotate ") + c.value + " /QLPictureRotate " + c.value +
                                       " /QLTextRotate " + c.value + " >>");
    EXPECT_EQ(stamp_rotation(d), c.angle) << c.value;
    EXPECT_EQ(picture_rotation(d), c.angle) << c.value;
    EXPECT_EQ(text_rotation(d), c.angle) << c.value;
  }
  EXPECT_EQ(stamp_rotation(pdf_dict("<< >>")), 0);
}

}  // namespace
}  // namespace quillet::annot::appearance
