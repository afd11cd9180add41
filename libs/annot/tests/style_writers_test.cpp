#include <gtest/gtest.h>

#include <limits>

#include "annot/style.hpp"
#include "comment_support.hpp"

namespace quillet::annot {
namespace {

using namespace testing;

EditStamp dated() {
  EditStamp stamp;
  stamp.date = "D:20260202";
  return stamp;
}

TEST(RestyleComment, ClampsColourAndOpacity) {
  const struct {
    double opacity;
    std::optional<double> ca;
  } cases[] = {{1.5, std::nullopt}, {-0.2, 0.0}, {0.5, 0.5}, {1.0, std::nullopt}};
  for (const auto& c : cases) {
    Pdf pdf;
    const cos::ObjectId id = pdf.add(0, dict({{"Subtype", name("Square")}, {"CA", num(0.3)}}));
    StyleChange change;
    change.colour = Rgb{1.2, -0.1, 0.5};
    change.opacity = c.opacity;
    ASSERT_TRUE(restyle_comment(pdf.doc, id, change));
    const cos::Dictionary d = pdf.object(id);
    EXPECT_EQ(numbers_of(d, "C"), (std::vector<double>{1, 0, 0.5}));
    if (c.ca)
      EXPECT_EQ(d.get("CA")->as_real(), *c.ca);
    else
      EXPECT_FALSE(d.contains("CA"));
    EXPECT_FALSE(d.contains("M"));
  }
}

TEST(RestyleComment, TextColourRewritesDaAndRichText) {
  for (const auto& [da, expected] :
       {std::pair<std::string, std::string>{"0 g /Helv 14 Tf", "0 0 1 rg /Helv 14 Tf"}, {"", "0 0 1 rg /Helv 12 Tf"}}) {
    Pdf pdf;
    cos::Dictionary box = dict({{"Subtype", name("FreeText")}, {"C", numbers({1, 1, 0})}, {"Contents", text("hi")}});
    if (!da.empty()) box.insert("DA", cos::Object::string(da));
    const cos::ObjectId id = pdf.add(0, box);
    StyleChange change;
    change.colour = Rgb{0, 0, 1};
    change.text_colour = true;
    change.stamp = dated();
    ASSERT_TRUE(restyle_comment(pdf.doc, id, change));
    const cos::Dictionary d = pdf.object(id);
    EXPECT_EQ(d.get("DA")->as_string()->bytes, expected);
    EXPECT_EQ(numbers_of(d, "C"), (std::vector<double>{1, 1, 0}));
    EXPECT_NE(text_of(d, "DS").find("#0000FF"), std::string::npos);
    EXPECT_NE(text_of(d, "RC").find("<p dir=\"ltr\">hi</p>"), std::string::npos);
    EXPECT_EQ(d.get("M")->as_string()->bytes, "D:20260202");
  }
}

TEST(RestyleComment, BorderWidthReplacesBorder) {
  Pdf pdf;
  const cos::ObjectId kept = pdf.add(0, dict({{"Subtype", name("Square")},
                                              {"BS", cos::Object(dict({{"S", name("D")}, {"D", numbers({3, 2})}}))},
                                              {"Border", numbers({0, 0, 1})}}));
  const cos::ObjectId referenced = pdf.add(0,
                                           dict({{"Subtype", name("Square")}, {"BS", cos::Object::reference(1, 0)}}));
  StyleChange change;
  change.border_width = -3;
  for (const cos::ObjectId id : {kept, referenced}) ASSERT_TRUE(restyle_comment(pdf.doc, id, change));
  const cos::Dictionary a = pdf.object(kept);
  EXPECT_FALSE(a.contains("Border"));
  const cos::Dictionary* bs = a.get("BS")->as_dict();
  EXPECT_EQ(bs->get("W")->as_real(), 0.0);
  EXPECT_TRUE(bs->get("S")->is_name("D"));
  EXPECT_EQ(pdf.object(referenced).get("BS")->as_dict()->len(), 1u);
  change.border_width = std::numeric_limits<double>::quiet_NaN();
  ASSERT_TRUE(restyle_comment(pdf.doc, kept, change));
  EXPECT_EQ(pdf.object(kept).get("BS")->as_dict()->get("W")->as_real(), 0.0);
}

TEST(RestyleComment, LineRectGrowsForVisibleEndings) {
  const struct {
    cos::Object le;
    std::vector<double> rect;
  } cases[] = {
      {array({name("OpenArrow"), name("None")}), {86, 86, 214, 114}},
      {array({name("None"), name("None")}), {99, 99, 201, 101}},
      {cos::Object::null(), {99, 99, 201, 101}},
  };
  for (const auto& c : cases) {
    Pdf pdf;
    cos::Dictionary line = dict({{"Subtype", name("Line")},
                                 {"L", numbers({100, 100, 200, 100})},
                                 {"BS", cos::Object(dict({{"W", num(2)}}))},
                                 {"Rect", numbers({99, 99, 201, 101})}});
    if (!c.le.is_null()) line.insert("LE", c.le);
    const cos::ObjectId id = pdf.add(0, line);
    ASSERT_TRUE(restyle_comment(pdf.doc, id, StyleChange{}));
    EXPECT_EQ(numbers_of(pdf.object(id), "Rect"), c.rect);
  }
  // Endings written by the change count too; a polyline with an odd vertex
  // list keeps its Rect.
  Pdf pdf;
  const cos::ObjectId line = pdf.add(0, dict({{"Subtype", name("Line")},
                                              {"L", numbers({0, 0, 100, 0})},
                                              {"BS", cos::Object(dict({{"W", num(2)}}))},
                                              {"Rect", numbers({0, 0, 100, 0})}}));
  const cos::ObjectId poly = pdf.add(
      0, dict({{"Subtype", name("PolyLine")}, {"Vertices", numbers({0, 0, 100})}, {"Rect", numbers({0, 0, 100, 0})}}));
  StyleChange change;
  change.line_endings = std::vector<LineEnding::Value>{LineEnding::None, LineEnding::OpenArrow};
  for (const cos::ObjectId id : {line, poly}) ASSERT_TRUE(restyle_comment(pdf.doc, id, change));
  EXPECT_EQ(numbers_of(pdf.object(line), "Rect"), (std::vector<double>{-14, -14, 114, 14}));
  EXPECT_TRUE(pdf.object(line).get("LE")->as_array());
  EXPECT_EQ(numbers_of(pdf.object(poly), "Rect"), (std::vector<double>{0, 0, 100, 0}));
}

TEST(RestyleComment, OneEndingIsAName) {
  Pdf pdf;
  const cos::ObjectId id = pdf.add(0, dict({{"Subtype", name("FreeText")}, {"CL", numbers({0, 0, 1, 1})}}));
  StyleChange change;
  change.line_endings = std::vector<LineEnding::Value>{LineEnding::Slash};
  ASSERT_TRUE(restyle_comment(pdf.doc, id, change));
  EXPECT_TRUE(pdf.object(id).get("LE")->is_name("Slash"));
}

TEST(Writers, FillRectAndInk) {
  Pdf pdf;
  const cos::ObjectId box = pdf.add(0, dict({{"Subtype", name("FreeText")}, {"C", numbers({1, 0, 0})}}));
  const cos::ObjectId square = pdf.add(0, dict({{"Subtype", name("Square")}}));
  ASSERT_TRUE(apply_fill(pdf.doc, box, "FreeText", std::nullopt, dated()));
  ASSERT_TRUE(apply_fill(pdf.doc, square, "Square", Rgb{2, 0.5, -1}, EditStamp{}));
  EXPECT_FALSE(pdf.object(box).contains("C"));
  EXPECT_TRUE(pdf.object(box).contains("M"));
  EXPECT_EQ(numbers_of(pdf.object(square), "IC"), (std::vector<double>{1, 0.5, 0}));
  EXPECT_FALSE(pdf.object(square).contains("M"));

  ASSERT_TRUE(set_rect(pdf.doc, square, {5, 6, 1, 2}, EditStamp{}));
  EXPECT_EQ(numbers_of(pdf.object(square), "Rect"), (std::vector<double>{5, 6, 1, 2}));

  const std::vector<Stroke> strokes{{{1, 2}, {3, 4}}, {}};
  ASSERT_TRUE(set_ink_strokes(pdf.doc, square, strokes, {0, 0, 9, 9}, EditStamp{}));
  const cos::Dictionary d = pdf.object(square);
  EXPECT_EQ(*d.get("InkList"), array({numbers({1, 2, 3, 4}), array({})}));
  EXPECT_EQ(numbers_of(d, "Rect"), (std::vector<double>{0, 0, 9, 9}));
}

TEST(Writers, RefuseWhatIsNotADictionary) {
  Pdf pdf;
  const uint32_t n = pdf.doc.add_object(cos::Object::integer(3));
  auto result = set_rect(pdf.doc, {n, 0}, {0, 0, 1, 1}, EditStamp{});
  ASSERT_FALSE(result);
  EXPECT_EQ(error_text(result.error()), cos::Error::not_dictionary({n, 0}).message());
  EXPECT_EQ(*pdf.doc.get_object(n), cos::Object::integer(3));
}

}  // namespace
}  // namespace quillet::annot
