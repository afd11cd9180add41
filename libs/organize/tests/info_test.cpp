// Document information: reading through to XMP, setting with XMP in step,
// custom properties and their names.

#include <gtest/gtest.h>

#include "info_fixture.hpp"
#include "organize/info.hpp"
#include "organize/xmp.hpp"

namespace quillet::organize {
namespace {

using namespace testing;

TEST(InfoValue, FallsBackToXmpForBlankOrMistypedValues) {
  cos::Document doc = flat_document(1);
  add_packet(doc, packet_with("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">From XMP</rdf:li></rdf:Alt>"
                              "</dc:title>"));
  add_info(doc, dict({{"Title", cos::Object::name("Named")}, {"Subject", text("   ")}}));
  EXPECT_EQ(info_value(doc, "Title"), "From XMP");
  EXPECT_EQ(info_value(doc, "Subject"), std::nullopt);
  add_info(doc, dict({{"Title", text("  Report  ")}}));
  EXPECT_EQ(info_value(doc, "Title"), "  Report  ");
}

TEST(InfoValue, DirectInfoAndReferencedValues) {
  cos::Document doc = flat_document(1);
  const uint32_t value = doc.add_object(text("Ann"));
  doc.trailer.insert("Info", cos::Object(dict({{"Author", cos::Object::reference(value, 0)}})));
  EXPECT_EQ(info_value(doc, "Author"), "Ann");
  EXPECT_TRUE(info_has_key(doc, "Author"));
  EXPECT_FALSE(info_has_key(doc, "Title"));
}

TEST(SetInfoValue, TrimsStoresTextAndKeepsXmpInStep) {
  cos::Document doc = flat_document(1);
  add_packet(doc, packet_with("<pdf:Keywords>old</pdf:Keywords><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">"
                              "Old</rdf:li></rdf:Alt></dc:title>"),
             /*flate=*/true);
  ASSERT_TRUE(set_info_value(doc, "Title", "  Report  "));
  EXPECT_EQ(info_string(doc, "Title"), "Report");
  EXPECT_NE(packet_text(doc).find(">Report</rdf:li>"), std::string::npos);
  ASSERT_TRUE(set_info_value(doc, "Keywords", "   "));
  EXPECT_FALSE(info_dict(doc).contains("Keywords"));
  EXPECT_EQ(packet_text(doc).find("pdf:Keywords"), std::string::npos);
  // Trapped is stored as a text string like every other key.
  ASSERT_TRUE(set_info_value(doc, "Trapped", "True"));
  EXPECT_TRUE(info_dict(doc).get("Trapped")->is_string());
  // Non-ASCII text is stored as UTF-16.
  ASSERT_TRUE(set_info_value(doc, "Subject", "Über"));
  EXPECT_TRUE(info_dict(doc).get("Subject")->as_string()->bytes.starts_with("\xFE\xFF"));
  EXPECT_EQ(info_value(doc, "Subject"), "Über");
}

TEST(SetInfoValue, XmpTroubleIsNotReported) {
  cos::Document doc = flat_document(1);
  add_packet(doc, "<x>no description list</x>");
  ASSERT_TRUE(set_info_value(doc, "Author", "Ann"));
  EXPECT_EQ(info_string(doc, "Author"), "Ann");
  EXPECT_EQ(packet_text(doc), "<x>no description list</x>");
  // No packet is made where there is none.
  cos::Document bare = flat_document(1);
  ASSERT_TRUE(set_info_value(bare, "Title", "T"));
  EXPECT_FALSE(catalog_dict(bare).contains("Metadata"));
}

TEST(SetInfoValue, DirectInfoBecomesIndirectOnlyWhenChanged) {
  cos::Document doc = flat_document(1);
  doc.trailer.insert("Info", cos::Object(dict({{"Title", text("T")}})));
  ASSERT_TRUE(set_info_value(doc, "Missing", ""));
  EXPECT_TRUE(doc.trailer.get("Info")->is_dict());
  ASSERT_TRUE(set_info_value(doc, "Custom", "v"));
  ASSERT_TRUE(doc.trailer.get("Info")->is_reference());
  EXPECT_EQ(info_string(doc, "Title"), "T");
  EXPECT_EQ(info_string(doc, "Custom"), "v");
}

TEST(SetInfoValue, RefusesBadCustomNamesButNeverStandardKeys) {
  cos::Document doc = flat_document(1);
  auto refused = set_info_value(doc, "a/b", "v");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "a custom property name can't contain '/'");
  EXPECT_FALSE(doc.trailer.contains("Info"));
  EXPECT_TRUE(set_info_value(doc, "Producer", "p"));
}

TEST(CustomPropertyName, Messages) {
  struct Case {
    std::string name;
    std::string message;
  };
  const Case cases[] = {
      {"", "a custom property needs a name"},
      {"Title", "Title is a standard document property, not a custom one"},
      {std::string(128, 'a'), "a custom property name is at most 127 bytes"},
      {"a/b", "a custom property name can't contain '/'"},
      {"tab\there", "a custom property name can't contain '\\t'"},
      {"nb\xC2\xA0sp", "a custom property name can't contain '\\u{a0}'"},
      {"two words", "a custom property name can't contain ' '"},
      {"x#(", "a custom property name can't contain '#'"},
  };
  for (const Case& c : cases) {
    auto checked = check_custom_property_name(c.name);
    ASSERT_FALSE(checked) << c.name;
    EXPECT_EQ(checked.error().message(), c.message);
  }
  EXPECT_TRUE(check_custom_property_name(std::string(127, 'a')));
  EXPECT_TRUE(check_custom_property_name("Prüfer-Nr.:1"));
  EXPECT_TRUE(check_custom_property_name("title"));
}

TEST(CustomProperties, ListsTextValuesInStoredOrderUpToTheLimit) {
  cos::Document doc = flat_document(1);
  cos::Dictionary info;
  info.insert("Title", text("T"));
  info.insert("Number", cos::Object::integer(5));
  info.insert("Blank", text("  "));
  for (int i = 0; i < 300; ++i) info.insert("P" + std::to_string(i), text(" v" + std::to_string(i) + " "));
  add_info(doc, std::move(info));
  auto listed = custom_properties(doc);
  ASSERT_EQ(listed.size(), kMaxCustomProperties);
  EXPECT_EQ(listed.front(), (CustomProperty{"P0", "v0"}));
  EXPECT_EQ(listed.back().name, "P255");
  EXPECT_TRUE(info_has_key(doc, "Number"));
}

}  // namespace
}  // namespace quillet::organize
