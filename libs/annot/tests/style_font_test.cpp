#include <gtest/gtest.h>

#include <limits>

#include "annot/style.hpp"
#include "comment_support.hpp"

namespace quillet::annot {
namespace {

using namespace testing;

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

TEST(ChangeFreeText, RewritesDaAndGrowsDownOnly) {
  Pdf pdf;
  const cos::ObjectId id = pdf.add(0, text_box("one line"));
  ASSERT_TRUE(change_free_text(pdf.doc, 0, 0, 9.5, EditStamp{}));
  cos::Dictionary d = pdf.object(id);
  EXPECT_EQ(d.get("DA")->as_string()->bytes, "0 0 0 rg /Helv 9.5 Tf");
  EXPECT_EQ(numbers_of(d, "Rect"), (std::vector<double>{100, 500, 250, 600}));  // needs less than 100
  EXPECT_NE(text_of(d, "DS").find("9.5pt"), std::string::npos);
  EXPECT_TRUE(has_appearance(d));

  // Eight lines of 40 points need 6 + 2 + 1.2 * 40 * 8 = 392 points.
  Pdf tall;
  const cos::ObjectId grown = tall.add(0, text_box("a\nb\nc\nd\ne\nf\ng\nh"));
  ASSERT_TRUE(change_free_text(tall.doc, 0, 0, 40, EditStamp{}));
  EXPECT_EQ(numbers_of(tall.object(grown), "Rect"), (std::vector<double>{100, 208, 250, 600}));
}

TEST(ChangeFreeText, GreyDaBecomesRgb) {
  Pdf pdf;
  cos::Dictionary box = text_box("x");
  box.insert("DA", cos::Object::string("0.5 g /F1 10 Tf"));
  const cos::ObjectId id = pdf.add(0, box);
  ASSERT_TRUE(change_free_text(pdf.doc, 0, 0, 12, EditStamp{}));
  EXPECT_EQ(pdf.object(id).get("DA")->as_string()->bytes, "0.5 0.5 0.5 rg /Helv 12 Tf");
}

TEST(ChangeFreeText, Refusals) {
  Pdf pdf;
  pdf.add(0, text_box("x"));
  pdf.add(0, dict({{"Subtype", name("Text")}}));
  cos::Dictionary locked = text_box("x");
  locked.insert("F", cos::Object::integer(128));
  pdf.add(0, locked);
  const struct {
    uint64_t index;
    double size;
    std::string_view message;
  } cases[] = {
      {0, 0.99, "font size must be 1\u2013400 pt"},
      {0, 400.01, "font size must be 1\u2013400 pt"},
      {0, std::numeric_limits<double>::infinity(), "font size must be 1\u2013400 pt"},
      {0, std::numeric_limits<double>::quiet_NaN(), "font size must be 1\u2013400 pt"},
      {1, 12, "only text boxes, typewriter text and callouts have a font size"},
      {2, 12, "the comment is locked"},
  };
  for (const auto& c : cases) {
    auto result = change_free_text(pdf.doc, 0, c.index, c.size, EditStamp{});
    ASSERT_FALSE(result) << c.message;
    EXPECT_EQ(error_text(result.error()), c.message);
  }
  for (double size : {1.0, 400.0}) EXPECT_TRUE(change_free_text(pdf.doc, 0, 0, size, EditStamp{})) << size;
}

}  // namespace
}  // namespace quillet::annot
