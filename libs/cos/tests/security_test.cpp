#include <gtest/gtest.h>

#include <fmt/format.h>

#include "cos/document.hpp"
#include "crypt/security.hpp"
#include "document_fixture.hpp"

namespace quillet::cos {
namespace {

using doc_fixture::PdfFile;
using namespace std::string_literals;

std::string hex(ByteView bytes) {
  std::string out = "<";
  for (unsigned char c : bytes) out += fmt::format("{:02x}", c);
  return out + ">";
}

const Bytes kId = "0123456789abcdef";

crypt::SecurityHandler new_handler(crypt::EncryptionKind kind, const char* user, const char* owner) {
  crypt::NewEncryption request;
  request.seed.fill(7);
  request.user_password = crypt::SecretBytes(user);
  request.owner_password = crypt::SecretBytes(owner);
  request.permissions = -4;
  request.kind = kind;
  return crypt::SecurityHandler::new_for_saving(request, kId).value();
}

std::string encrypt_dict_text(const crypt::EncryptDict& d) {
  std::string out = fmt::format("/Filter /Standard /V {} /R {} /Length {} /P {} /O {} /U {}", d.v, d.r, d.length, d.p,
                                hex(d.o), hex(d.u));
  if (d.r >= 5) out += fmt::format(" /OE {} /UE {} /Perms {}", hex(d.oe), hex(d.ue), hex(d.perms));
  if (!d.crypt_filters.empty()) {
    out += " /CF <<";
    for (const auto& cf : d.crypt_filters) {
      const char* cfm = cf.method == crypt::CryptMethod::AesV3   ? "AESV3"
                        : cf.method == crypt::CryptMethod::AesV2 ? "AESV2"
                                                                 : "V2";
      out += fmt::format(" /{} << /CFM /{} >>", cf.name, cfm);
    }
    out += fmt::format(" >> /StmF /{} /StrF /{}", d.stm_f, d.str_f);
  }
  return out;
}

// Catalog 1, pages 2, a secret string 4, a secret stream 5, the encryption
// dictionary 6 (or direct), encrypted with the handler.
std::string encrypted_file(const crypt::SecurityHandler& h, bool direct = false, const Bytes& id = kId) {
  PdfFile f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  Object secret = decrypt_object(Object::string("secret text"), h, 4, 0, CryptMode::EncryptNew);
  f.object(4, hex(secret.as_string()->bytes));
  Object stream = decrypt_object(Object(Stream(Dictionary(), Bytes("stream secret"))), h, 5, 0, CryptMode::EncryptNew);
  f.stream(5, "", stream.as_stream()->data.bytes());
  std::string encrypt = "<< " + encrypt_dict_text(h.dict) + " >>";
  if (!direct) {
    f.object(6, encrypt);
    encrypt = "6 0 R";
  }
  return f.finish(fmt::format("/Root 1 0 R /Encrypt {} /ID [{} {}]", encrypt, hex(id), hex(id)));
}

OpenCredentials pw(const char* p) { return OpenCredentials::password(Bytes(p)); }

TEST(DocumentSecurity, PasswordsAuthenticateAndObjectsDecrypt) {
  for (auto kind : {crypt::EncryptionKind::Aes256, crypt::EncryptionKind::Aes128, crypt::EncryptionKind::Rc4_128}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const std::string bytes = encrypted_file(new_handler(kind, "user", "owner"));
    EXPECT_EQ(doc_fixture::open(bytes).error(), Error::password_required());
    EXPECT_EQ(doc_fixture::open(bytes, pw("wrong")).error(), Error::wrong_password());
    EXPECT_EQ(doc_fixture::open(bytes, pw("")).error(), Error::wrong_password());  // typed, even if empty

    Document doc = doc_fixture::open(bytes, pw("user")).value();
    ASSERT_TRUE(doc.security);
    EXPECT_TRUE(doc.security->restricted);
    EXPECT_EQ(doc.encrypt_ref, 6u);
    EXPECT_EQ(doc.get_object(4)->as_string()->bytes, "secret text");
    EXPECT_EQ(doc.get_object(5)->as_stream()->data.bytes(), "stream secret");
    EXPECT_EQ(doc.get_object(6)->as_dict()->get("Filter")->as_name(), "Standard");  // never decrypted

    EXPECT_EQ(doc.upgrade_security("nope").error(), Error::wrong_password());
    const auto cache = doc.object_cache;
    ASSERT_TRUE(doc.upgrade_security("owner"));
    EXPECT_FALSE(doc.security->restricted);
    EXPECT_EQ(doc.object_cache, cache);             // the same file key: loaded objects stay
    ASSERT_TRUE(doc.upgrade_security("anything"));  // already full rights

    Document owner = doc_fixture::open(bytes, pw("owner")).value();
    EXPECT_FALSE(owner.security->restricted);
    EXPECT_EQ(owner.get_object(4)->as_string()->bytes, "secret text");
  }
}

TEST(DocumentSecurity, DirectDictionaryAndEmptyUserPassword) {
  const std::string bytes = encrypted_file(new_handler(crypt::EncryptionKind::Rc4_128, "", "owner"), true);
  Document doc = doc_fixture::open(bytes).value();
  EXPECT_FALSE(doc.encrypt_ref);
  EXPECT_EQ(doc.get_object(4)->as_string()->bytes, "secret text");
  Document unencrypted = doc_fixture::open(doc_fixture::simple_file().finish("/Root 1 0 R")).value();
  EXPECT_TRUE(unencrypted.upgrade_security("x"));
}

TEST(DocumentSecurity, RevisionThreeWithoutLengthFallsBackTo128Bits) {
  // Written with a 128-bit key but without /Length, which reads as 40 bits.
  const auto h = new_handler(crypt::EncryptionKind::Rc4_128, "user", "owner");
  std::string bytes = encrypted_file(h);
  const std::string length = fmt::format(" /Length {}", h.dict.length);
  bytes.replace(bytes.find(length), length.size(), std::string(length.size(), ' '));
  const std::string note =
      "the encryption dictionary has no /Length and a 40-bit key does not fit; using a 128-bit key";

  EXPECT_EQ(doc_fixture::open(bytes).error(), Error::password_required());
  EXPECT_EQ(doc_fixture::open(bytes, pw("wrong")).error(), Error::wrong_password());
  for (const char* password : {"user", "owner"}) {
    Document doc = doc_fixture::open(bytes, pw(password)).value();
    EXPECT_EQ(doc.security->dict.length, 128);
    EXPECT_EQ(doc.get_object(4)->as_string()->bytes, "secret text");
    EXPECT_EQ(*doc.repairs, std::vector<std::string>{note});
    Document again = Document::reopen_with_security(doc, doc_fixture::share(bytes)).value();
    EXPECT_EQ(again.security, doc.security);
    EXPECT_EQ(*again.repairs, std::vector<std::string>{note});
  }
}

TEST(DocumentSecurity, MissingEncryptionDictionaryReadsUnencrypted) {
  Document doc = doc_fixture::open(doc_fixture::simple_file().finish("/Root 1 0 R /Encrypt 9 0 R")).value();
  EXPECT_FALSE(doc.security);
  EXPECT_FALSE(doc.trailer.contains("Encrypt"));
  EXPECT_EQ(doc.repairs->back(),
            "the trailer names an /Encrypt dictionary that does not exist; reading the file as unencrypted");
}

TEST(DocumentSecurity, UnsupportedHandlersAreReported) {
  auto doc = doc_fixture::open(
      doc_fixture::simple_file().finish("/Root 1 0 R /Encrypt << /Filter /Other /V 1 /R 2 >>"));
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().message(), "unsupported security: unsupported security handler: /Filter /Other");
}

TEST(DocumentSecurity, ReopeningSharesTheHandlerOnlyForTheSameFile) {
  const auto h = new_handler(crypt::EncryptionKind::Aes256, "user", "owner");
  const std::string bytes = encrypted_file(h);
  Document doc = doc_fixture::open(bytes, pw("user")).value();
  Document again = Document::reopen_with_security(doc, doc_fixture::share(bytes)).value();
  EXPECT_EQ(again.security, doc.security);
  EXPECT_EQ(again.get_object(4)->as_string()->bytes, "secret text");
  const std::string other_id = encrypted_file(h, false, "fedcba9876543210");
  EXPECT_EQ(Document::reopen_with_security(doc, doc_fixture::share(other_id)).error(), Error::password_required());
  Document plain = doc_fixture::open(doc_fixture::simple_file().finish("/Root 1 0 R")).value();
  EXPECT_EQ(Document::reopen_with_security(plain, doc_fixture::share(bytes)).error(), Error::password_required());
}

TEST(DocumentSecurity, EncryptionDictionaryValuesAndDefaults) {
  Document doc;
  auto read = [&](std::string text) {
    doc_fixture::PdfFile f;
    Parser p(text);
    return doc.read_encrypt_dict(*p.parse_object(0)->as_dict());
  };
  auto d = read("<< /V 2 /R 3 >>");
  EXPECT_EQ(d.length, 40);
  EXPECT_EQ(d.stm_f, "Identity");
  EXPECT_EQ(d.str_f, "Identity");
  EXPECT_EQ(d.p, -1);
  EXPECT_TRUE(d.encrypt_metadata);
  EXPECT_TRUE(d.filter.empty());
  EXPECT_EQ(read("<< /V 2 /Length 128 /P 4294967292 >>").length, 128);
  EXPECT_EQ(read("<< /V 2 /Length 128 /P 4294967292 >>").p, -4);
  EXPECT_EQ(read("<< /V 4 /CF << /StdCF << /Length 16 >> >> >>").length, 128);
  EXPECT_EQ(read("<< /V 4 /CF << /StdCF << /Length 128 >> >> >>").length, 128);
  EXPECT_EQ(read("<< /V 4 /CF << /StdCF << /Length 5 >> >> >>").length, 40);
  EXPECT_EQ(read("<< /V 4 >>").length, 128);
  EXPECT_EQ(read("<< /V 5 /Length 40 >>").length, 256);
  EXPECT_FALSE(read("<< /EncryptMetadata false >>").encrypt_metadata);
  auto cf = read("<< /V 4 /CF << /StdCF << /CFM /AESV2 >> /Foo << /CFM /None >> /Bad 5 >> >>").crypt_filters;
  ASSERT_EQ(cf.size(), 2u);
  EXPECT_EQ(cf[0], (crypt::CryptFilter{"StdCF", crypt::CryptMethod::AesV2}));
  EXPECT_EQ(cf[1], (crypt::CryptFilter{"Foo", crypt::CryptMethod::None}));
}

crypt::SecurityHandler aes_handler(bool encrypt_metadata) {
  crypt::EncryptDict d;
  d.v = 4;
  d.r = 4;
  d.length = 128;
  d.stm_f = d.str_f = "StdCF";
  d.crypt_filters = {{"StdCF", crypt::CryptMethod::AesV2}};
  d.encrypt_metadata = encrypt_metadata;
  return crypt::SecurityHandler::build(d, crypt::SecretBytes("0123456789abcdef"), false, std::nullopt);
}

Object parse(std::string text) {
  Parser p(text);
  return p.parse_object(0).value();
}

TEST(DocumentSecurity, WhatObjectEncryptionLeavesInTheClear) {
  const auto h = aes_handler(true);
  auto encrypted = [&](const Object& o, CryptMode mode = CryptMode::EncryptOpened) {
    return decrypt_object(o, h, 12, 0, mode);
  };
  // Signature dictionaries keep /Contents; widgets do not.
  Object sig = encrypted(parse("<< /Type /Sig /Contents <00ff> /ByteRange [0 1 2 3] /Name (n) >>"));
  EXPECT_EQ(sig.as_dict()->get("Contents")->as_string()->bytes, "\x00\xff"s);
  EXPECT_NE(sig.as_dict()->get("Name")->as_string()->bytes, "n");
  Object untyped = encrypted(parse("<< /Contents (c) /ByteRange [0 1 2 3] >>"));
  EXPECT_EQ(untyped.as_dict()->get("Contents")->as_string()->bytes, "c");
  Object widget = encrypted(parse("<< /Subtype /Widget /Contents (c) /ByteRange [0 1 2 3] >>"));
  EXPECT_NE(widget.as_dict()->get("Contents")->as_string()->bytes, "c");

  // Strings keep their form when read and become hexadecimal when written.
  Object literal = parse("(abc)");
  Object written = encrypted(literal);
  EXPECT_TRUE(written.as_string()->hex);
  Object read_back = decrypt_object(written, h, 12, 0, CryptMode::Decrypt);
  EXPECT_EQ(read_back.as_string()->bytes, "abc");
  EXPECT_TRUE(read_back.as_string()->hex);
  EXPECT_FALSE(decrypt_object(literal, h, 12, 0, CryptMode::Decrypt).as_string()->hex);

  // Cross-reference streams pass when reading; metadata only without /EncryptMetadata.
  Object xref(Stream(Dictionary({{"Type", Object::name("XRef")}}), Bytes("rows")));
  EXPECT_EQ(decrypt_object(xref, h, 12, 0, CryptMode::Decrypt).as_stream()->data.bytes(), "rows");
  EXPECT_NE(encrypted(xref).as_stream()->data.bytes(), "rows");
  Object metadata(Stream(Dictionary({{"Type", Object::name("Metadata")}}), Bytes("<xmp/>")));
  EXPECT_NE(encrypted(metadata).as_stream()->data.bytes(), "<xmp/>");
  EXPECT_EQ(decrypt_object(metadata, aes_handler(false), 12, 0, CryptMode::EncryptOpened).as_stream()->data.bytes(),
            "<xmp/>");

  // An Identity crypt filter keeps the data, except for new encryption that
  // does not know the filter: it is dropped and the stream encrypted.
  Object identity = parse("<< /Filter [/Crypt /FlateDecode] /DecodeParms [<< /Name /Identity >> null] >>");
  Object with_crypt(Stream(*identity.as_dict(), Bytes("payload")));
  EXPECT_EQ(decrypt_object(with_crypt, h, 12, 0, CryptMode::Decrypt).as_stream()->data.bytes(), "payload");
  EXPECT_EQ(encrypted(with_crypt).as_stream()->data.bytes(), "payload");
  Object fresh = encrypted(with_crypt, CryptMode::EncryptNew);
  const Dictionary& fd = fresh.as_stream()->dict;
  EXPECT_EQ(*fd.get("Filter"), parse("[/FlateDecode]"));
  EXPECT_EQ(*fd.get("DecodeParms"), parse("[null]"));
  EXPECT_EQ(decrypt_object(fresh, h, 12, 0, CryptMode::Decrypt).as_stream()->data.bytes(), "payload");
}

TEST(DocumentSecurity, PasswordBuffersAreWipedWhenTaken) {
  Bytes typed(40, 's');  // long enough to live on the heap
  const char* storage = typed.data();
  OpenCredentials c = OpenCredentials::password(std::move(typed));
  EXPECT_EQ(std::string_view(storage, 40).find('s'), std::string_view::npos);
  const auto& held = std::get<OpenCredentials::Password>(c.value).password;
  ASSERT_TRUE(held);
  EXPECT_EQ(held->view(), Bytes(40, 's'));
}

}  // namespace
}  // namespace quillet::cos
