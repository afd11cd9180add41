#include <gtest/gtest.h>

#include "annot/edit.hpp"
#include "cos/text.hpp"
#include "edit_fixture.hpp"

namespace quillet::annot {
namespace {

using testing::Fixture;
using testing::pdf;

const EditStamp kStamp{"mark-1", std::string("D:20260101000000Z")};

cos::Object text(std::string_view t) { return cos::Object(cos::encode_text_string(t)); }

TEST(SetLocked, SetsAndClearsOnlyTheLockedBit) {
  Fixture f;
  const struct {
    const char* flags;  // F as written, or empty for none
    bool locked;
    int64_t expected;
  } cases[] = {
      {"4", true, 132}, {"132", false, 4}, {"", true, 128}, {"4.0", true, 132}, {"4", false, 4}, {"4.5", true, 128},
  };
  for (const auto& c : cases) {
    const std::string entry = *c.flags ? std::string(" /F ") + c.flags : "";
    const cos::ObjectId id = f.add(0, "<< /Subtype /Square /Rect [0 0 9 9]" + entry + " >>");
    ASSERT_TRUE(set_locked(f.doc, 0, f.annots(0).size() - 1, c.locked));
    EXPECT_EQ(*f.dict(id).get("F"), cos::Object::integer(c.expected)) << c.flags;
    EXPECT_FALSE(f.dict(id).contains("M"));
  }
  EXPECT_EQ(error_text(set_locked(f.doc, 3, 0, true).error()), "page 4 does not exist");
}

TEST(SetCheckmark, AddsAHiddenReplyInTheMarkedModel) {
  Fixture f;
  const cos::ObjectId highlight = f.add(0, "<< /Subtype /Highlight /Rect [10 20 110 40] /F 132 >>");
  auto index = set_checkmark(f.doc, 0, 0, true, "Ana", kStamp);
  ASSERT_TRUE(index);
  EXPECT_EQ(*index, 1u);
  const cos::Dictionary reply = f.dict(*f.annots(0)[1].as_reference());
  std::vector<std::string> keys;
  for (const auto& [key, value] : reply) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Subtype", "Rect", "Contents", "T", "M", "CreationDate", "NM", "P",
                                            "F", "IRT", "State", "StateModel"}));
  EXPECT_EQ(*reply.get("Subtype"), cos::Object::name("Text"));
  EXPECT_EQ(*reply.get("Rect"), pdf("[10 20 110 40]"));
  EXPECT_EQ(*reply.get("Contents"), text("Marked set by Ana"));
  EXPECT_EQ(*reply.get("T"), text("Ana"));
  EXPECT_EQ(*reply.get("IRT"), cos::Object(highlight));
  EXPECT_EQ(*reply.get("F"), cos::Object::integer(30));
  EXPECT_EQ(*reply.get("State"), text("Marked"));
  EXPECT_EQ(*reply.get("StateModel"), text("Marked"));
  EXPECT_FALSE(reply.contains("AP"));

  auto unmarked = set_checkmark(f.doc, 0, 0, false, "", EditStamp{});
  ASSERT_TRUE(unmarked);
  EXPECT_EQ(*unmarked, 2u);
  const cos::Dictionary second = f.dict(*f.annots(0)[2].as_reference());
  EXPECT_EQ(*second.get("Contents"), text("Unmarked set by unknown"));
  EXPECT_FALSE(second.contains("T"));
  EXPECT_FALSE(second.contains("M"));
  EXPECT_EQ(*second.get("State"), text("Unmarked"));
}

TEST(SetCheckmark, ACommentWithoutRectGetsZeros) {
  Fixture f;
  f.add(0, "<< /Subtype /Text >>");
  ASSERT_TRUE(set_checkmark(f.doc, 0, 0, true, "", kStamp));
  const cos::Dictionary reply = f.dict(*f.annots(0)[1].as_reference());
  EXPECT_EQ(*reply.get("Rect"), pdf("[0.0 0.0 0.0 0.0]"));
}

TEST(ReviewMarks, PopupsAreRefused) {
  Fixture f;
  f.add(0, "<< /Subtype /Popup /Rect [0 0 9 9] >>");
  auto marked = set_checkmark(f.doc, 0, 0, true, "Ana", kStamp);
  ASSERT_FALSE(marked);
  EXPECT_EQ(error_text(marked.error()), "pop-ups can't be marked");
  auto status = set_status(f.doc, 0, 0, ReviewStatus::Accepted, "Ana", kStamp);
  ASSERT_FALSE(status);
  EXPECT_EQ(error_text(status.error()), "pop-ups can't be replied to");
  EXPECT_EQ(f.annots(0).size(), 1u);
}

TEST(SetStatus, AReplyInTheReviewModel) {
  Fixture f;
  f.add(0, "<< /Subtype /Square /Rect [0 0 9 9] /F 128 >>");
  auto index = set_status(f.doc, 0, 0, ReviewStatus::Completed, "Bo", kStamp);
  ASSERT_TRUE(index);
  EXPECT_EQ(*index, 1u);
  const cos::Dictionary reply = f.dict(*f.annots(0)[1].as_reference());
  EXPECT_EQ(*reply.get("Contents"), text("Completed set by Bo"));
  EXPECT_EQ(*reply.get("State"), text("Completed"));
  EXPECT_EQ(*reply.get("StateModel"), text("Review"));
  EXPECT_EQ(*reply.get("T"), text("Bo"));
}

}  // namespace
}  // namespace quillet::annot
