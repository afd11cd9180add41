#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annot/appearance.hpp"
#include "appearance_support.hpp"
#include "cos/text.hpp"

namespace quillet::annot::appearance {
namespace {

using test_support::content_of;
using test_support::numbers_of;
using test_support::pdf_dict;

std::optional<cos::Stream> draw(std::string_view dict) { return build_appearance(pdf_dict(dict)); }

std::string drawn(std::string_view dict) {
  const auto s = draw(dict);
  EXPECT_TRUE(s) << dict;
  return s ? content_of(*s) : std::string();
}

bool has_font(const cos::Stream& s) { return s.dict.get("Resources")->as_dict()->contains("Font"); }

size_t count_of(const std::string& text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// ---- text markup and redaction marks ----

TEST(AppearanceMarkup, HighlightUnderlineStrikeOut) {
  const std::string two_lines = drawn(
      "<< /Subtype /Highlight /Rect [0 0 100 40] /C [1 1 0] /QuadPoints [0 40 100 40 0 25 100 25 0 20 80 20 0 5 80 5] "
      ">>");
  EXPECT_EQ(two_lines,
            "/GS0 gs\n1 1 0 rg\n0 40 m 100 40 l 100 25 l 0 25 l h f\n1 1 0 rg\n0 20 m 80 20 l 80 5 l 0 5 l h f\n");
  EXPECT_FALSE(draw("<< /Subtype /Highlight /Rect [0 0 1 1] /C [1 1 0] /QuadPoints [0 1 1 1 0 0 1 0 0 0 0 0] >>"));
  EXPECT_FALSE(draw("<< /Subtype /Highlight /Rect [0 0 1 1] /QuadPoints [0 1 1 1 0 0 1 0] >>"));
  EXPECT_FALSE(draw("<< /Subtype /Underline /Rect [0 0 1 1] /C [0 0 1] >>"));

  EXPECT_EQ(drawn("<< /Subtype /Underline /Rect [0 0 100 10] /C [0 0 1] /QuadPoints [0 10 100 10 0 0 100 0] >>"),
            "0 0 1 RG\n0.7 w\n0 0.8 m 100 0.8 l S\n");
  EXPECT_EQ(drawn("<< /Subtype /StrikeOut /Rect [0 0 100 10] /C [1 0 0] /QuadPoints [0 10 100 10 0 0 100 0] >>"),
            "1 0 0 RG\n0.7 w\n0 4.2 m 100 4.2 l S\n");
  EXPECT_EQ(drawn("<< /Subtype /StrikeOut /Rect [0 0 100 100] /C [1 0 0] /QuadPoints [0 100 100 100 0 0 100 0] >>"),
            "1 0 0 RG\n3 w\n0 42 m 100 42 l S\n");
}

TEST(AppearanceMarkup, SquigglyWave) {
  const std::string wave =
      drawn("<< /Subtype /Squiggly /Rect [0 0 100 10] /C [0 1 0] /QuadPoints [0 10 100 10 0 0 100 0] >>");
  // Amplitude 0.75, step 2.5: 40 segments, 41 points, width 0.5.
  EXPECT_EQ(wave.rfind("0 1 0 RG\n0.5 w 1 j\n0 1.5 m\n2.5 0 l\n5 1.5 l\n", 0), 0u) << wave;
  EXPECT_EQ(count_of(wave, " l\n"), 40u);
  EXPECT_NE(wave.find("100 1.5 l\nS\n"), std::string::npos);
  // A zero-length baseline: two points.
  const std::string dot = drawn("<< /Subtype /Squiggly /Rect [0 0 10 10] /C [0 1 0] /QuadPoints [5 10 5 10 5 0 5 0] >>");
  EXPECT_EQ(count_of(dot, " l\n"), 1u);
  // Zero height: the wave goes straight up.
  EXPECT_EQ(drawn("<< /Subtype /Squiggly /Rect [0 0 10 10] /C [0 1 0] /QuadPoints [0 0 3 0 0 0 3 0] >>"),
            "0 1 0 RG\n0.5 w 1 j\n0 1.5 m\n1.5 0 l\n3 1.5 l\nS\n");
}

TEST(AppearanceMarkup, RedactionOutline) {
  EXPECT_EQ(drawn("<< /Subtype /Redact /Rect [0 0 10 10] /BS << /W 3 >> /QuadPoints [0 10 10 10 0 0 10 0] >>"),
            "0.89 0.13 0.13 RG\n1 w\n0 10 m 10 10 l 10 0 l 0 0 l h S\n");
  EXPECT_FALSE(draw("<< /Subtype /Redact /Rect [0 0 10 10] >>"));
}

// ---- shapes, lines, labels ----

TEST(AppearanceShapes, SquaresAndCircles) {
  EXPECT_EQ(drawn("<< /Subtype /Square /Rect [0 0 100 50] /C [1 0 0] /BS << /W 2 >> >>"),
            "1 0 0 RG\n2 w\n1 1 98 48 re\nS\n");
  EXPECT_EQ(drawn("<< /Subtype /Square /Rect [0 0 100 50] /IC [0 1 0] /BS << /W 2 /S /D >> >>"),
            "0 1 0 rg\n1 1 98 48 re\nf\n");
  EXPECT_EQ(drawn("<< /Subtype /Square /Rect [0 0 100 50] /IC [0 1 0] /C [0 0 1] /Border [0 0 1 [2]] >>"),
            "0 1 0 rg\n0 0 1 RG\n1 w\n[2] 0 d\n0.5 0.5 99 49 re\nB\n");
  EXPECT_EQ(drawn("<< /Subtype /Square /Rect [0 0 100 50] /IC [0 1] >>"), "");
  const std::string circle = drawn("<< /Subtype /Circle /Rect [0 0 20 10] /C [0 0 0] /BS << /W 0 >> >>");
  EXPECT_EQ(circle, "0 0 0 RG\n0 w\n" + ellipse_path(0, 0, 20, 10) + "n\n");
  EXPECT_EQ(drawn("<< /Subtype /Circle /Rect [0 0 20 10] /C [0 0 0] /IC [1 1 1] /BS << /W 0 >> >>"),
            "1 1 1 rg\n0 0 0 RG\n0 w\n" + ellipse_path(0, 0, 20, 10) + "f\n");
}

TEST(AppearanceShapes, PolygonsAndPolylines) {
  EXPECT_EQ(drawn("<< /Subtype /Polygon /Rect [0 0 10 10] /Vertices [0 0 10 0 5 10] /C [1 0 0] >>"),
            "1 0 0 RG\n1 w 1 J 1 j\n0 0 m\n10 0 l\n5 10 l\nh\nS\n");
  EXPECT_EQ(drawn("<< /Subtype /Polygon /Rect [0 0 10 10] /Vertices [0 0 10 0 5 10] /C [1 0 0] /IC [0 0 1] >>"),
            "0 0 1 rg\n1 0 0 RG\n1 w 1 J 1 j\n0 0 m\n10 0 l\n5 10 l\nh\nB\n");
  EXPECT_FALSE(draw("<< /Subtype /Polygon /Rect [0 0 10 10] /Vertices [0 0 10] /C [1 0 0] >>"));
  EXPECT_FALSE(draw("<< /Subtype /PolyLine /Rect [0 0 10 10] /Vertices [0 0 10 0] /LE [/None /OpenArrow] >>"));
  EXPECT_EQ(drawn("<< /Subtype /PolyLine /Rect [0 0 10 10] /Vertices [0 0 10 0] >>"), "0 0 m\n10 0 l\nn\n");
  EXPECT_FALSE(draw("<< /Subtype /PolyLine /Rect [0 0 10 10] /Vertices [0 0 10 0] /C [0 0 0] /LE [/OpenArrow] >>"));
  EXPECT_EQ(drawn("<< /Subtype /PolyLine /Rect [0 0 10 10] /Vertices [0 0 50 0 100 0] /C [0 0 0] /IC [1 0 0] "
                  "/LE [/None /Butt] /BS << /W 0 >> >>"),
            "0 0 0 RG\n0 w 1 J 1 j\n0 0 m\n50 0 l\n100 0 l\nn\n[] 0 d\n1 0 0 rg\n100 3 m 100 -3 l S\n");
  // A cloudy polygon: scallop radius (1 × 1.5 + 6) × intensity 2 (held to 0.5..2).
  const std::string cloud =
      drawn("<< /Subtype /Polygon /Rect [0 0 100 100] /Vertices [0 0 100 0 100 100 0 100] /C [0 0 1] "
            "/BE << /S /C /I 5 >> >>");
  EXPECT_EQ(cloud, "0 0 1 RG\n1 w 1 J 1 j\n" +
                       cloud_border(std::vector<Point>{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 15) + "S\n");
}

TEST(AppearanceShapes, LinesWithEndingsAndCaptions) {
  EXPECT_EQ(drawn("<< /Subtype /Line /Rect [0 0 100 10] /L [0 5 100 5] /C [0 0 1] >>"),
            "0 0 1 RG\n0 0 1 rg\n1 w 1 J 1 j\n0 5 m 100 5 l S\n[] 0 d\n");
  EXPECT_FALSE(draw("<< /Subtype /Line /Rect [0 0 100 10] /L [0 5 100 5] /C [0 0 1] /LE [/Foo /None] >>"));
  EXPECT_FALSE(draw("<< /Subtype /Line /Rect [0 0 100 10] /L [0 5 100 5] >>"));
  EXPECT_FALSE(draw("<< /Subtype /Line /Rect [0 0 100 10] /L [0 5 100] /C [0 0 1] >>"));
  EXPECT_EQ(drawn("<< /Subtype /Line /Rect [0 0 100 10] /L [0 0 100 0] /C [0 0 1] /IC [1 0 0] "
                  "/LE [/OpenArrow /None] >>"),
            "0 0 1 RG\n1 0 0 rg\n1 w 1 J 1 j\n0 0 m 100 0 l S\n[] 0 d\n7.794 4.5 m 0 0 l 7.794 -4.5 l S\n");

  const auto captioned = draw("<< /Subtype /Line /Rect [0 -20 100 20] /L [0 0 100 0] /C [0 0 1] /Cap true "
                              "/Contents (AB) >>");
  ASSERT_TRUE(captioned);
  const std::string text = content_of(*captioned);
  EXPECT_NE(text.find("0 0 m 41.33 0 l S\n58.67 0 m 100 0 l S\n"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("q 0 g BT /Helv 10 Tf 1 0 0 1 43.33 -3.5 Tm (AB) Tj ET Q\n")) << text;
  EXPECT_TRUE(has_font(*captioned));
}

TEST(AppearanceShapes, MeasurementLabels) {
  const std::string label = drawn(
      "<< /Subtype /Line /Rect [100 100 300 160] /L [100 130 300 130] /C [1 0 0] /Measure << >> "
      "/QLMeasureValue (12 mm) >>");
  // (12 mm): 556 556 278 833 833 thousandths = 30.56 wide at 10 points.
  EXPECT_TRUE(label.ends_with("1 0 0 rg\nBT /Helv 10 Tf 184.72 148 Td (12 mm) Tj ET\n")) << label;
  const std::string area = drawn(
      "<< /Subtype /Polygon /Rect [0 0 100 100] /Vertices [0 0 100 0 50 80] /QLMeasureValue (1) >>");
  EXPECT_NE(area.find("0 0.47 0.84 rg\nBT /Helv 10 Tf "), std::string::npos);
  cos::Dictionary long_label = pdf_dict("<< /Subtype /Line /Rect [0 0 100 10] /L [0 5 100 5] /C [1 0 0] >>");
  long_label.insert("QLMeasureValue", cos::Object::string(std::string(300, '1')));
  const auto s = build_appearance(long_label);
  ASSERT_TRUE(s);
  EXPECT_EQ(content_of(*s).find("BT"), std::string::npos);
}

// ---- free text ----

TEST(AppearanceFreeText, TypewriterAndTextBox) {
  const auto typewriter =
      draw("<< /Subtype /FreeText /Rect [0 0 200 50] /DA (/Helv 10 Tf 0 0 1 rg) /Contents (Hi) >>");
  ASSERT_TRUE(typewriter);
  EXPECT_EQ(content_of(*typewriter), "0 0 200 50 re W n\nBT\n/Helv 10 Tf\n0 0 1 rg\n1 0 0 1 2 39 Tm (Hi) Tj\nET\n");
  EXPECT_TRUE(has_font(*typewriter));

  EXPECT_EQ(drawn("<< /Subtype /FreeText /Rect [0 0 200 50] /DA (/Helv 10 Tf) /Contents (Hi) /BS << /W 1 >> "
                  "/C [1 1 0.8] /Q 2 >>"),
            "1 1 0.8 rg\n0 0 200 50 re f\n0 0 0 RG\n1 w\n0.5 0.5 199 49 re S\n[] 0 d\n"
            "0 0 200 50 re W n\nBT\n/Helv 10 Tf\n0 0 0 rg\n1 0 0 1 187.56 38 Tm (Hi) Tj\nET\n");
  // Q 1.0 centres; Q 1.5 is left.
  EXPECT_NE(drawn("<< /Subtype /FreeText /Rect [0 0 200 50] /DA (/Helv 10 Tf) /Contents (Hi) /Q 1.0 >>")
                .find("1 0 0 1 95.28 39 Tm"),
            std::string::npos);
  EXPECT_NE(drawn("<< /Subtype /FreeText /Rect [0 0 200 50] /DA (/Helv 10 Tf) /Contents (Hi) /Q 1.5 >>")
                .find("1 0 0 1 2 39 Tm"),
            std::string::npos);
  // Lines go on while the baseline is at most one size below the bottom:
  // baselines 19, 7 and -5 are written, -17 is not.
  const std::string cut = drawn("<< /Subtype /FreeText /Rect [0 0 200 30] /DA (/Helv 10 Tf) "
                                "/Contents (a\\nb\\nc\\nd\\ne\\nf) >>");
  EXPECT_EQ(count_of(cut, " Tj\n"), 3u) << cut;
  EXPECT_NE(cut.find("1 0 0 1 2 -5 Tm (c) Tj\nET\n"), std::string::npos) << cut;
}

TEST(AppearanceFreeText, Callouts) {
  const std::string callout =
      drawn("<< /Subtype /FreeText /Rect [0 0 200 100] /CL [5 5 30 30 50 30] /RD [10 10 10 10] /LE /OpenArrow "
            "/DA (/Helv 10 Tf 1 0 0 rg) /BS << /W 1 >> /Contents (x) >>");
  EXPECT_EQ(callout.rfind("1 0 0 RG\n1 1 1 rg\n1 w 1 J 1 j\n5 5 m\n30 30 l\n50 30 l\nS\n", 0), 0u) << callout;
  EXPECT_NE(callout.find("1 0 0 RG\n1 w\n10.5 10.5 179 79 re S\n"), std::string::npos) << callout;
  EXPECT_NE(callout.find("10 10 180 80 re W n\n"), std::string::npos);
  const auto s = draw("<< /Subtype /FreeText /Rect [0 0 200 100] /CL [5 5 30 30] /RD [10 10 10 10] >>");
  ASSERT_TRUE(s);
  EXPECT_EQ(numbers_of(s->dict, "BBox"), (std::vector<double>{0, 0, 200, 100}));
  EXPECT_FALSE(s->dict.contains("Matrix"));
  EXPECT_NE(content_of(*s).find("0.5 w 1 J 1 j\n5 5 m\n30 30 l\nS\n"), std::string::npos);

  const char* refused[] = {
      "<< /Subtype /FreeText /Rect [0 0 200 100] /CL [5 5 30 30] >>",
      "<< /Subtype /FreeText /Rect [0 0 200 100] /CL [5 5 30] /RD [1 1 1 1] >>",
      "<< /Subtype /FreeText /Rect [0 0 200 100] /CL [5 5 30 30] /RD [1 1 -1 1] >>",
      "<< /Subtype /FreeText /Rect [0 0 200 100] /CL [5 5 30 30] /RD [100 0 100 0] >>",
      "<< /Subtype /FreeText /Rect [0 0 200 100] /CL [5 5 30 30] /RD [1 1 1 1] /LE /Arrow >>",
      "<< /Subtype /FreeText /Rect [0 0 200 100] /CL [5 5 30 30] /RD [1 1 1 1] /LE (None) >>",
      "<< /Subtype /FreeText /Rect [0 0 200 0.5] /QLTextRotate 90 >>",
  };
  for (const char* d : refused) EXPECT_FALSE(draw(d)) << d;
}

TEST(AppearanceFreeText, RotatedBoxes) {
  const auto s = draw("<< /Subtype /FreeText /Rect [10 20 110 60] /QLTextRotate 90 /DA (/Helv 10 Tf) /Contents (x) >>");
  ASSERT_TRUE(s);
  EXPECT_EQ(numbers_of(s->dict, "BBox"), (std::vector<double>{0, 0, 40, 100}));
  EXPECT_EQ(numbers_of(s->dict, "Matrix"), (std::vector<double>{0, 1, -1, 0, 110, 20}));
  EXPECT_NE(content_of(*s).find("0 0 40 100 re W n\n"), std::string::npos);
  const auto turned = draw("<< /Subtype /FreeText /Rect [10 20 110 60] /QLTextRotate 180 >>");
  EXPECT_EQ(numbers_of(turned->dict, "Matrix"), (std::vector<double>{-1, 0, 0, -1, 110, 60}));
  const auto callout =
      draw("<< /Subtype /FreeText /Rect [0 0 200 100] /CL [5 5 30 30] /RD [10 10 10 10] /QLTextRotate 90 >>");
  EXPECT_FALSE(callout->dict.contains("Matrix"));
}

// ---- notes, attachments, carets, ink ----

TEST(AppearanceNotes, IconsInTheirOwnBox) {
  const auto note = draw("<< /Subtype /Text /Rect [0 0 24 24] >>");
  ASSERT_TRUE(note);
  EXPECT_EQ(numbers_of(note->dict, "BBox"), (std::vector<double>{0, 0, 20, 20}));
  EXPECT_EQ(content_of(*note), note_icon("Note", {1, 0.82, 0}));
  EXPECT_EQ(drawn("<< /Subtype /Text /Rect [0 0 24 24] /Name /Help /C [0 0 1] /CA 0.5 >>"),
            "/GS0 gs\n" + note_icon("Help", {0, 0, 1}));
  const auto clip = draw("<< /Subtype /FileAttachment /Rect [0 0 24 24] /Name /Graph /C [1 0 0] >>");
  EXPECT_EQ(content_of(*clip), attachment_icon("Graph", {1, 0, 0}));
  EXPECT_EQ(numbers_of(clip->dict, "BBox"), (std::vector<double>{0, 0, 20, 20}));
  EXPECT_EQ(drawn("<< /Subtype /FileAttachment /Rect [0 0 24 24] >>"), attachment_icon("PushPin", {0, 0.47, 0.84}));
}

TEST(AppearanceNotes, Carets) {
  const auto plain = draw("<< /Subtype /Caret /Rect [0 0 20 10] >>");
  ASSERT_TRUE(plain);
  EXPECT_EQ(content_of(*plain), "0 0.47 0.84 rg\n0 0 m 8 2 10 7.5 10 10 c 10 7.5 12 2 20 0 c h f\n");
  EXPECT_EQ(numbers_of(plain->dict, "BBox"), (std::vector<double>{0, 0, 20, 10}));
  EXPECT_FALSE(has_font(*plain));
  const auto pilcrow = draw("<< /Subtype /Caret /Rect [0 0 20 10] /Sy /P >>");
  ASSERT_TRUE(pilcrow);
  EXPECT_TRUE(content_of(*pilcrow).ends_with("BT /Helv 6 Tf 16.778 1.08 Td (\xB6) Tj ET\n"));
  EXPECT_TRUE(has_font(*pilcrow));
}

TEST(AppearanceNotes, Ink) {
  EXPECT_EQ(drawn("<< /Subtype /Ink /Rect [0 0 40 40] /C [1 0 0] /InkList [[10 10]] >>"),
            "1 0 0 RG\n1 w 1 J 1 j\n10 10 m\n10.01 10 l\nS\n");
  EXPECT_EQ(drawn("<< /Subtype /Ink /Rect [0 0 40 40] /C [1 0 0] /InkList [[10 10 20 20 30] []] >>"),
            "1 0 0 RG\n1 w 1 J 1 j\n10 10 m\n20 20 l\nS\n");
  EXPECT_EQ(drawn("<< /Subtype /Ink /Rect [0 0 40 40] /C [1 0 0] /InkList [[0 0 10 10 20 0]] /BS << /W 2 /S /D >> >>"),
            "1 0 0 RG\n2 w 1 J 1 j\n[3] 0 d\n0 0 m\n" + ink_path(std::vector<Point>{{0, 0}, {10, 10}, {20, 0}}) +
                "S\n");
  EXPECT_FALSE(draw("<< /Subtype /Ink /Rect [0 0 40 40] /C [1 0 0] /InkList [[10 10 20 20] /Foo] >>"));
  EXPECT_FALSE(draw("<< /Subtype /Ink /Rect [0 0 40 40] /InkList [[10 10 20 20]] >>"));
  EXPECT_FALSE(draw("<< /Subtype /Ink /Rect [0 0 40 40] /C [1 0 0] /InkList 3 >>"));
}

// ---- stamps ----

TEST(AppearanceStamps, TypedSignaturesAndPictures) {
  const auto sig = draw("<< /Subtype /Stamp /Rect [10 10 110 60] /QLStampRotate 90 "
                        "/QLOutline [[0 0 1 1] [0 0 /X 1 1 0] [0 0 1 0 1 1] 5] >>");
  ASSERT_TRUE(sig);
  EXPECT_EQ(content_of(*sig), "0 0 0 rg\n10 10 m\n110 60 l\n10 10 m\n110 60 l\n10 10 m\n110 10 l\n110 60 l\nh\nf\n");
  EXPECT_EQ(numbers_of(sig->dict, "BBox"), (std::vector<double>{10, 10, 110, 60}));
  EXPECT_FALSE(sig->dict.contains("Matrix"));

  const auto pic = draw("<< /Subtype /Stamp /Rect [100 100 300 200] /QLPicture 12 0 R /QLPictureImage true >>");
  ASSERT_TRUE(pic);
  EXPECT_EQ(content_of(*pic), "q 200 0 0 100 100 100 cm /Pic Do Q\n");
  EXPECT_EQ(*pic->dict.get("Resources")->as_dict()->get("XObject"), cos::Object(pdf_dict("<< /Pic 12 0 R >>")));
  EXPECT_EQ(drawn("<< /Subtype /Stamp /Rect [100 100 300 200] /QLPicture 12 0 R /QLPictureSize [400 200] >>"),
            "q 0.5 0 0 0.5 100 100 cm /Pic Do Q\n");
  EXPECT_FALSE(draw("<< /Subtype /Stamp /Rect [100 100 300 200] /QLPicture 12 0 R /QLPictureSize [400 0] >>"));
  const auto turned =
      draw("<< /Subtype /Stamp /Rect [100 100 300 200] /QLPicture 12 0 R /QLPictureImage true /QLPictureRotate 90 >>");
  EXPECT_EQ(numbers_of(turned->dict, "Matrix"), (std::vector<double>{0, 1, -1, 0, 0, 0}));
  const auto form = draw(
      "<< /Subtype /Stamp /Rect [100 100 300 200] /QLPicture 12 0 R /QLPictureSize [4 2] /QLPictureRotate 90 >>");
  EXPECT_FALSE(form->dict.contains("Matrix"));
}

TEST(AppearanceStamps, Marks) {
  EXPECT_EQ(drawn("<< /Subtype /Stamp /Rect [0 0 20 20] /Name /QLCheck >>"),
            "0 0 0 RG\n2.4 w 1 J 1 j\n3 10 m 8 4 l 17.6 17 l S\n");
  EXPECT_EQ(drawn("<< /Subtype /Stamp /Rect [0 0 100 1] /Name /QLLine >>"), "0 0 0 RG\n1 w 1 J\n0 0.5 m 100 0.5 l S\n");
  EXPECT_NE(drawn("<< /Subtype /Stamp /Rect [0 0 100 10] /Name /QLLine >>").find("\n2 w 1 J\n"), std::string::npos);
  EXPECT_NE(drawn("<< /Subtype /Stamp /Rect [0 0 100 0.2] /Name /QLLine >>").find("\n0.5 w 1 J\n"),
            std::string::npos);
  EXPECT_EQ(drawn("<< /Subtype /Stamp /Rect [0 0 20 20] /Name /QLDot /C [0 0 1] >>"),
            "0 0 1 rg\n" + ellipse_path(4, 4, 16, 16) + "f\n");

  const auto cross = draw("<< /Subtype /Stamp /Rect [0 0 40 20] /Name /QLCross /QLStampRotate 90 >>");
  ASSERT_TRUE(cross);
  EXPECT_EQ(numbers_of(cross->dict, "BBox"), (std::vector<double>{0, 0, 20, 40}));
  EXPECT_EQ(numbers_of(cross->dict, "Matrix"), (std::vector<double>{0, 1, -1, 0, 40, 0}));
  EXPECT_EQ(content_of(*cross), "0 0 0 RG\n2.4 w 1 J\n3.6 7.2 m 16.4 32.8 l 3.6 32.8 m 16.4 7.2 l S\n");

  EXPECT_FALSE(draw("<< /Subtype /Stamp /Rect [0 0 20 0.5] /Name /QLDot /QLStampRotate 180 >>"));
  EXPECT_TRUE(draw("<< /Subtype /Stamp /Rect [0 0 20 0.5] /Name /QLDot >>"));
  EXPECT_FALSE(draw("<< /Subtype /Stamp /Rect [0 0 20 20] >>"));
  EXPECT_FALSE(draw("<< /Subtype /Stamp /Rect [0 0 20 20] /Name /QLTypedSignature >>"));
}

TEST(AppearanceStamps, StandardStamps) {
  EXPECT_FALSE(draw("<< /Subtype /Stamp /Rect [0 0 123.5814 30] /Name /Approved >>"));
  EXPECT_FALSE(draw("<< /Subtype /Stamp /Rect [0 0 123.5814 30] /Name /Unheard /QLStamp true >>"));
  const auto approved = draw("<< /Subtype /Stamp /Rect [0 0 123.5814 30] /Name /Approved /QLStamp true >>");
  ASSERT_TRUE(approved);
  EXPECT_EQ(content_of(*approved), content_of(stamp_appearance("APPROVED", false, {0, 0, 123.5814, 30},
                                                               {0.13, 0.55, 0.13}, std::nullopt, 1, {})));
  cos::Dictionary revised = pdf_dict("<< /Subtype /Stamp /Rect [10 10 160 52] /Name /QLDynRevised /QLStamp true "
                                     "/QLStampRotate 270 /CA 0.5 >>");
  revised.insert("QLByLine", cos::Object(cos::encode_text_string("By Ann")));
  const auto dyn = build_appearance(revised);
  ASSERT_TRUE(dyn);
  const std::string text = content_of(*dyn);
  EXPECT_EQ(text.rfind("/GS0 gs\n0.892 0.916 0.964 rg\n0.1 0.3 0.7 RG\n", 0), 0u) << text;
  EXPECT_NE(text.find("(By Ann) Tj"), std::string::npos);
  EXPECT_EQ(numbers_of(dyn->dict, "BBox"), (std::vector<double>{0, 0, 42, 150}));
  EXPECT_EQ(numbers_of(dyn->dict, "Matrix"), (std::vector<double>{0, -1, 1, 0, 10, 52}));
  EXPECT_TRUE(dyn->dict.get("Resources")->as_dict()->contains("ExtGState"));
  const auto sign = draw("<< /Subtype /Stamp /Rect [0 0 136.5779 30] /Name /QLSignHere /QLStamp true >>");
  ASSERT_TRUE(sign);
  EXPECT_NE(content_of(*sign).find("1 1 1 rg\n/HelvB"), std::string::npos);
}

}  // namespace
}  // namespace quillet::annot::appearance
