#include <gtest/gtest.h>

#include "annot/comments.hpp"
#include "comment_support.hpp"

namespace quillet::annot {
namespace {

using namespace testing;

std::optional<CommentProps> props_of(cos::Dictionary annotation) {
  Pdf pdf;
  pdf.add(0, std::move(annotation));
  return comment_props(pdf.doc, 0, 0);
}

TEST(CommentProps, ColourAndFillReadTheirOwnWays) {
  const struct {
    cos::Object value;
    std::optional<Rgb> colour;  // as C
    std::optional<Rgb> fill;    // as IC
  } cases[] = {
      {array({num(1), name("X"), num(0), num(0)}), Rgb{1, 0, 0}, Rgb{1, 0, 0}},
      {numbers({0.5}), std::nullopt, Rgb{0.5, 0.5, 0.5}},
      {numbers({0, 0, 0, 1}), std::nullopt, Rgb{0, 0, 0}},
      {numbers({2, 0, -1}), Rgb{2, 0, -1}, Rgb{1, 0, 0}},
      {numbers({20000000, 0, 0}), Rgb{20000000, 0, 0}, std::nullopt},
      {cos::Object::reference(1, 0), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto props = props_of(dict({{"Subtype", name("Square")}, {"C", c.value}, {"IC", c.value}}));
    ASSERT_TRUE(props);
    EXPECT_EQ(props->colour, c.colour);
    EXPECT_EQ(props->fill, c.fill);
  }
}

TEST(CommentProps, TextBoxReadsDaAndItsFillFromC) {
  const auto props = props_of(dict({{"Subtype", name("FreeText")}, {"C", numbers({1, 1, 0})}}));
  ASSERT_TRUE(props);
  EXPECT_EQ(props->colour, (Rgb{0, 0, 0}));
  EXPECT_EQ(props->font_size, 12);
  EXPECT_EQ(props->border_width, 0);
  EXPECT_EQ(props->fill, (Rgb{1, 1, 0}));
  EXPECT_TRUE(props->can_fill);
  EXPECT_FALSE(props->line_endings);

  const auto styled = props_of(dict({{"Subtype", name("FreeText")},
                                     {"DA", cos::Object::string("1 0 0 rg /Helv 9 Tf")},
                                     {"BS", cos::Object(dict({{"W", num(2)}}))},
                                     {"CL", numbers({0, 0, 10, 10, 20, 20})},
                                     {"LE", name("OpenArrow")}}));
  ASSERT_TRUE(styled);
  EXPECT_EQ(styled->colour, (Rgb{1, 0, 0}));
  EXPECT_EQ(styled->font_size, 9);
  EXPECT_EQ(styled->border_width, 2);
  EXPECT_EQ(styled->line_endings, (std::vector<LineEnding::Value>{LineEnding::OpenArrow}));
}

TEST(CommentProps, BorderWidthOnlyForBorderedKinds) {
  auto square = props_of(dict({{"Subtype", name("Square")}, {"BS", cos::Object::reference(1, 0)}}));
  EXPECT_EQ(square->border_width, 1);
  auto ink = props_of(dict({{"Subtype", name("Ink")}, {"BS", cos::Object(dict({{"W", num(3)}}))}}));
  EXPECT_EQ(ink->border_width, 3);
  auto highlight = props_of(dict({{"Subtype", name("Highlight")}, {"BS", cos::Object(dict({{"W", num(3)}}))}}));
  EXPECT_FALSE(highlight->border_width);
}

TEST(CommentProps, OpacityLockAndIcon) {
  EXPECT_EQ(props_of(dict({{"Subtype", name("Square")}, {"CA", num(1.5)}}))->opacity, 1.5);
  EXPECT_EQ(props_of(dict({{"Subtype", name("Square")}, {"CA", name("Half")}}))->opacity, 1);
  EXPECT_FALSE(props_of(dict({{"Subtype", name("Square")}, {"F", num(128.5)}}))->locked);
  EXPECT_TRUE(props_of(dict({{"Subtype", name("Square")}, {"F", cos::Object::integer(132)}}))->locked);
  EXPECT_TRUE(props_of(dict({{"Subtype", name("Square")}, {"F", num(132.0)}}))->locked);
  EXPECT_EQ(props_of(dict({{"Subtype", name("Text")}, {"Name", name("Foo")}}))->icon, NoteIcon::Note);
  EXPECT_EQ(props_of(dict({{"Subtype", name("Text")}, {"Name", name("Key")}}))->icon, NoteIcon::Key);
  EXPECT_FALSE(props_of(dict({{"Subtype", name("Square")}, {"Name", name("Key")}}))->icon);
}

TEST(CommentProps, LineEndingsOfLines) {
  EXPECT_EQ(props_of(dict({{"Subtype", name("Line")}}))->line_endings,
            (std::vector<LineEnding::Value>{LineEnding::None, LineEnding::None}));
  EXPECT_FALSE(
      props_of(dict({{"Subtype", name("Line")}, {"LE", array({name("OpenArrow"), name("Foo")})}}))->line_endings);
  EXPECT_FALSE(props_of(dict({{"Subtype", name("Line")}, {"LE", array({name("OpenArrow")})}}))->line_endings);
}

TEST(CommentProps, TextsAndKindsWithoutStyle) {
  const auto props = props_of(dict({{"Subtype", name("Link")},
                                    {"T", text("  Ann ")},
                                    {"Subj", name("Review")},
                                    {"M", cos::Object::string("D:20260101")}}));
  ASSERT_TRUE(props);
  EXPECT_EQ(props->subtype, "Link");
  EXPECT_EQ(props->author, "Ann");
  EXPECT_EQ(props->subject, "Review");
  EXPECT_EQ(props->modified, "D:20260101");
  EXPECT_FALSE(props->colour);
  EXPECT_FALSE(props->border_width);
  EXPECT_FALSE(props->icon);
  EXPECT_FALSE(props->restylable);
  EXPECT_FALSE(props->can_fill);
}

TEST(CommentProps, NothingToShow) {
  Pdf pdf;
  pdf.add(0, dict({{"Subtype", name("Square")}}));
  pdf.append_entry(0, cos::Object::integer(3));
  pdf.add(0, dict({{"Rect", numbers({0, 0, 1, 1})}}));
  EXPECT_TRUE(comment_props(pdf.doc, 0, 0));
  EXPECT_FALSE(comment_props(pdf.doc, 0, 1));  // a number
  EXPECT_FALSE(comment_props(pdf.doc, 0, 2));  // no Subtype
  EXPECT_FALSE(comment_props(pdf.doc, 0, 3));  // past the end
  EXPECT_FALSE(comment_props(pdf.doc, 1, 0));
}

}  // namespace
}  // namespace quillet::annot
