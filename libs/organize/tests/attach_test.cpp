// Attachments: media types, attaching under unique names and deleting.

#include <gtest/gtest.h>

#include "crypt/security.hpp"
#include "info_fixture.hpp"
#include "organize/attachments.hpp"

namespace quillet::organize {
namespace {

using namespace testing;

std::vector<std::string> names_of(const cos::Document& doc) {
  std::vector<std::string> out;
  for (const NameTreeEntry& entry : embedded_files(doc)) out.push_back(cos::decode_text_string(entry.key));
  return out;
}

TEST(AttachmentMimeType, ByLowerCaseExtension) {
  EXPECT_EQ(attachment_mime_type("REPORT.PDF"), "application/pdf");
  EXPECT_EQ(attachment_mime_type("a.Jpeg"), "image/jpeg");
  EXPECT_EQ(attachment_mime_type("sheet.xlsx"), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  EXPECT_EQ(attachment_mime_type(".bashrc"), std::nullopt);
  EXPECT_EQ(attachment_mime_type("archive.tar.gz"), std::nullopt);
  EXPECT_EQ(attachment_mime_type("noextension"), std::nullopt);
  EXPECT_EQ(attachment_mime_type("trailing."), std::nullopt);
}

TEST(AttachFile, WritesStreamAndSpecification) {
  cos::Document doc = flat_document(1);
  auto name = attach_file(doc, {"/home/u/notes.txt", "0123456789", "", "text/plain"}, "D:20260101000000Z");
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, "notes.txt");
  auto entries = embedded_files(doc);
  ASSERT_EQ(entries.size(), 1u);
  const cos::Dictionary spec = object_dict(doc, entries[0].value.as_reference()->num);
  EXPECT_EQ(spec.get_name("Type"), "Filespec");
  EXPECT_EQ(spec.get("UF")->as_string()->bytes, "notes.txt");
  EXPECT_FALSE(spec.contains("Desc"));  // an empty description is none
  const cos::ObjectId stream_id = *spec.get("EF")->as_dict()->get_reference("F");
  const cos::Stream* stream = doc.get_object(stream_id.num)->as_stream();
  EXPECT_EQ(stream->dict.get_name("Subtype"), "text/plain");
  const cos::Dictionary& params = *stream->dict.get("Params")->as_dict();
  EXPECT_EQ(params.get_integer("Size"), 10);
  EXPECT_EQ(params.get("ModDate")->as_string()->bytes, "D:20260101000000Z");
  EXPECT_EQ(*stream->decode(), "0123456789");
}

TEST(AttachFile, NamesTheAttachmentCryptFilterWhereTheFileHasOne) {
  struct Case {
    const char* stm_f;
    const char* eff;  // empty: absent
    bool crypt;
  };
  const Case cases[] = {{"StdCF", "", false}, {"StdCF", "StdCF", false}, {"Identity", "EmbCF", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "StmF " << c.stm_f << ", EFF " << c.eff);
    cos::Document doc = flat_document(1);
    crypt::EncryptDict dict;
    dict.v = 5;
    dict.r = 6;
    dict.length = 256;
    dict.stm_f = c.stm_f;
    dict.str_f = c.stm_f;
    dict.eff = c.eff;
    dict.crypt_filters = {{"StdCF", crypt::CryptMethod::AesV3}, {"EmbCF", crypt::CryptMethod::AesV3}};
    doc.security = std::make_shared<const crypt::SecurityHandler>(
        crypt::SecurityHandler::build(dict, crypt::SecretBytes(std::string(32, 'k')), false, std::nullopt));
    ASSERT_TRUE(attach_file(doc, {"a.txt", "abc", std::nullopt, std::nullopt}, std::nullopt));
    const cos::Dictionary spec = object_dict(doc, embedded_files(doc)[0].value.as_reference()->num);
    const cos::Stream* stream =
        doc.get_object(spec.get("EF")->as_dict()->get_reference("F")->num)->as_stream();
    if (c.crypt) {
      EXPECT_EQ(*stream->dict.get("Filter"),
                cos::Object(cos::Array{cos::Object::name("Crypt"), cos::Object::name("FlateDecode")}));
      const cos::Array& parms = *stream->dict.get("DecodeParms")->as_array();
      ASSERT_EQ(parms.size(), 2u);
      EXPECT_EQ(parms[0].as_dict()->get_name("Name"), c.eff);
      EXPECT_TRUE(parms[1].is_null());
    } else {
      EXPECT_TRUE(stream->dict.get("Filter")->is_name("FlateDecode"));
      EXPECT_FALSE(stream->dict.contains("DecodeParms"));
    }
    EXPECT_EQ(*stream->decode(), "abc");
  }
}

TEST(AttachFile, UniqueNamesAreCaseSensitive) {
  cos::Document doc = flat_document(1);
  for (const char* file : {"Report.PDF", "dir\\Report.PDF", "report.pdf", "Report.PDF"}) {
    ASSERT_TRUE(attach_file(doc, {file, "x", std::nullopt, std::nullopt}, std::nullopt));
  }
  EXPECT_EQ(names_of(doc), (std::vector<std::string>{"Report.PDF", "Report.PDF (2)", "Report.PDF (3)", "report.pdf"}));
  for (const char* bad : {"", "folder/", "c:\\dir\\"}) {
    auto refused = attach_file(doc, {bad, "x", std::nullopt, std::nullopt}, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "the attachment needs a file name");
  }
}

TEST(DeleteAttachment, RemovesEveryEntryOfTheNameThenTheTree) {
  cos::Document doc = flat_document(1);
  ASSERT_TRUE(attach_file(doc, {"a.txt", "1", std::nullopt, std::nullopt}, std::nullopt));
  ASSERT_TRUE(attach_file(doc, {"b.txt", "2", std::nullopt, std::nullopt}, std::nullopt));
  EXPECT_EQ(delete_attachment(doc, "A.TXT").error().message(), "there is no attachment named A.TXT");
  ASSERT_TRUE(delete_attachment(doc, "a.txt"));
  EXPECT_EQ(names_of(doc), std::vector<std::string>{"b.txt"});
  ASSERT_TRUE(delete_attachment(doc, "b.txt"));
  EXPECT_FALSE(catalog_dict(doc).contains("Names"));
  EXPECT_EQ(delete_attachment(doc, "b.txt").error().message(), "there is no attachment named b.txt");
}

TEST(DeleteAttachment, KeepsOtherTreesOfAnIndirectNames) {
  cos::Document doc = flat_document(1);
  const uint32_t spec = doc.add_dictionary(dict({{"Type", cos::Object::name("Filespec")}}));
  // Two entries with the same name, as files from elsewhere may have.
  const uint32_t tree = doc.add_dictionary(dict(
      {{"Names", cos::Object(cos::Array{cos::Object::string("x"), cos::Object::reference(spec, 0),
                                        cos::Object::string("x"), cos::Object::reference(spec, 0)})}}));
  const uint32_t names = doc.add_dictionary(
      dict({{"EmbeddedFiles", cos::Object::reference(tree, 0)}, {"JavaScript", cos::Object(cos::Dictionary())}}));
  put_in_catalog(doc, "Names", cos::Object::reference(names, 0));
  ASSERT_TRUE(delete_attachment(doc, "x"));
  EXPECT_TRUE(embedded_files(doc).empty());
  const cos::Dictionary kept = object_dict(doc, names);
  EXPECT_FALSE(kept.contains("EmbeddedFiles"));
  EXPECT_TRUE(kept.contains("JavaScript"));
  EXPECT_TRUE(catalog_dict(doc).contains("Names"));
}

}  // namespace
}  // namespace quillet::organize
