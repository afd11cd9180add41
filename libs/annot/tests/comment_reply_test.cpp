#include <gtest/gtest.h>

#include "annot/comments.hpp"
#include "comment_support.hpp"

namespace quillet::annot {
namespace {

using namespace testing;

EditStamp dated() {
  EditStamp stamp;
  stamp.name = "reply-1";
  stamp.date = "D:20260101120000Z";
  return stamp;
}

TEST(Reply, AnswersAHighlightAtTheEndOfTheList) {
  Pdf pdf;
  pdf.add(0, dict({{"Subtype", name("Square")}}));
  const cos::ObjectId parent = pdf.add(
      0, dict({{"Subtype", name("Highlight")}, {"Rect", numbers({10, 20, 110, 40})}, {"C", numbers({1, 1, 0})}}));
  const auto index = add_reply(pdf.doc, 0, 1, "Looks right", "Ann", dated(), ReviewStatus::kNone);
  ASSERT_TRUE(index) << error_text(index.error());
  EXPECT_EQ(*index, 2u);
  const cos::Array annots = pdf.annots(0);
  ASSERT_EQ(annots.size(), 3u);
  const cos::Dictionary reply = pdf.object(*annots[2].as_reference());

  std::vector<std::string> keys;
  for (const auto& [key, value] : reply) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Subtype", "Rect", "Contents", "T", "M", "CreationDate", "NM", "P",
                                            "F", "IRT", "Name", "C", "AP"}));
  EXPECT_EQ(numbers_of(reply, "Rect"), (std::vector<double>{10, 20, 110, 40}));
  EXPECT_EQ(numbers_of(reply, "C"), (std::vector<double>{1, 1, 0}));
  EXPECT_EQ(reply.get_reference("IRT"), parent);
  EXPECT_EQ(reply.get_reference("P"), pdf.pages[0]);
  EXPECT_EQ(reply.get_integer("F"), 28);
  EXPECT_TRUE(reply.get("Name")->is_name("Comment"));
  EXPECT_EQ(text_of(reply, "Contents"), "Looks right");
  EXPECT_EQ(text_of(reply, "T"), "Ann");

  const auto ap = reply.get("AP")->as_dict()->get_reference("N");
  ASSERT_TRUE(ap);
  const cos::ObjectRef form = pdf.doc.get_object(ap->num);
  ASSERT_TRUE(form->as_stream());
  EXPECT_TRUE(form->as_stream()->data.bytes().empty());
  EXPECT_EQ(numbers_of(form->as_stream()->dict, "BBox"), (std::vector<double>{0, 0, 0, 0}));
  EXPECT_TRUE(form->as_stream()->dict.get("Subtype")->is_name("Form"));
}

TEST(Reply, ParentWithoutRectOrColourAndStampWithoutDate) {
  Pdf pdf;
  pdf.add(0, dict({{"Subtype", name("Text")}}));
  ASSERT_TRUE(add_reply(pdf.doc, 0, 0, "", "", EditStamp{}, ReviewStatus::kNone));
  const cos::Dictionary reply = pdf.object(*pdf.annots(0)[1].as_reference());
  EXPECT_EQ(numbers_of(reply, "Rect"), (std::vector<double>{0, 0, 0, 0}));
  for (std::string_view key : {"C", "T", "M", "CreationDate", "NM", "State"}) EXPECT_FALSE(reply.contains(key)) << key;
  EXPECT_TRUE(reply.contains("Contents"));
}

TEST(Reply, StatusRepliesCarryTheReviewState) {
  Pdf pdf;
  pdf.add(0, dict({{"Subtype", name("Text")}}));
  ASSERT_TRUE(add_reply(pdf.doc, 0, 0, "Accepted set by Ann", "Ann", EditStamp{}, ReviewStatus::Accepted));
  const cos::Dictionary reply = pdf.object(*pdf.annots(0)[1].as_reference());
  EXPECT_EQ(text_of(reply, "State"), "Accepted");
  EXPECT_EQ(text_of(reply, "StateModel"), "Review");
  EXPECT_EQ(text_of(reply, "Subj"), "Status");
}

TEST(Reply, DirectParentBecomesAnObjectFirst) {
  Pdf pdf;
  pdf.append_entry(0, cos::Object(dict({{"Type", name("Annot")}, {"Subtype", name("Square")}})));
  ASSERT_TRUE(add_reply(pdf.doc, 0, 0, "x", "", EditStamp{}, ReviewStatus::kNone));
  const cos::Array annots = pdf.annots(0);
  ASSERT_EQ(annots.size(), 2u);
  ASSERT_TRUE(annots[0].as_reference());
  EXPECT_EQ(pdf.object(*annots[1].as_reference()).get_reference("IRT"), annots[0].as_reference());
}

TEST(Reply, PopupsAndBadAddressesAreRefused) {
  Pdf pdf;
  pdf.add(0, dict({{"Subtype", name("Popup")}}));
  auto popup = add_reply(pdf.doc, 0, 0, "x", "", EditStamp{}, ReviewStatus::kNone);
  ASSERT_FALSE(popup);
  EXPECT_EQ(error_text(popup.error()), "pop-ups can't be replied to");
  EXPECT_EQ(pdf.annots(0).size(), 1u);
  auto missing = add_reply(pdf.doc, 0, 1, "x", "", EditStamp{}, ReviewStatus::kNone);
  ASSERT_FALSE(missing);
  EXPECT_EQ(error_text(missing.error()), "there is no comment 2 on page 1");
  auto page = add_reply(pdf.doc, 3, 0, "x", "", EditStamp{}, ReviewStatus::kNone);
  ASSERT_FALSE(page);
  EXPECT_EQ(error_text(page.error()), "page 4 does not exist");
}

TEST(Reply, EntryInSet) {
  const IdSet ids{{7, 0}};
  EXPECT_TRUE(entry_in_set(cos::Object::reference(7, 0), ids));
  EXPECT_FALSE(entry_in_set(cos::Object::reference(7, 1), ids));
  EXPECT_FALSE(entry_in_set(cos::Object::reference(7, 0), IdSet{}));
  EXPECT_TRUE(entry_in_set(cos::Object(dict({{"IRT", cos::Object::reference(7, 0)}})), ids));
  EXPECT_TRUE(entry_in_set(cos::Object(dict({{"Parent", cos::Object::reference(7, 0)}})), ids));
  EXPECT_FALSE(entry_in_set(cos::Object(dict({{"IRT", cos::Object(dict({}))}})), ids));
  EXPECT_FALSE(entry_in_set(cos::Object::integer(7), ids));
}

}  // namespace
}  // namespace quillet::annot
