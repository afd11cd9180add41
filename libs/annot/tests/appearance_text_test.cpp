#include <gtest/gtest.h>

#include <string>

#include "annot/appearance.hpp"
#include "appearance_support.hpp"
#include "cos/text.hpp"

namespace quillet::annot::appearance {
namespace {

using test_support::pdf_dict;

cos::Dictionary with_string(cos::Dictionary d, std::string_view key, std::string_view utf8) {
  d.insert(std::string(key), cos::Object(cos::encode_text_string(utf8)));
  return d;
}

TEST(AppearanceDa, SizeAndColourFromTheOperators) {
  const struct {
    const char* dict;
    Rgb colour;
    double size;
  } cases[] = {
      {"<< /DA (/Helv 12 Tf 0 0 1 rg) >>", {0, 0, 1}, 12},
      {"<< /DA (0.5 g /Helv 0 Tf) >>", {0.5, 0.5, 0.5}, 12},
      {"<< /DA (/Helv 999 Tf) >>", {0, 0, 0}, 400},
      {"<< /DA (1 0 0 rg 0 g) >>", {0, 0, 0}, 12},
      {"<< /DA (2 -1 0.5 rg) >>", {1, 0, 0.5}, 12},
      {"<< /DA (0 0 0 1 k /Helv 9 Tf) >>", {0, 0, 0}, 9},
      {"<< /DA (Tf) >>", {0, 0, 0}, 12},
      {"<< >>", {0, 0, 0}, 12},
      {"<< /DA /Helv >>", {0, 0, 0}, 12},
      {"<< /DA (1 rg 0 0 1 rg) >>", {0, 0, 1}, 12},
      {"<< /DA (/Helv  \t 7.5 \n Tf .25 g) >>", {0.25, 0.25, 0.25}, 7.5},
      {"<< /DA (/Helv x Tf 1e1 Tf) >>", {0, 0, 0}, 10},
      {"<< /DA (nan g) >>", {0, 0, 0}, 12},
  };
  for (const auto& c : cases) {
    const DaStyle da = parse_da(pdf_dict(c.dict));
    EXPECT_EQ(da.colour, c.colour) << c.dict;
    EXPECT_EQ(da.size, c.size) << c.dict;
  }
  // DA's bytes are read as UTF-8, and Unicode white space separates tokens.
  cos::Dictionary nbsp;
  nbsp.insert("DA", cos::Object::string("/Helv\u00A011\u2003Tf"));
  EXPECT_EQ(parse_da(nbsp).size, 11);
}

TEST(AppearanceCaption, ContentsElsePlainTextOfRichText) {
  const cos::Dictionary cap = pdf_dict("<< /Subtype /Line /Cap true >>");
  EXPECT_EQ(caption_text(with_string(cap, "Contents", "  Hello\n  world ")), "Hello world");

  auto rich = with_string(cap, "Contents", "   ");
  rich = with_string(rich, "RC",
                     "<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\"><p>First</p>"
                     "<p dir=\"ltr\">Second &amp; third</p></body>");
  EXPECT_EQ(caption_text(rich), "First Second & third");

  const struct {
    const char* rc;
    const char* caption;
  } entities[] = {
      {"a&nbsp;b", "a&nbsp;b"},
      {"&#65;&#x42;&#X43;", "ABC"},
      {"&#xD800;", "&#xD800;"},
      {"&abcdefghijk;x", "&abcdefghijk;x"},
      {"&lt;&gt;&quot;&apos;", "<>\"'"},
      {"a<br/>b<BR>c<span>d</span>", "a b cd"},
      {"x > y", "x > y"},
      {"open <p", "open"},
      {"<//LI>z", "z"},
      {"&;&#;&#x;", "&;&#;&#x;"},
  };
  for (const auto& e : entities) EXPECT_EQ(caption_text(with_string(cap, "RC", e.rc)), e.caption) << e.rc;

  EXPECT_EQ(caption_text(with_string(pdf_dict("<< /Cap false >>"), "Contents", "x")), std::nullopt);
  EXPECT_EQ(caption_text(with_string(pdf_dict("<< /Cap true /QLMeasureValue 3 >>"), "Contents", "x")),
            std::nullopt);
  EXPECT_EQ(caption_text(pdf_dict("<< /Cap true /Contents () >>")), std::nullopt);
  EXPECT_EQ(caption_text(pdf_dict("<< /Cap true /Contents (a\001b) >>")), "ab");
  const std::string long_text(300, 'x');
  EXPECT_EQ(caption_text(with_string(cap, "Contents", long_text)), std::string(256, 'x'));
}

TEST(AppearanceUndrawable, ThePlaceAndFirstCharacterByKind) {
  const struct {
    const char* dict;
    const char* key;
    const char* text;
    std::optional<UndrawableText> expected;
  } cases[] = {
      {"<< /Subtype /FreeText >>", "Contents", "Ol\u00E1, cora\u00E7\u00E3o\tok", std::nullopt},
      {"<< /Subtype /FreeText >>", "Contents", "\u041F\u0440\u0438\u0432\u0435\u0442",
       UndrawableText{"the comment's text", 0x041F}},
      {"<< /Subtype /Stamp >>", "QLByLine", "\u0391\u03B2", std::nullopt},
      {"<< /Subtype /Stamp /QLStamp true >>", "QLByLine", "\u0391\u03B2",
       UndrawableText{"the stamp's \"By\" line", 0x0391}},
      {"<< /Subtype /Line >>", "QLMeasureValue", "12 m\u00B2", std::nullopt},
      {"<< /Subtype /Line >>", "QLMeasureValue", "12 \u33A1", UndrawableText{"the measurement label", 0x33A1}},
      {"<< /Subtype /PolyLine >>", "QLMeasureValue", "\u33A1", UndrawableText{"the measurement label", 0x33A1}},
      {"<< /Subtype /Line /Cap true >>", "Contents", "\u4E2D", UndrawableText{"the line's caption", 0x4E2D}},
      {"<< /Subtype /Line /Cap false >>", "Contents", "\u4E2D", std::nullopt},
      {"<< /Subtype /Redact >>", "OverlayText", "\u05D0", UndrawableText{"the redaction's overlay text", 0x05D0}},
      {"<< /Subtype /Text >>", "Contents", "\u4E2D", std::nullopt},
      {"<< /Subtype /Ink >>", "Contents", "\u4E2D", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(undrawable_text(with_string(pdf_dict(c.dict), c.key, c.text)), c.expected) << c.dict << c.text;
  EXPECT_EQ(undrawable_text(pdf_dict("<< /Subtype /FreeText /Contents /Name >>")), std::nullopt);
}

}  // namespace
}  // namespace quillet::annot::appearance
