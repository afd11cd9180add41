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

std::string text_of(const cos::Dictionary& dict, std::string_view key) {
  const cos::Object* value = dict.get(key);
  return value && value->as_string() ? cos::decode_text_string(value->as_string()->bytes) : "(none)";
}

// The normal appearance's object number, 0 when there is none.
uint32_t normal_number(const cos::Dictionary& dict) {
  const cos::Object* ap = dict.get("AP");
  auto n = ap && ap->as_dict() ? ap->as_dict()->get_reference("N") : std::nullopt;
  return n ? n->num : 0;
}

TEST(EditComment, ANoteTakesTheTextWithoutRedrawing) {
  Fixture f;
  const cos::ObjectId note = f.add(0,
                                   "<< /Subtype /Text /Rect [0 0 20 20] /Contents (old) /RC "
                                   "(<body/>) /AP << /N 1 0 R >> /F 132 >>");
  ASSERT_TRUE(edit_comment(f.doc, 0, 0, "new words", kStamp));
  const cos::Dictionary d = f.dict(note);
  EXPECT_EQ(text_of(d, "Contents"), "new words");
  EXPECT_FALSE(d.contains("RC"));
  EXPECT_EQ(normal_number(d), 1u);
  EXPECT_EQ(*d.get("M"), cos::Object::string("D:20260101000000Z"));

  ASSERT_TRUE(edit_comment(f.doc, 0, 0, "", EditStamp{}));
  EXPECT_EQ(*f.dict(note).get("Contents"), cos::Object::string(""));
  EXPECT_EQ(error_text(edit_comment(f.doc, 0, 1, "x", kStamp).error()), "there is no comment 2 on page 1");
}

TEST(EditComment, ATextBoxGetsRichTextAndIsFittedAndRedrawn) {
  Fixture f;
  const cos::ObjectId box = f.add(0,
                                  "<< /Subtype /FreeText /Rect [100 500 100 600] /DA (0 0 1 rg "
                                  "/Helv 12 Tf) /Contents (old) >>");
  ASSERT_TRUE(edit_comment(f.doc, 0, 0, "a & b\r\nc", kStamp));
  const cos::Dictionary d = f.dict(box);
  EXPECT_EQ(text_of(d, "Contents"), "a & b\r\nc");
  const std::string rc = text_of(d, "RC");
  EXPECT_NE(rc.find("<p dir=\"ltr\">a &amp; b</p><p dir=\"ltr\">c</p></body>"), std::string::npos) << rc;
  EXPECT_EQ(text_of(d, "DS"), "font: Helvetica 12pt; text-align:left; color:#0000FF");
  const std::vector<double> rect = numbers(d, "Rect");
  ASSERT_EQ(rect.size(), 4u);
  EXPECT_NEAR(rect[2] - rect[0], std::max(fonts::helvetica_width("a & b", 12) + 10, 40.0), 1e-9);
  EXPECT_NEAR(rect[3] - rect[1], 8 + 1.2 * 12 * 2, 1e-9);
  EXPECT_NE(normal_number(d), 0u);

  ASSERT_TRUE(edit_comment(f.doc, 0, 0, "", kStamp));
  EXPECT_NE(text_of(f.dict(box), "RC").find("<p dir=\"ltr\"></p></body>"), std::string::npos);
}

TEST(EditComment, ALineShowingItsCaptionIsRedrawn) {
  Fixture f;
  const cos::ObjectId caption = f.add(0,
                                      "<< /Subtype /Line /C [1 0 0] /Rect [0 0 100 20] /L [0 10 100 10] /Cap "
                                      "true /Contents (old) /AP << /N 1 0 R >> >>");
  const cos::ObjectId measured = f.add(0,
                                       "<< /Subtype /Line /C [1 0 0] /Rect [0 0 100 20] /L [0 10 100 10] /Cap "
                                       "true /QLMeasureValue "
                                       "1 /Contents (old) /AP << /N 1 0 R >> >>");
  const cos::ObjectId plain = f.add(0,
                                    "<< /Subtype /Line /Rect [0 0 100 20] /L [0 10 100 10] "
                                    "/Contents (old) /AP << /N 1 0 R >> >>");
  for (uint64_t i = 0; i < 3; ++i) {
    auto edited = edit_comment(f.doc, 0, i, "new", kStamp);
    ASSERT_TRUE(edited) << i << ": " << error_text(edited.error());
  }
  const uint32_t drawn = normal_number(f.dict(caption));
  ASSERT_NE(drawn, 1u);
  const cos::Object shown = f.object({drawn, 0});
  ASSERT_TRUE(shown.is_stream());
  EXPECT_NE(shown.as_stream()->decode().value_or("").find("(new)"), std::string::npos);
  EXPECT_EQ(normal_number(f.dict(measured)), 1u);
  EXPECT_EQ(normal_number(f.dict(plain)), 1u);

  // A caption the standard fonts can't draw is refused and the line kept as it
  // was.
  const cos::Dictionary before = f.dict(caption);
  auto refused = edit_comment(f.doc, 0, 0, "\xce\xb1", kStamp);
  ASSERT_FALSE(refused);
  EXPECT_EQ(f.dict(caption), before);
}

}  // namespace
}  // namespace quillet::annot
