// The text-level XMP engine: reading, setting and removing properties.

#include <gtest/gtest.h>

#include "info_fixture.hpp"
#include "organize/xmp.hpp"

namespace quillet::organize {
namespace {

using namespace testing;

const XmpProperty kTitle = *xmp_property_for_key("Title");
const XmpProperty kAuthor = *xmp_property_for_key("Author");
const XmpProperty kProducer = *xmp_property_for_key("Producer");

TEST(XmpRead, LanguageAlternativePrefersDefault) {
  EXPECT_EQ(xmp_read_property(packet_with("<dc:title><rdf:Alt><rdf:li xml:lang=\"de\">A</rdf:li>"
                                          "<rdf:li xml:lang=\"x-default\">B</rdf:li></rdf:Alt></dc:title>"),
                              kTitle),
            "B");
  EXPECT_EQ(xmp_read_property(packet_with("<dc:title><rdf:Alt><rdf:li xml:lang=\"de\">A</rdf:li>"
                                          "<rdf:li xml:lang='fr'>C</rdf:li></rdf:Alt></dc:title>"),
                              kTitle),
            "A");
}

TEST(XmpRead, SequenceJoinsNonEmptyItems) {
  EXPECT_EQ(xmp_read_property(packet_with("<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li/>"
                                          "<rdf:li>Bob &amp; Co</rdf:li></rdf:Seq></dc:creator>"),
                              kAuthor),
            "Ann; Bob & Co");
}

TEST(XmpRead, ElementAndAttributeForms) {
  EXPECT_EQ(xmp_read_property(packet_with("<pdf:Producer/>"), kProducer), std::nullopt);
  EXPECT_EQ(xmp_read_property(packet_with("<pdf:Producer>  P &lt;1&gt; </pdf:Producer>"), kProducer), "P <1>");
  // The attribute form sits in a tag; its value is trimmed.
  const std::string attribute =
      "<x:xmpmeta><rdf:RDF><rdf:Description rdf:about=\"\" pdf:Producer=\"  X  \"/></rdf:RDF></x:xmpmeta>";
  EXPECT_EQ(xmp_read_property(attribute, kProducer), "X");
  // A longer name with the same start is not the property.
  EXPECT_EQ(xmp_read_property(packet_with("<dc:titles>no</dc:titles>"), kTitle), std::nullopt);
  // Blank and nested content read as nothing.
  EXPECT_EQ(xmp_read_property(packet_with("<pdf:Producer>   </pdf:Producer>"), kProducer), std::nullopt);
  EXPECT_EQ(xmp_read_property(packet_with("<pdf:Producer><b>x</b></pdf:Producer>"), kProducer), std::nullopt);
}

TEST(XmpRead, SimpleProperty) {
  EXPECT_EQ(xmp_read_simple("<d pdf:Trapped='True'/>", "pdf:Trapped"), "True");
  EXPECT_EQ(xmp_read_simple("<pdf:Trapped> False </pdf:Trapped>", "pdf:Trapped"), "False");
  // An empty attribute ends the search without trying the element form.
  EXPECT_EQ(xmp_read_simple("<d pdf:Trapped=\"\"/><pdf:Trapped>True</pdf:Trapped>", "pdf:Trapped"), std::nullopt);
}

TEST(XmpSet, AttributeValueReplacedInPlaceWithItsQuotes) {
  const std::string single = "<rdf:RDF><rdf:Description pdf:Producer='old'/></rdf:RDF>";
  EXPECT_EQ(xmp_set_property(single, kProducer, "it's"),
            "<rdf:RDF><rdf:Description pdf:Producer='it&apos;s'/></rdf:RDF>");
  const std::string twin = "<rdf:RDF><rdf:Description pdf:Producer=\"old\"/></rdf:RDF>";
  EXPECT_EQ(xmp_set_property(twin, kProducer, "it's"), "<rdf:RDF><rdf:Description pdf:Producer=\"it's\"/></rdf:RDF>");
  // Removing takes the whitespace before the attribute with it.
  EXPECT_EQ(xmp_set_property(twin, kProducer, ""), "<rdf:RDF><rdf:Description/></rdf:RDF>");
}

TEST(XmpSet, StructuredAttributeBecomesNewDescription) {
  const std::string packet = "<rdf:RDF><rdf:Description rdf:about='a\"b' dc:title=\"Old\"></rdf:Description></rdf:RDF>";
  EXPECT_EQ(xmp_set_property(packet, kTitle, "New"),
            "<rdf:RDF><rdf:Description rdf:about='a\"b'></rdf:Description>"
            "<rdf:Description rdf:about=\"a&quot;b\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
            "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">New</rdf:li></rdf:Alt></dc:title>"
            "</rdf:Description>\n</rdf:RDF>");
}

TEST(XmpSet, ElementReplacedOrRemovedExactly) {
  const std::string packet = packet_with("\n <dc:creator><rdf:Seq><rdf:li>A</rdf:li></rdf:Seq></dc:creator>\n");
  auto changed = xmp_set_property(packet, kAuthor, "Ann; Bob");
  ASSERT_TRUE(changed);
  EXPECT_EQ(*changed, packet_with("\n <dc:creator><rdf:Seq><rdf:li>Ann; Bob</rdf:li></rdf:Seq></dc:creator>\n"));
  EXPECT_EQ(xmp_set_property(packet, kAuthor, ""), packet_with("\n \n"));
}

TEST(XmpSet, NothingToChange) {
  EXPECT_EQ(xmp_set_property("<x>no rdf</x>", kTitle, "T"), std::nullopt);
  EXPECT_EQ(xmp_set_property(packet_with(""), kTitle, ""), std::nullopt);
}

TEST(XmpEscaping, EscapeAndUnescape) {
  EXPECT_EQ(xmp_escape("a\x07<b>&\"c'\t"), "a&lt;b&gt;&amp;&quot;c'\t");
  EXPECT_EQ(xmp_escape("\xEF\xBF\xBEz\xC2\x85"), "z");
  EXPECT_EQ(xmp_unescape("&#x41;&#66;"), "AB");
  EXPECT_EQ(xmp_unescape("&#xD800;&nbsp;&;&"), "&#xD800;&nbsp;&;&");
  EXPECT_EQ(xmp_unescape("&#x+41;&#+66;&#x110000;&verylongname12;"), "AB&#x110000;&verylongname12;");
  EXPECT_EQ(xmp_unescape_basic("&amp;lt; &#65;"), "&lt; &#65;");
}

TEST(XmpPacket, NewPacketParsesBackAndStoresUnfiltered) {
  const std::string packet = new_xmp_packet("   <pdf:Producer>P</pdf:Producer>\n");
  EXPECT_TRUE(packet.starts_with("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"));
  EXPECT_TRUE(packet.ends_with("  </rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>"));
  EXPECT_EQ(xmp_read_property(packet, kProducer), "P");

  cos::Document doc = flat_document(1);
  const uint32_t num = add_packet(doc, packet, /*flate=*/true);
  auto read = metadata_packet(doc);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->text, packet);
  store_metadata_packet(doc, *read, "changed");
  const cos::Stream* stored = doc.get_object(num)->as_stream();
  EXPECT_FALSE(stored->dict.contains("Filter"));
  EXPECT_EQ(stored->dict.get_name("Subtype"), "XML");
  EXPECT_EQ(stored->data.bytes(), "changed");
}

TEST(XmpPacket, UnreadablePacketsAreNone) {
  cos::Document doc = flat_document(1);
  EXPECT_FALSE(metadata_packet(doc));
  add_packet(doc, "\xFF\xFE not utf-8");
  EXPECT_FALSE(metadata_packet(doc));
  add_packet(doc, std::string(kXmpDecodeLimit + 1, ' '));
  EXPECT_FALSE(metadata_packet(doc));
  put_in_catalog(doc, "Metadata", cos::Object(cos::Dictionary()));
  EXPECT_FALSE(metadata_packet(doc));
}

}  // namespace
}  // namespace quillet::organize
