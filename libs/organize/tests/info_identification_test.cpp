// Removing PDF/A and PDF/X identification, and reading output conditions.

#include <gtest/gtest.h>

#include "info_fixture.hpp"
#include "organize/identification.hpp"
#include "organize/xmp.hpp"

namespace quillet::organize {
namespace {

using namespace testing;

TEST(RemoveIdentification, PdfaAttributesGoThenNothingIsDeclared) {
  cos::Document doc = flat_document(1);
  add_packet(doc, "<rdf:RDF><rdf:Description rdf:about=\"\" pdfaid:part=\"2\" pdfaid:conformance='B'>"
                  "<pdfaid:rev>2020</pdfaid:rev></rdf:Description></rdf:RDF>");
  ASSERT_TRUE(remove_identification(doc, IdentificationStandard::PdfA));
  EXPECT_EQ(packet_text(doc), "<rdf:RDF><rdf:Description rdf:about=\"\"></rdf:Description></rdf:RDF>");
  auto again = remove_identification(doc, IdentificationStandard::PdfA);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "the document doesn't declare PDF/A");
}

TEST(RemoveIdentification, PdfxInfoKeysWithoutPacket) {
  cos::Document doc = flat_document(1);
  add_info(doc, dict({{"GTS_PDFXVersion", text("PDF/X-4")}, {"GTS_PDFXConformance", cos::Object::name("x")}}));
  ASSERT_TRUE(remove_identification(doc, IdentificationStandard::PdfX));
  EXPECT_FALSE(info_dict(doc).contains("GTS_PDFXVersion"));
  // A name is not a declaration, so it stays.
  EXPECT_TRUE(info_dict(doc).contains("GTS_PDFXConformance"));
  EXPECT_EQ(remove_identification(doc, IdentificationStandard::PdfX).error().message(),
            "the document doesn't declare PDF/X");
}

TEST(OutputConditions, ReadsIntentsTrappedAndPdfx) {
  cos::Document doc = flat_document(1);
  const uint32_t profile = doc.add_object(cos::Object(cos::Stream::new_flate({}, "ICC bytes")));
  cos::Array intents = {cos::Object(dict({{"S", cos::Object::name("GTS_PDFX")},
                                          {"OutputConditionIdentifier", cos::Object::string("FOGRA39")},
                                          {"DestOutputProfile", cos::Object::reference(profile, 0)}})),
                        cos::Object::integer(5)};
  put_in_catalog(doc, "OutputIntents", cos::Object(intents));
  add_packet(doc, packet_with("<pdf:Trapped>False</pdf:Trapped><pdfxid:GTS_PDFXVersion>PDF/X-1a:2001"
                              "</pdfxid:GTS_PDFXVersion>"));
  add_info(doc, dict({{"Trapped", text("true")}, {"GTS_PDFXConformance", text(" PDF/X-1a ")}}));
  OutputConditions read = output_conditions(doc);
  ASSERT_EQ(read.intents.size(), 2u);
  EXPECT_EQ(read.intents[0], (OutputIntentInfo{"GTS_PDFX", "FOGRA39", "ICC bytes"}));
  EXPECT_EQ(read.intents[1], OutputIntentInfo{});
  EXPECT_EQ(read.intents_object, cos::Object(intents));
  EXPECT_EQ(read.trapped, "False");  // Info's lower-case true is not recognised
  EXPECT_EQ(read.pdfx_version, "PDF/X-1a:2001");
  EXPECT_EQ(read.pdfx_conformance, "PDF/X-1a");
  EXPECT_TRUE(read.has_metadata);

  OutputConditions other = read;
  other.intents_object.reset();
  other.has_metadata = false;
  EXPECT_TRUE(read.eq(other));
  other.intents[0].profile = "other";
  EXPECT_FALSE(read.eq(other));
}

TEST(OutputConditions, DamagedProfileComparedRaw) {
  cos::Document doc = flat_document(1);
  cos::Dictionary filtered = dict({{"Filter", cos::Object::name("FlateDecode")}});
  const uint32_t profile = doc.add_object(cos::Object(cos::Stream(filtered, cos::Bytes("not flate"))));
  put_in_catalog(doc, "OutputIntents", cos::Object(cos::Array{cos::Object(
                                           dict({{"DestOutputProfile", cos::Object::reference(profile, 0)}}))}));
  EXPECT_EQ(output_conditions(doc).intents.at(0).profile, "not flate");
  EXPECT_FALSE(output_conditions(doc).has_metadata);
}

TEST(OutputConditions, NewPacketLines) {
  cos::Document doc = flat_document(1);
  OutputConditions conditions;
  conditions.trapped = "True";
  conditions.pdfx_conformance = "PDF/X-1a";
  const std::string untitled = output_conditions_packet(doc, conditions, "PDF/X-1a:2001");
  EXPECT_EQ(untitled.find("dc:title"), std::string::npos);
  EXPECT_NE(untitled.find("   <pdf:Trapped>True</pdf:Trapped>\n   <pdfxid:GTS_PDFXVersion>PDF/X-1a:2001"
                          "</pdfxid:GTS_PDFXVersion>\n   <pdfxid:GTS_PDFXConformance>PDF/X-1a"
                          "</pdfxid:GTS_PDFXConformance>\n  </rdf:Description>"),
            std::string::npos);
  add_info(doc, dict({{"Title", text("A & B")}}));
  EXPECT_NE(output_conditions_packet(doc, conditions, "v").find(
                "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">A &amp; B</rdf:li></rdf:Alt></dc:title>\n"),
            std::string::npos);
}

}  // namespace
}  // namespace quillet::organize
