#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "annot/comments.hpp"
#include "comment_support.hpp"

namespace quillet::annot {
namespace {

using namespace testing;

cos::Dictionary annot(std::string_view subtype, std::initializer_list<double> rect) {
  return dict({{"Subtype", name(subtype)}, {"Rect", numbers(rect)}});
}

TEST(CommentList, SkipsNonCommentsButCountsEveryEntry) {
  Pdf pdf;
  pdf.add(0, annot("Link", {0, 0, 10, 10}));
  pdf.add(0, annot("Popup", {0, 0, 10, 10}));
  pdf.append_entry(0, cos::Object::integer(7));
  pdf.add(0, annot("Highlight", {0, 0, 10, 10}));
  const auto list = list_comments(pdf.doc);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].subtype, "Highlight");
  EXPECT_EQ(list[0].index, 3u);
  EXPECT_EQ(list[0].page, 0u);
}

TEST(CommentList, OrderedByPageThenTopDown) {
  Pdf pdf(2);
  pdf.add(1, annot("Square", {0, 0, 10, 900}));
  pdf.add(0, annot("Square", {0, 0, 10, 300}));
  pdf.add(0, annot("Circle", {0, 0, 10, 700}));
  pdf.add(0, annot("Ink", {0, 0, 10, 300}));
  const auto list = list_comments(pdf.doc);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].subtype, "Circle");
  EXPECT_EQ(list[1].subtype, "Square");  // equal tops keep their Annots order
  EXPECT_EQ(list[2].subtype, "Ink");
  EXPECT_EQ(list[3].page, 1u);
}

TEST(CommentList, RepliesFindTheirParentAcrossPages) {
  Pdf pdf(2);
  cos::Dictionary parent = annot("Text", {0, 0, 10, 10});
  parent.insert("NM", text("parent-name"));
  const cos::ObjectId parent_id = pdf.add(1, parent);
  cos::Dictionary reply = annot("Text", {0, 0, 10, 10});
  reply.insert("IRT", cos::Object(parent_id));
  pdf.add(0, reply);
  // A parent that no page lists still gives its name.
  cos::Dictionary orphan_parent = annot("Text", {0, 0, 1, 1});
  orphan_parent.insert("NM", text("lost"));
  const uint32_t lost = pdf.doc.add_dictionary(orphan_parent);
  cos::Dictionary orphan = annot("Text", {0, 0, 5, 5});
  orphan.insert("IRT", cos::Object::reference(lost, 0));
  pdf.add(0, orphan);

  const auto list = list_comments(pdf.doc);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].reply_to, (AnnotKey{1, 0}));
  EXPECT_EQ(list[0].reply_to_name, "parent-name");
  EXPECT_FALSE(list[1].reply_to);
  EXPECT_EQ(list[1].reply_to_name, "lost");
}

TEST(CommentList, ReadsNumbersTextsAndFlags) {
  Pdf pdf;
  cos::Dictionary a = annot("Line", {100, 200, 50, 20});
  a.insert("C", array({num(1), name("X"), num(0)}));
  a.insert("L", numbers({1, 2, 3, 4, 5, 6}));
  a.insert("QuadPoints", numbers({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  a.insert("Contents", text(" a\r\nb\rc \n"));
  a.insert("F", cos::Object::integer(144));
  a.insert("IT", name("LineArrow"));
  a.insert("RT", name("Group"));
  pdf.add(0, a);
  cos::Dictionary b = annot("PolyLine", {0, 0, 1});
  b.insert("Vertices", numbers({1, 2, 3, 4, 5}));
  b.insert("C", numbers({0, 0, 0, 1}));
  b.insert("F", cos::Object::real(16.5));
  pdf.add(0, b);
  cos::Dictionary c = annot("Square", {0, 0, 1, 1});
  c.insert("F", cos::Object::integer(4294967312LL));
  pdf.add(0, c);

  const auto list = list_comments(pdf.doc);
  ASSERT_EQ(list.size(), 3u);
  const CommentInfo& line = list[0];
  EXPECT_EQ(line.rect, (AnnotRect{50, 20, 100, 200}));
  EXPECT_EQ(line.color, (std::array<float, 3>{1, 0, 0}));
  EXPECT_TRUE(line.vertices.empty());  // L must hold exactly four numbers
  EXPECT_EQ(line.quad_points.size(), 1u);
  EXPECT_EQ(line.contents, "a\nb\nc");
  EXPECT_TRUE(line.locked);
  EXPECT_TRUE(line.no_rotate);
  EXPECT_EQ(line.intent, "LineArrow");
  EXPECT_TRUE(line.group_reply);

  // Sorted by top: the square (1) comes before the polyline (Rect unusable).
  const CommentInfo& poly = list[2];
  EXPECT_EQ(poly.rect, (AnnotRect{0, 0, 0, 0}));
  EXPECT_EQ(poly.vertices, (std::vector<AnnotPoint>{{1, 2}, {3, 4}}));
  EXPECT_FALSE(poly.color);
  EXPECT_FALSE(poly.locked);
  EXPECT_TRUE(poly.no_rotate);

  EXPECT_EQ(list[1].subtype, "Square");
  EXPECT_FALSE(list[1].locked);
  EXPECT_FALSE(list[1].no_rotate);
}

TEST(CommentList, FreeTextColourFromTheFirstRgOfDa) {
  const struct {
    std::string_view da;
    std::optional<std::array<float, 3>> colour;
  } cases[] = {
      {"/Helv 12 Tf 1 0 0 rg", std::array<float, 3>{1, 0, 0}},
      {"0 0 1 rg", std::array<float, 3>{0, 0, 1}},
      {"0.5 g /Helv 9 Tf", std::array<float, 3>{0, 1, 0}},  // C stands
      {"x 1 1 rg", std::array<float, 3>{0, 1, 1}},          // x counts as 0
  };
  for (const auto& c : cases) {
    Pdf pdf;
    cos::Dictionary d = annot("FreeText", {0, 0, 1, 1});
    d.insert("C", numbers({0, 1, 0}));
    d.insert("DA", cos::Object::string(std::string(c.da)));
    pdf.add(0, d);
    const auto list = list_comments(pdf.doc);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].color, c.colour) << c.da;
  }
}

TEST(CommentList, ReferenceChainsEndAfterEightLoads) {
  for (int references : {8, 9}) {
    Pdf pdf;
    uint32_t target = pdf.doc.add_dictionary(annot("Square", {0, 0, 1, 1}));
    for (int i = 0; i < references; ++i) target = pdf.doc.add_object(cos::Object::reference(target, 0));
    pdf.append_entry(0, cos::Object::reference(target, 0));
    EXPECT_EQ(list_comments(pdf.doc).size(), references == 8 ? 1u : 0u) << references;
  }
}

TEST(CommentList, NoPageTreeGivesNothing) {
  cos::Document doc;
  doc.trailer.remove("Root");
  EXPECT_TRUE(list_comments(doc).empty());
}

}  // namespace
}  // namespace quillet::annot
