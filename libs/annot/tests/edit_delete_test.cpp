#include <gtest/gtest.h>

#include <fmt/format.h>

#include "annot/edit.hpp"
#include "edit_fixture.hpp"

namespace quillet::annot {
namespace {

using testing::Fixture;
using testing::pdf;

cos::Object ref(cos::ObjectId id) { return cos::Object(id); }

// Sets a reference entry after the objects exist.
void link(Fixture& f, cos::ObjectId from, std::string_view key, cos::ObjectId to) {
  cos::Dictionary d = f.dict(from);
  d.insert(cos::Bytes(key), ref(to));
  f.doc.set_object(from.num, from.gen, cos::Object(std::move(d)));
}

TEST(DeleteAnnotation, TakesThePopupAndTheWholeReplyTree) {
  Fixture f(2);
  const cos::ObjectId note = f.add(0, "<< /Subtype /Text /Rect [0 0 20 20] >>");
  const cos::ObjectId popup = f.add(0, "<< /Subtype /Popup /Rect [0 0 9 9] >>");
  const cos::ObjectId other = f.add(0, "<< /Subtype /Square /Rect [0 0 9 9] >>");
  const cos::ObjectId reply1 = f.add(0, "<< /Subtype /Text /Rect [0 0 9 9] >>");
  const cos::ObjectId reply2 = f.add(0, "<< /Subtype /Text /Rect [0 0 9 9] >>");
  const cos::ObjectId reply_to_reply = f.add(0, "<< /Subtype /Text /Rect [0 0 9 9] >>");
  const cos::ObjectId elsewhere = f.add(1, "<< /Subtype /Text /Rect [0 0 9 9] >>");
  link(f, note, "Popup", popup);
  link(f, popup, "Parent", note);  // a cycle, visited once
  link(f, reply1, "IRT", note);
  link(f, reply2, "IRT", note);
  link(f, reply_to_reply, "IRT", reply1);
  link(f, elsewhere, "IRT", note);
  f.add_direct(0, fmt::format("<< /Subtype /Text /IRT {} >>", ref(reply2).as_reference()->to_string()));

  ASSERT_TRUE(delete_annotation(f.doc, 0, 0));
  EXPECT_EQ(f.annots(0), cos::Array{ref(other)});
  EXPECT_EQ(f.annots(1), cos::Array{ref(elsewhere)});
  EXPECT_TRUE(f.doc.get_object(note.num)->is_dict());  // only unlisted
}

TEST(DeleteAnnotation, AReplyGoesWithItsRepliesButNotItsParent) {
  Fixture f;
  const cos::ObjectId note = f.add(0, "<< /Subtype /Text /Rect [0 0 20 20] >>");
  const cos::ObjectId reply = f.add(0, "<< /Subtype /Text /Rect [0 0 9 9] /F 4 >>");
  const cos::ObjectId answer = f.add(0, "<< /Subtype /Text /Rect [0 0 9 9] /F 128 >>");
  link(f, reply, "IRT", note);
  link(f, answer, "IRT", reply);

  // Only the addressed comment's lock counts: the locked answer goes along.
  Fixture whole = f;
  ASSERT_TRUE(delete_annotation(whole.doc, 0, 0));
  EXPECT_FALSE(whole.page_dict(0).contains("Annots"));

  ASSERT_TRUE(delete_annotation(f.doc, 0, 1));
  EXPECT_EQ(f.annots(0), cos::Array{ref(note)});
}

TEST(DeleteAnnotation, DirectEntriesAndTheirReplies) {
  Fixture f;
  f.add_direct(0, "<< /Subtype /Square /Rect [0 0 9 9] >>");
  const cos::ObjectId kept = f.add(0, "<< /Subtype /Circle /Rect [0 0 9 9] >>");
  ASSERT_TRUE(delete_annotation(f.doc, 0, 0));
  EXPECT_EQ(f.annots(0), cos::Array{ref(kept)});

  // A direct comment with a pop-up: the closure starts at the pop-up, and a
  // direct reply naming it goes too.
  Fixture g;
  const cos::ObjectId popup = g.add(0, "<< /Subtype /Popup /Rect [0 0 9 9] >>");
  const std::string popup_ref = popup.to_string();
  g.add_direct(0, fmt::format("<< /Subtype /Text /Rect [0 0 9 9] /Popup {} >>", popup_ref));
  g.add_direct(0, fmt::format("<< /Subtype /Text /Rect [0 0 9 9] /IRT {} >>", popup_ref));
  g.add_direct(0, "<< /Subtype /Text /Rect [0 0 9 9] /F 128 >>");
  ASSERT_TRUE(delete_annotation(g.doc, 0, 1));
  ASSERT_EQ(g.annots(0).size(), 1u);
  auto locked = delete_annotation(g.doc, 0, 0);
  ASSERT_FALSE(locked);
  EXPECT_EQ(error_text(locked.error()), "the comment is locked");
}

TEST(DeleteAnnotation, RefusesLockedCommentsAndBadAddresses) {
  Fixture f;
  f.add(0, "<< /Subtype /Square /Rect [0 0 9 9] /F 132.0 >>");
  const cos::Array before = f.annots(0);
  const struct {
    uint64_t page, index;
    const char* text;
  } cases[] = {
      {0, 0, "the comment is locked"},
      {0, 1, "there is no comment 2 on page 1"},
      {1, 0, "page 2 does not exist"},
  };
  for (const auto& c : cases) {
    auto deleted = delete_annotation(f.doc, c.page, c.index);
    ASSERT_FALSE(deleted) << c.text;
    EXPECT_EQ(error_text(deleted.error()), c.text);
  }
  EXPECT_EQ(f.annots(0), before);
}

TEST(DeleteAnnotation, WritesASharedArrayWhereItLives) {
  Fixture f;
  const cos::ObjectId a = f.add(0, "<< /Subtype /Square /Rect [0 0 9 9] >>");
  const cos::ObjectId b = f.add(0, "<< /Subtype /Square /Rect [0 0 9 9] >>");
  const uint32_t list = f.doc.add_object(cos::Object(cos::Array{ref(a), ref(b)}));
  cos::Dictionary page = f.page_dict(0);
  page.insert("Annots", cos::Object::reference(list, 0));
  f.doc.set_object(f.pages[0].num, 0, cos::Object(page));
  ASSERT_TRUE(delete_annotation(f.doc, 0, 0));
  EXPECT_EQ(*f.doc.get_object(list), cos::Object(cos::Array{ref(b)}));
  EXPECT_EQ(*f.page_dict(0).get("Annots"), cos::Object::reference(list, 0));
}

TEST(IsolateAnnotation, StripsThePageToTheComment) {
  Fixture f;
  const uint32_t form = f.doc.add_object(pdf("<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>"));
  f.add(0, "<< /Subtype /Square /Rect [0 0 9 9] >>");
  const cos::ObjectId stamp = f.add(0, "<< /Subtype /Stamp /Rect [0 0 9 9] >>");
  f.add(0, "<< /Subtype /Text /Rect [0 0 9 9] /AP << /D 1 0 R >> >>");
  cos::Dictionary d = f.dict(stamp);
  d.insert("AP", pdf(fmt::format("<< /N {} 0 R >>", form)));
  f.doc.set_object(stamp.num, 0, cos::Object(d));
  cos::Dictionary page = f.page_dict(0);
  page.insert("Contents", cos::Object::reference(form, 0));
  f.doc.set_object(f.pages[0].num, 0, cos::Object(page));

  auto none = isolate_annotation(f.doc, 0, 2);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_EQ(f.annots(0).size(), 3u);
  EXPECT_TRUE(f.page_dict(0).contains("Contents"));
  EXPECT_FALSE(*isolate_annotation(f.doc, 0, 0));

  auto isolated = isolate_annotation(f.doc, 0, 1);
  ASSERT_TRUE(isolated);
  EXPECT_TRUE(*isolated);
  EXPECT_EQ(f.annots(0), cos::Array{ref(stamp)});
  EXPECT_FALSE(f.page_dict(0).contains("Contents"));
  EXPECT_EQ(error_text(isolate_annotation(f.doc, 0, 1).error()), "there is no comment 2 on page 1");
}

}  // namespace
}  // namespace quillet::annot
