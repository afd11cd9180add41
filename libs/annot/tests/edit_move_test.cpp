#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "annot/edit.hpp"
#include "edit_fixture.hpp"

namespace quillet::annot {
namespace {

using testing::Fixture;
using testing::numbers;
using testing::pdf;

const EditStamp kStamp{"move-1", std::string("D:20260101000000Z")};

TEST(MoveComment, ShiftsEveryCoordinateEntryAsReals) {
  Fixture f;
  const cos::ObjectId highlight = f.add(
      0, "<< /Type /Annot /Subtype /Highlight /Rect [10 20 110 40] /QuadPoints [10 40 110 40 10 20 110 20] >>");
  ASSERT_TRUE(move_comment(f.doc, 0, 0, 10, -5, kStamp));
  const cos::Dictionary d = f.dict(highlight);
  EXPECT_EQ(numbers(d, "Rect"), (std::vector<double>{20, 15, 120, 35}));
  EXPECT_EQ(numbers(d, "QuadPoints"), (std::vector<double>{20, 35, 120, 35, 20, 15, 120, 15}));
  EXPECT_TRUE(d.get("Rect")->as_array()->front().is_real());
  EXPECT_EQ(*d.get("M"), cos::Object::string("D:20260101000000Z"));
}

TEST(MoveComment, ShiftsOnlyTheFirstFourOfRectAndLineAndAllOfTheRest) {
  Fixture f;
  const cos::ObjectId line = f.add(0, "<< /Subtype /Line /Rect [0 0 10 10 7] /L [1 2 3 4 5 6] >>");
  const cos::ObjectId callout = f.add(0,
                                      "<< /Subtype /FreeText /Rect [0 0 100 100] /CL [1 2 3 4 5 6] /RD [1 1 1 1] >>");
  const cos::ObjectId ink = f.add(0, "<< /Subtype /Ink /Rect [0 0 9 9] /InkList [[1 1 2 2] /X [3 3]] >>");
  const cos::ObjectId quads = f.add(0, "<< /Subtype /Underline /Rect [0 0 9 9] /QuadPoints [1 1 null 1 1 1] >>");
  for (uint64_t i = 0; i < 4; ++i) ASSERT_TRUE(move_comment(f.doc, 0, i, 1, 100, kStamp)) << i;

  EXPECT_EQ(numbers(f.dict(line), "Rect"), (std::vector<double>{1, 100, 11, 110, 7}));
  EXPECT_EQ(numbers(f.dict(line), "L"), (std::vector<double>{2, 102, 4, 104, 5, 6}));
  EXPECT_EQ(numbers(f.dict(callout), "CL"), (std::vector<double>{2, 102, 4, 104, 6, 106}));
  EXPECT_EQ(numbers(f.dict(callout), "RD"), (std::vector<double>{1, 1, 1, 1}));
  EXPECT_EQ(*f.dict(ink).get("InkList"), pdf("[[2.0 101.0 3.0 102.0] /X [4.0 103.0]]"));
  // The null keeps its position: the numbers after it still alternate.
  EXPECT_EQ(*f.dict(quads).get("QuadPoints"), pdf("[2.0 101.0 null 101.0 2.0 101.0]"));
}

TEST(MoveComment, MovesAReferencedPopupButNotADirectOne) {
  Fixture f;
  const cos::ObjectId popup = f.add(0, "<< /Subtype /Popup /Rect [100 100 200 150] /Parent 4 0 R >>");
  const cos::ObjectId note = f.add(0, "<< /Subtype /Text /Rect [0 0 20 20] >>");
  cos::Dictionary d = f.dict(note);
  d.insert("Popup", cos::Object(popup));
  f.doc.set_object(note.num, 0, cos::Object(d));
  const cos::ObjectId other = f.add(0, "<< /Subtype /Text /Rect [0 0 20 20] /Popup << /Rect [1 1 2 2] >> >>");

  ASSERT_TRUE(move_comment(f.doc, 0, 1, 5, 5, kStamp));
  EXPECT_EQ(numbers(f.dict(popup), "Rect"), (std::vector<double>{105, 105, 205, 155}));
  EXPECT_FALSE(f.dict(popup).contains("M"));
  ASSERT_TRUE(move_comment(f.doc, 0, 2, 5, 5, kStamp));
  EXPECT_EQ(*f.dict(other).get("Popup"), pdf("<< /Rect [1 1 2 2] >>"));
}

TEST(MoveComment, RefusesBadOffsetsAndLockedComments) {
  Fixture f;
  f.add(0, "<< /Subtype /Square /Rect [0 0 10 10] >>");
  const cos::ObjectId locked_id = f.add(0, "<< /Subtype /Square /Rect [0 0 10 10] /F 132 >>");
  for (double bad : {1e7, -1e7, std::numeric_limits<double>::infinity(), std::nan("")}) {
    auto moved = move_comment(f.doc, 0, 0, bad, 0, kStamp);
    ASSERT_FALSE(moved);
    EXPECT_EQ(error_text(moved.error()), "invalid offset");
  }
  EXPECT_TRUE(move_comment(f.doc, 0, 0, 9'999'999.5, 0, kStamp));
  auto locked = move_comment(f.doc, 0, 1, 1, 1, kStamp);
  ASSERT_FALSE(locked);
  EXPECT_EQ(error_text(locked.error()), "the comment is locked");
  EXPECT_EQ(numbers(f.dict(locked_id), "Rect"), (std::vector<double>{0, 0, 10, 10}));
  EXPECT_EQ(error_text(move_comment(f.doc, 0, 2, 1, 1, kStamp).error()), "there is no comment 3 on page 1");
}

}  // namespace
}  // namespace quillet::annot
