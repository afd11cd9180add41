#include <gtest/gtest.h>

#include "annot/edit.hpp"
#include "cos/text.hpp"
#include "edit_fixture.hpp"

namespace quillet::annot {
namespace {

using testing::Fixture;

const EditStamp kStrikeStamp{"strike-1", std::string("D:20260101000000Z")};
const EditStamp kCaretStamp{"caret-1", std::string("D:20260101000000Z")};

Quad line_quad(double x0, double y0, double x1, double y1) { return {x0, y1, x1, y1, x0, y0, x1, y0}; }

TEST(ReplacementCaret, SizedByTheLastLine) {
  const struct {
    Quad quad;
    Rect box;
  } cases[] = {
      {line_quad(100, 700, 200, 712), {196.4, 695.68, 203.6, 702.88}},
      {line_quad(0, 0, 10, 50), {-2, -14.4, 22, 9.6}},
      {line_quad(0, 0, 10, 2), {8, -2.4, 12, 1.6}},
  };
  for (const auto& c : cases) {
    const Rect box = replacement_caret_box(c.quad);
    EXPECT_NEAR(box.x0, c.box.x0, 1e-9);
    EXPECT_NEAR(box.y0, c.box.y0, 1e-9);
    EXPECT_NEAR(box.x1, c.box.x1, 1e-9);
    EXPECT_NEAR(box.y1, c.box.y1, 1e-9);
  }
}

TEST(ReplaceTextComment, AStrikeOutAndAGroupedCaret) {
  Fixture f;
  f.add(0, "<< /Subtype /Square /Rect [0 0 9 9] >>");
  const std::vector<Quad> quads{line_quad(100, 724, 300, 736), line_quad(100, 712, 300, 724),
                                line_quad(100, 700, 200, 712)};
  CommentStyle strike;
  strike.colour = {1, 0, 0};
  auto index = replace_text_comment(f.doc, 0, quads, "better words", "Ana", strike, CommentStyle{}, kStrikeStamp,
                                    kCaretStamp);
  ASSERT_TRUE(index) << error_text(index.error());
  EXPECT_EQ(*index, 1u);
  const cos::Array list = f.annots(0);
  ASSERT_EQ(list.size(), 3u);
  const cos::ObjectId strike_id = *list[1].as_reference();
  const cos::Dictionary strike_out = f.dict(strike_id);
  const cos::Dictionary caret = f.dict(*list[2].as_reference());
  EXPECT_EQ(*strike_out.get("Subtype"), cos::Object::name("StrikeOut"));
  EXPECT_EQ(*strike_out.get("IT"), cos::Object::name("StrikeOutTextEdit"));
  EXPECT_EQ(testing::numbers(strike_out, "QuadPoints").size(), 24u);
  EXPECT_EQ(*strike_out.get("NM"), cos::Object(cos::encode_text_string("strike-1")));
  EXPECT_EQ(*caret.get("Subtype"), cos::Object::name("Caret"));
  EXPECT_EQ(*caret.get("IRT"), cos::Object(strike_id));
  EXPECT_EQ(*caret.get("RT"), cos::Object::name("Group"));
  EXPECT_EQ(*caret.get("Subj"), cos::Object(cos::encode_text_string("Replace Text")));
  EXPECT_EQ(*caret.get("Contents"), cos::Object(cos::encode_text_string("better words")));
  EXPECT_EQ(*caret.get("NM"), cos::Object(cos::encode_text_string("caret-1")));
  const std::vector<double> rect = testing::numbers(caret, "Rect");
  ASSERT_EQ(rect.size(), 4u);
  EXPECT_NEAR(rect[0], 196.4, 1e-9);
}

TEST(ReplaceTextComment, AnEmptyReplacementStillMakesTheCaret) {
  Fixture f;
  auto index = replace_text_comment(f.doc, 0, {line_quad(100, 700, 200, 712)}, "", "", CommentStyle{}, CommentStyle{},
                                    kStrikeStamp, kCaretStamp);
  ASSERT_TRUE(index);
  EXPECT_EQ(*index, 0u);
  EXPECT_EQ(f.annots(0).size(), 2u);
}

TEST(ReplaceTextComment, NeedsASelection) {
  Fixture f;
  auto refused = replace_text_comment(f.doc, 0, {}, "x", "", CommentStyle{}, CommentStyle{}, kStrikeStamp, kCaretStamp);
  ASSERT_FALSE(refused);
  EXPECT_EQ(error_text(refused.error()), "select the text to replace first");
  EXPECT_TRUE(f.annots(0).empty());
}

}  // namespace
}  // namespace quillet::annot
