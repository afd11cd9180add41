#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "annot/edit.hpp"
#include "cos/text.hpp"
#include "edit_fixture.hpp"
#include "fonts/winansi.hpp"

namespace quillet::annot {
namespace {

using testing::Fixture;
using testing::numbers;
using testing::pdf;

const EditStamp kStamp{"text-1", std::string("D:20260101000000Z")};

// The normal appearance's object number, 0 when there is none.
uint32_t normal_number(const cos::Dictionary& dict) {
  const cos::Object* ap = dict.get("AP");
  auto n = ap && ap->as_dict() ? ap->as_dict()->get_reference("N") : std::nullopt;
  return n ? n->num : 0;
}

void expect_box(const std::optional<Box>& box, Box expected) {
  ASSERT_TRUE(box);
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR((*box)[i], expected[i], 1e-9) << i;
}

TEST(FitTextBox, KeepsTopLeftAndWidthAndFollowsTheLines) {
  Fixture f;
  const cos::ObjectId box = f.add(0, "<< /Subtype /FreeText /Rect [100 500 250 600] /DA (0 g /Helv 12 Tf) >>");
  expect_box(fit_text_box(f.doc, box.num, "one\ntwo\nthree"), {100, 600 - 51.2, 250, 600});
  // An empty text still takes one line.
  expect_box(fit_text_box(f.doc, box.num, ""), {100, 600 - 22.4, 250, 600});
}

TEST(FitTextBox, AZeroWidthBoxTakesItsWidthFromTheLongestLine) {
  Fixture f;
  const cos::ObjectId box = f.add(0, "<< /Subtype /FreeText /Rect [100 600 100 500] /DA (/Helv 10 Tf) >>");
  const double hello = fonts::helvetica_width("Hello", 10);
  expect_box(fit_text_box(f.doc, box.num, "Hi\r\nHello there\nHello"),
             {100, 600 - 8 - 36, 100 + fonts::helvetica_width("Hello there", 10) + 10, 600});
  expect_box(fit_text_box(f.doc, box.num, "Hello"), {100, 600 - 20, 100 + std::max(hello + 10, 40.0), 600});
  expect_box(fit_text_box(f.doc, box.num, ""), {100, 600 - 20, 140, 600});
  const std::optional<Box> wide = fit_text_box(f.doc, box.num, std::string(200, 'W'));
  ASSERT_TRUE(wide);
  EXPECT_EQ((*wide)[2] - (*wide)[0], 300);
}

TEST(FitTextBox, BorderWidthSetsTheMargin) {
  Fixture f;
  const cos::ObjectId wide = f.add(0, "<< /Subtype /FreeText /Rect [0 0 150 100] /BS << /W 3 >> >>");
  const cos::ObjectId referenced = f.add(0, "<< /Subtype /FreeText /Rect [0 0 150 100] /BS 1 0 R >>");
  expect_box(fit_text_box(f.doc, wide.num, "x"), {0, 100 - 10 - 2 - 14.4, 150, 100});
  expect_box(fit_text_box(f.doc, referenced.num, "x"), {0, 100 - 6 - 2 - 14.4, 150, 100});
}

TEST(FitTextBox, CalloutsNeedUsableInsets) {
  Fixture f;
  const cos::ObjectId good = f.add(0,
                                   "<< /Subtype /FreeText /Rect [0 0 200 200] /CL [0 0 5 5 10 10] "
                                   "/RD [20 10 30 40] >>");
  const cos::ObjectId negative = f.add(0,
                                       "<< /Subtype /FreeText /Rect [0 0 200 200] /CL [0 0 5 5] /RD [0 "
                                       "0 -1 0] >>");
  const cos::ObjectId missing = f.add(0, "<< /Subtype /FreeText /Rect [0 0 200 200] /CL null >>");
  const cos::ObjectId no_rect = f.add(0, "<< /Subtype /FreeText /Rect [0 0 200] >>");
  expect_box(fit_text_box(f.doc, good.num, "x"), {20, 160 - 22.4, 170, 160});
  EXPECT_FALSE(fit_text_box(f.doc, negative.num, "x"));
  EXPECT_FALSE(fit_text_box(f.doc, missing.num, "x"));
  EXPECT_FALSE(fit_text_box(f.doc, no_rect.num, "x"));
}

TEST(SetTextBoxGeometry, TheLeaderEndsOnTheSideTheKneeFaces) {
  const struct {
    double knee_x, knee_y, end_x, end_y;
  } cases[] = {{50, 300, 100, 125}, {150, 300, 150, 150}, {150, 20, 150, 100}, {250, 125, 200, 125}};
  for (const auto& c : cases) {
    Fixture f;
    const cos::ObjectId callout = f.add(
        0, cos::Object(testing::pdf_dict(fmt::format("<< /Subtype /FreeText /Rect [0 0 300 300] /DA (/Helv 12 "
                                                     "Tf) /Contents (x) /CL [40 40 {} {} 0 0] "
                                                     "/RD [0 0 0 0] >>",
                                                     c.knee_x, c.knee_y))));
    ASSERT_TRUE(set_text_box_geometry(f.doc, callout, {200, 150, 100, 100}, kStamp, false)) << c.knee_x;
    const cos::Dictionary d = f.dict(callout);
    const std::vector<double> cl = numbers(d, "CL");
    ASSERT_EQ(cl.size(), 6u);
    EXPECT_EQ(cl[4], c.end_x) << c.knee_x << " " << c.knee_y;
    EXPECT_EQ(cl[5], c.end_y) << c.knee_x << " " << c.knee_y;
    // Rect covers the box and the leader with 0.5 + 9 + 1 to spare.
    const std::vector<double> rect = numbers(d, "Rect");
    const std::vector<double> rd = numbers(d, "RD");
    ASSERT_EQ(rect.size(), 4u);
    ASSERT_EQ(rd.size(), 4u);
    EXPECT_EQ(rect[0], std::min(100.0, std::min(40.0, c.knee_x) - 10.5));
    EXPECT_EQ(rect[3], std::max(150.0, std::max(40.0, c.knee_y) + 10.5));
    EXPECT_EQ(rect[0] + rd[0], 100);
    EXPECT_EQ(rect[1] + rd[1], 100);
    EXPECT_EQ(rect[2] - rd[2], 200);
    EXPECT_EQ(rect[3] - rd[3], 150);
    EXPECT_NE(normal_number(d), 0u);
    EXPECT_EQ(*d.get("M"), cos::Object::string("D:20260101000000Z"));
  }
}

TEST(SetTextBoxGeometry, PlainBoxesAndShortLeaders) {
  Fixture f;
  const cos::ObjectId box = f.add(
      0, "<< /Subtype /FreeText /Rect [0 0 300 300] /DA (/Helv 12 Tf) /Contents (x) /RD [1 1 1 1] >>");
  ASSERT_TRUE(set_text_box_geometry(f.doc, box, {200, 100, 100, 150}, kStamp, false));
  EXPECT_EQ(*f.dict(box).get("Rect"), pdf("[100.0 100.0 200.0 150.0]"));
  EXPECT_FALSE(f.dict(box).contains("RD"));

  // A leader without a knee keeps its CL, but the box loses RD, without which
  // a callout is not drawn: the change is taken back.
  const cos::ObjectId callout = f.add(
      0, "<< /Subtype /FreeText /Rect [0 0 300 300] /DA (/Helv 12 Tf) /Contents (x) /CL [1 2 3 4] /RD [1 1 1 1] >>");
  const cos::Dictionary kept = f.dict(callout);
  auto undrawn = set_text_box_geometry(f.doc, callout, {200, 100, 100, 150}, kStamp, false);
  ASSERT_FALSE(undrawn);
  EXPECT_EQ(error_text(undrawn.error()),
            "FreeText comments can't be restyled yet (their appearance can't be regenerated)");
  EXPECT_EQ(f.dict(callout), kept);

  const auto before = testing::written(f.doc);
  for (Rect bad : {Rect{0, 0, 100, 0.5}, Rect{0, 0, 0.5, 100}, Rect{0, 0, 1e7, 100}, Rect{std::nan(""), 0, 9, 9}}) {
    auto refused = set_text_box_geometry(f.doc, callout, bad, kStamp, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(error_text(refused.error()), "invalid rectangle (too small)");
  }
  EXPECT_EQ(testing::written(f.doc), before);
}

TEST(SetTextBoxGeometry, AnUndrawableTextIsRefusedUnlessTheCallerJustSetIt) {
  Fixture f;
  const cos::ObjectId box = f.add(0,
                                  "<< /Subtype /FreeText /Rect [0 0 300 300] /DA (/Helv 12 Tf) "
                                  "/AP << /N 1 0 R >> >>");
  cos::Dictionary d = f.dict(box);
  d.insert("Contents",
           cos::Object(cos::encode_text_string("\xce\xb1")));  // Greek alpha
  f.doc.set_object(box.num, 0, cos::Object(d));
  const auto before = testing::written(f.doc);
  auto refused = set_text_box_geometry(f.doc, box, {0, 0, 100, 100}, kStamp, false);
  ASSERT_FALSE(refused);
  EXPECT_NE(error_text(refused.error()).find("(U+03B1)"), std::string::npos);
  EXPECT_EQ(testing::written(f.doc), before);
  ASSERT_TRUE(set_text_box_geometry(f.doc, box, {0, 0, 100, 100}, kStamp, true));
  EXPECT_NE(normal_number(f.dict(box)), 1u);
}

}  // namespace
}  // namespace quillet::annot
