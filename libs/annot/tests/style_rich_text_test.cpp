#include <fmt/format.h>
#include <gtest/gtest.h>

#include "annot/style.hpp"
#include "comment_support.hpp"

namespace quillet::annot {
namespace {

using namespace testing;

constexpr std::string_view kBodyStart =
    "<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\" "
    "xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\" xfa:spec=\"2.0.2\" style=\"";

std::string style_text(std::string_view size, std::string_view align, std::string_view colour) {
  return fmt::format(
      "font-size:{}pt;text-align:{};color:{};font-weight:normal;font-style:normal;font-family:Helvetica;"
      "font-stretch:normal",
      size, align, colour);
}

TEST(RichText, BuiltFromContentsDaAndQ) {
  cos::Dictionary d = dict({{"Contents", text("a\nb")}, {"DA", cos::Object::string("0 0 1 rg /Helv 14 Tf")}});
  set_rich_text(d);
  EXPECT_EQ(text_of(d, "DS"), "font: Helvetica 14pt; text-align:left; color:#0000FF");
  EXPECT_EQ(text_of(d, "RC"), std::string(kBodyStart) + style_text("14", "left", "#0000FF") +
                                  "\"><p dir=\"ltr\">a</p><p dir=\"ltr\">b</p></body>");
  // DS is written before RC.
  EXPECT_LT(*d.index_of("DS"), *d.index_of("RC"));
}

TEST(RichText, ParagraphsEscapesAndDefaults) {
  const struct {
    cos::Object contents;
    std::string_view paragraphs;
  } cases[] = {
      {text("x\r\n"), "<p dir=\"ltr\">x</p><p dir=\"ltr\"></p>"},
      {text(""), "<p dir=\"ltr\"></p>"},
      {text("<&\"\"'"), "<p dir=\"ltr\">&lt;&amp;&quot;&quot;'</p>"},
      // Only a string written in the dictionary itself counts.
      {cos::Object::reference(99, 0), "<p dir=\"ltr\"></p>"},
  };
  for (const auto& c : cases) {
    cos::Dictionary d = dict({{"Contents", c.contents}});
    set_rich_text(d);
    EXPECT_EQ(text_of(d, "RC"), std::string(kBodyStart) + style_text("12", "left", "#000000") + "\">" +
                                    std::string(c.paragraphs) + "</body>");
  }
}

TEST(RichText, ColourBytesAndAlignment) {
  const struct {
    cos::Object da;
    cos::Object q;
    std::string_view ds;
  } cases[] = {
      {cos::Object::string("1 0.5 0 rg /Helv 10.5 Tf"), cos::Object::integer(1),
       "font: Helvetica 10.5pt; text-align:center; color:#FF8000"},
      {cos::Object::string("/Helv 9 Tf"), cos::Object::real(1.0),
       "font: Helvetica 9pt; text-align:center; color:#000000"},
      {cos::Object::string("0.5 g"), cos::Object::real(1.5), "font: Helvetica 12pt; text-align:left; color:#808080"},
      {cos::Object::string("2 -1 0 rg"), cos::Object::integer(2),
       "font: Helvetica 12pt; text-align:right; color:#FF0000"},
      {cos::Object::null(), cos::Object::integer(3), "font: Helvetica 12pt; text-align:left; color:#000000"},
  };
  for (const auto& c : cases) {
    cos::Dictionary d = dict({{"Q", c.q}});
    if (!c.da.is_null()) d.insert("DA", c.da);
    set_rich_text(d);
    EXPECT_EQ(text_of(d, "DS"), c.ds);
  }
}

TEST(RichText, ReplacesOldValuesInPlaceAndUsesUtf16ForOtherCharacters) {
  cos::Dictionary d = dict({{"RC", text("old")}, {"Contents", text("caf\u00e9")}, {"DS", text("old")}});
  set_rich_text(d);
  EXPECT_EQ(d.index_of("RC"), 0u);
  EXPECT_EQ(d.index_of("DS"), 2u);
  const std::string& raw = d.get("RC")->as_string()->bytes;
  EXPECT_EQ(raw.substr(0, 2), "\xFE\xFF");
  EXPECT_NE(text_of(d, "RC").find("<p dir=\"ltr\">caf\u00e9</p>"), std::string::npos);
}

}  // namespace
}  // namespace quillet::annot
