#include "fonts/markers.hpp"

#include <gtest/gtest.h>

#include "cos/document.hpp"

using namespace quillet;
using namespace quillet::fonts;

namespace {

using Entries = std::vector<cos::Dictionary::Entry>;
cos::Object obj(Entries e) { return cos::Object(cos::Dictionary(std::move(e))); }
cos::Object ref(uint32_t n) { return cos::Object::reference(n, 0); }

TEST(FontMarkers, UndrawnChar) {
  cos::Dictionary d;
  set_undrawn_char(d, U'\u00E9');
  ASSERT_TRUE(d.get("QLUndrawn"));
  EXPECT_EQ(d.get("QLUndrawn")->as_string()->bytes, std::string("\xFE\xFF\x00\xE9", 4));
  EXPECT_FALSE(d.get("QLUndrawn")->as_string()->hex);
  EXPECT_EQ(undrawn_char(d), U'\u00E9');
  set_undrawn_char(d, U'A');
  EXPECT_EQ(d.get("QLUndrawn")->as_string()->bytes, "A");
  EXPECT_EQ(d.len(), 1u);
  EXPECT_EQ(undrawn_char(d), U'A');
  set_undrawn_char(d, std::nullopt);
  EXPECT_TRUE(d.empty());
  set_undrawn_char(d, std::nullopt);
  EXPECT_TRUE(d.empty());

  EXPECT_EQ(undrawn_char(cos::Dictionary({{"QLUndrawn", cos::Object::name("A")}})), std::nullopt);
  EXPECT_EQ(undrawn_char(cos::Dictionary({{"QLUndrawn", ref(3)}})), std::nullopt);
  EXPECT_EQ(undrawn_char(cos::Dictionary({{"QLUndrawn", cos::Object::string("")}})), std::nullopt);
  EXPECT_EQ(undrawn_char(cos::Dictionary({{"QLUndrawn", cos::Object::string("xy")}})), U'x');
}

cos::Object font_file(std::string data, cos::Object length1, bool marker = true) {
  Entries e{{"Length1", std::move(length1)}};
  if (marker) e.emplace_back("QLFullFont", cos::Object::boolean(true));
  return cos::Object(cos::Stream::new_flate(cos::Dictionary(std::move(e)), data));
}

TEST(FontMarkers, FullFontMatcher) {
  cos::Document doc;
  const std::string program(1000, 'p');
  FullFontMatcher m(program);
  EXPECT_TRUE(m.matches(doc, {1, 0}, font_file(program, cos::Object::integer(1000))));
  EXPECT_TRUE(m.matches(doc, {2, 0}, font_file(program, cos::Object::real(1000.0))));
  EXPECT_FALSE(m.matches(doc, {3, 0}, font_file(program, cos::Object::real(1000.5))));
  EXPECT_FALSE(m.matches(doc, {4, 0}, font_file(program, cos::Object::integer(1000), false)));
  EXPECT_FALSE(m.matches(doc, {5, 0}, font_file(std::string(1000, 'q'), cos::Object::integer(1000))));
  uint32_t len = doc.add_object(cos::Object::integer(1000));
  EXPECT_TRUE(m.matches(doc, {6, 0}, font_file(program, ref(len))));
  EXPECT_EQ(m.decodes, 4u);
  // Cached by id, whatever object is passed later.
  EXPECT_TRUE(m.matches(doc, {1, 0}, cos::Object()));

  FullFontMatcher longer(program + "x");
  EXPECT_FALSE(longer.matches(doc, {1, 0}, font_file(program, cos::Object::integer(1000))));
  EXPECT_EQ(longer.decodes, 0u);

  FullFontMatcher limited(program);
  for (uint16_t i = 0; i < kMaxMatcherDecodes; ++i)
    EXPECT_TRUE(limited.matches(doc, {100u + i, 0}, font_file(program, cos::Object::integer(1000))));
  EXPECT_FALSE(limited.matches(doc, {200, 0}, font_file(program, cos::Object::integer(1000))));
  EXPECT_EQ(limited.decodes, kMaxMatcherDecodes);
}

TEST(FontMarkers, EmbeddedFontParts) {
  cos::Document doc;
  uint32_t file = doc.add_object(cos::Object(cos::Stream(cos::Dictionary(), std::string("x"))));
  uint32_t fd = doc.add_object(obj({{"FontFile2", ref(file)}}));
  uint32_t desc = doc.add_object(obj({{"FontDescriptor", ref(fd)}, {"Subtype", cos::Object::name("CIDFontType2")}}));
  uint32_t font = doc.add_object(
      obj({{"Subtype", cos::Object::name("Type0")}, {"DescendantFonts", cos::Object(cos::Array{ref(desc)})}}));
  auto parts = embedded_font_parts(doc, "QLFull1", ref(font));
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->name, "QLFull1");
  EXPECT_EQ(parts->font_file, (cos::ObjectId{file, 0}));
  EXPECT_TRUE(parts->descendant.contains("FontDescriptor"));
  EXPECT_TRUE(parts->font.contains("DescendantFonts"));

  EXPECT_FALSE(embedded_font_parts(doc, "F", obj({{"DescendantFonts", cos::Object(cos::Array{})}})));
  uint32_t fd_direct = doc.add_object(
      obj({{"FontFile2", cos::Object(cos::Stream(cos::Dictionary(), std::string("x")))}}));
  EXPECT_FALSE(embedded_font_parts(
      doc, "F", obj({{"DescendantFonts", cos::Object(cos::Array{obj({{"FontDescriptor", ref(fd_direct)}})})}})));
  uint32_t fd3 = doc.add_object(obj({{"FontFile3", ref(file)}}));
  EXPECT_TRUE(embedded_font_parts(
      doc, "F", obj({{"DescendantFonts", cos::Object(cos::Array{obj({{"FontDescriptor", ref(fd3)}})})}})));
}

}  // namespace
