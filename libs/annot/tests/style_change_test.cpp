#include <gtest/gtest.h>

#include <limits>

#include "annot/appearance.hpp"
#include "annot/style.hpp"
#include "comment_support.hpp"

namespace quillet::annot {
namespace {

using namespace testing;

cos::Dictionary square() {
  return dict({{"Subtype", name("Square")}, {"Rect", numbers({100, 100, 200, 150})}, {"C", numbers({1, 0, 0})}});
}

cos::Dictionary text_box(std::string_view contents) {
  return dict({{"Subtype", name("FreeText")},
               {"Rect", numbers({100, 500, 250, 600})},
               {"Contents", text(contents)},
               {"DA", cos::Object::string("0 0 0 rg /Helv 12 Tf")}});
}

bool has_appearance(const cos::Dictionary& d) {
  const cos::Object* ap = d.get("AP");
  return ap && ap->as_dict() && ap->as_dict()->get_reference("N");
}

TEST(ChangeProperties, WritesAndRedraws) {
  Pdf pdf;
  const cos::ObjectId id = pdf.add(0, square());
  StyleRequest request;
  request.colour = Rgb{2, 0.5, -1};
  request.opacity = 1.7;
  request.border_width = 3;
  request.stamp.date = "D:20260303";
  ASSERT_TRUE(change_properties(pdf.doc, request));
  const cos::Dictionary d = pdf.object(id);
  EXPECT_EQ(numbers_of(d, "C"), (std::vector<double>{1, 0.5, 0}));
  EXPECT_FALSE(d.contains("CA"));
  EXPECT_EQ(d.get("BS")->as_dict()->get("W")->as_real(), 3.0);
  EXPECT_EQ(d.get("M")->as_string()->bytes, "D:20260303");
  EXPECT_TRUE(has_appearance(d));
}

TEST(ChangeProperties, TextBoxColourIsItsTextColour) {
  Pdf pdf;
  cos::Dictionary box = text_box("hi");
  box.insert("DA", cos::Object::string("0.5 g /Cour 9 Tf"));
  box.insert("C", numbers({1, 1, 0}));
  const cos::ObjectId id = pdf.add(0, box);
  StyleRequest request;
  request.colour = Rgb{1, 0, 0};
  ASSERT_TRUE(change_properties(pdf.doc, request));
  const cos::Dictionary d = pdf.object(id);
  EXPECT_EQ(d.get("DA")->as_string()->bytes, "1 0 0 rg /Helv 9 Tf");
  EXPECT_EQ(numbers_of(d, "C"), (std::vector<double>{1, 1, 0}));
  EXPECT_NE(text_of(d, "DS").find("#FF0000"), std::string::npos);
}

TEST(ChangeProperties, Refusals) {
  const double inf = std::numeric_limits<double>::infinity();
  Pdf pdf;
  pdf.add(0, square());  // 0
  cos::Dictionary locked = square();
  locked.insert("F", cos::Object::integer(128));
  pdf.add(0, locked);                                                                // 1
  pdf.add(0, dict({{"Subtype", name("Widget")}, {"Rect", numbers({0, 0, 5, 5})}}));  // 2
  pdf.add(0, dict({{"Subtype", name("Line")},
                   {"L", numbers({0, 0, 100, 0})},
                   {"Rect", numbers({0, 0, 100, 1})},
                   {"C", numbers({0, 0, 1})}}));  // 3
  auto request = [](auto set) {
    StyleRequest r;
    set(r);
    return r;
  };
  const struct {
    uint64_t index;
    StyleRequest request;
    std::string_view message;
  } cases[] = {
      {0, request([](StyleRequest& r) {
         r.colour = Rgb{2e7, 0, 0};
       }),
       "invalid style"},
      {0, request([&](StyleRequest& r) { r.opacity = inf; }), "invalid style"},
      {0, request([](StyleRequest& r) { r.border_width = std::numeric_limits<double>::quiet_NaN(); }), "invalid style"},
      {1, request([](StyleRequest& r) {
         r.colour = Rgb{2e7, 0, 0};
       }),
       "the comment is locked"},
      {2, request([](StyleRequest& r) { r.opacity = 0.5; }),
       "Widget comments can't be restyled yet (their appearance can't be regenerated)"},
      {0, request([](StyleRequest& r) {
         r.line_endings = {{LineEnding::Slash, LineEnding::Slash}};
       }),
       "this comment has no line endings to change"},
      {3, request([](StyleRequest& r) { r.line_endings = {{LineEnding::Slash}}; }),
       "this comment has no line endings to change"},
      {5, StyleRequest{}, "there is no comment 6 on page 1"},
  };
  for (auto c : cases) {
    c.request.index = c.index;
    const cos::Document before = pdf.doc.clone();
    auto result = change_properties(pdf.doc, c.request);
    ASSERT_FALSE(result) << c.message;
    EXPECT_EQ(error_text(result.error()), c.message);
    EXPECT_EQ(pdf.doc.changed_numbers(), before.changed_numbers());
  }
}

TEST(ChangeProperties, EmptyRequestOnlyDatesAndRedraws) {
  Pdf pdf;
  const cos::ObjectId id = pdf.add(0, square());
  StyleRequest request;
  request.stamp.date = "D:1";
  ASSERT_TRUE(change_properties(pdf.doc, request));
  cos::Dictionary d = pdf.object(id);
  EXPECT_EQ(d.get("M")->as_string()->bytes, "D:1");
  d.remove("M");
  d.remove("AP");
  EXPECT_EQ(d, [] {
    cos::Dictionary s = square();
    s.insert("Type", name("Annot"));
    return s;
  }());
}

TEST(SetFillColour, KindsAndValues) {
  Pdf pdf;
  const cos::ObjectId rect = pdf.add(0, square());
  pdf.add(
      0,
      dict({{"Subtype", name("Ink")}, {"InkList", array({numbers({0, 0, 5, 5})})}, {"Rect", numbers({0, 0, 5, 5})}}));
  FillRequest fill;
  fill.colour = Rgb{0, 1, 0};
  ASSERT_TRUE(set_fill_colour(pdf.doc, fill));
  EXPECT_EQ(numbers_of(pdf.object(rect), "IC"), (std::vector<double>{0, 1, 0}));
  fill.colour = std::nullopt;
  ASSERT_TRUE(set_fill_colour(pdf.doc, fill));
  EXPECT_FALSE(pdf.object(rect).contains("IC"));

  fill.colour = Rgb{std::numeric_limits<double>::quiet_NaN(), 0, 0};
  EXPECT_EQ(error_text(set_fill_colour(pdf.doc, fill).error()), "invalid fill colour");
  fill.index = 1;
  EXPECT_EQ(error_text(set_fill_colour(pdf.doc, fill).error()),
            "only rectangles, ovals, polygons and text boxes can be filled");
}

TEST(ChangeCommentDetails, AuthorSubjectAndIcon) {
  Pdf pdf;
  const cos::ObjectId note = pdf.add(0, dict({{"Subtype", name("Text")}, {"Rect", numbers({10, 10, 30, 30})}}));
  const cos::ObjectId box = pdf.add(0, square());
  DetailsRequest request;
  request.author = "Bea";
  request.subject = "";
  request.icon = NoteIcon::Key;
  ASSERT_TRUE(change_comment_details(pdf.doc, request));
  const cos::Dictionary d = pdf.object(note);
  EXPECT_EQ(text_of(d, "T"), "Bea");
  EXPECT_TRUE(d.contains("Subj"));
  EXPECT_TRUE(d.get("Name")->is_name("Key"));
  EXPECT_TRUE(has_appearance(d));

  request.index = 1;
  EXPECT_EQ(error_text(change_comment_details(pdf.doc, request).error()), "only sticky notes have an icon");
  request.icon = std::nullopt;
  ASSERT_TRUE(change_comment_details(pdf.doc, request));
  EXPECT_EQ(text_of(pdf.object(box), "T"), "Bea");
  EXPECT_FALSE(has_appearance(pdf.object(box)));
}

}  // namespace
}  // namespace quillet::annot
