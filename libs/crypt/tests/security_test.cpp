// Authentication against the encryption dictionaries of real files of the
// corpus. The values were read once from each file with qpdf
// (--show-object, --show-encryption-key) and are kept here, so the tests
// need neither the files nor qpdf when they run; the expected file keys are
// the ones qpdf reports.

#include <gtest/gtest.h>

#include <stdexcept>
#include <tuple>

#include "crypt/security.hpp"
#include "test_util.hpp"

using namespace quillet::crypt;
using quillet::crypt::test::error_of;
using quillet::crypt::test::hex;
using quillet::crypt::test::unhex;

namespace {

struct CorpusFile {
  const char* file;
  const char* user;   // empty: the empty password (or unknown for print_protection)
  const char* owner;  // empty: not known
  int64_t v, r, length;
  int32_t p;
  bool encrypt_metadata;
  const char* stm_f;
  const char* str_f;
  const char* eff;
  const char* method;  // of the StdCF crypt filter; empty when there is no /CF
  const char* o;
  const char* u;
  const char* oe;
  const char* ue;
  const char* perms;
  const char* id;
  const char* key;
  bool user_is_owner;  // the user password also passes the owner test
};

const CorpusFile kFiles[] = {
    {"pdfjs/bug1782186.pdf",
     "Hello",
     "Hello",
     4,
     4,
     128,
     -1852,
     false,
     "StdCF",
     "Identity",
     "",
     "AesV2",
     "0003194bd751c004a5b7177df9716e3e29b9004cabe71da0ae6f0bd2b203fafe",
     "29421ce3fc0039a57eeb573978a7c77700000000000000000000000000000000",
     "",
     "",
     "",
     "dd801827e7d886476b1220d8349d6f00",
     "45b90efe719b22e11be145ecc5bf4039",
     true},
    {"pdfjs/issue21579.pdf",
     "p\xc3"
     "\xa4"
     "ssw\xc3"
     "\xb6"
     "rt",
     "",
     5,
     5,
     256,
     -1084,
     true,
     "StdCF",
     "StdCF",
     "",
     "AesV3",
     "11a87c9828ff85b48313afc624b0058f2dd5deab7f8f22b7195d7c70d54dc902e69b607db9189e5e3ccf2727c92ad78d",
     "1a535ba22f2dd1cf9f37cf7540fb3a2d0f82d9ea49db2f1e1cfd5118952d3dcc34c814ad2cc29313002d79de31df86a0",
     "8258b70fd814a1d61fbb226f93e39f1f2dbf60b91a30449a1dfa5db1e7b91db7",
     "ee4139e2e22728c58b69a73cb2aea4f0a8f759f895c5d1295751820432a238b6",
     "cb21fa8dceedecea128e0f81d834b379",
     "ebe10ec29fe4d91144c3c193b4289fe6",
     "9e80a6b7dc50f3dc47e708131979a118fdac24f5d03041bd9722dc0a093b469d",
     false},
    {"pdfjs/issue6010_2.pdf",
     "\xc3"
     "\xa6"
     "\xc3"
     "\xb8"
     "\xc3"
     "\xa5"
     "",
     "owner",
     5,
     6,
     256,
     -4,
     true,
     "StdCF",
     "StdCF",
     "",
     "AesV3",
     "0beb93b71b047f585819420c96a2f4de7020f14726a7c2a77130d23cbc9fe3be195078816115b855b7fd91a481c0bd59",
     "57506bfe44a3b95fc3918c4c5e97b7c344130c2e43dd73b772ccc3f6465c4e55bfb14cb80ba8b5348b46c917a6d039dc",
     "6837e9a5b7f3e2b481436e98e7f378a4b788a6bee5d027372b8e816e35338045",
     "9e57805b895ad1aa3d51a911a5a8c730798523dc23f4d4adfd26dab9a3d95076",
     "0b47025eb46fafa2dcf6468947511f4f",
     "4986242245363f541ed31b996edf8f08",
     "f89ae72b29e6a04ab9032ba23a37fb004332907068dd9e3db1b3568d322b595d",
     false},
    {"pdfjs/issue7665.pdf",
     "",
     "owner",
     5,
     6,
     256,
     -4,
     true,
     "StdCF",
     "StdCF",
     "",
     "AesV3",
     "7c8ad13d414c5c514262eb69854d04123e234138b1d69ca982bc390340d78a58a58016c6254bc424cc90bceb68dad720",
     "296f1137b91a712d64e33c968c1be47507d77cda6606c705a69bce727153d568b19d25c5ad133cd3087955a601f825e9",
     "59b41b79b78b2cdb9bd74a8de0e6919a9ac29459a068b5a7af6cf2b219ae652c",
     "2c97cc5a7fa7958007a1041ac71c1133ab04314f7c0b06f0ee06be1de4ede1ee",
     "f060435a8ac6126c167dcde4e7b1640d",
     "fcdd3f0fb7b19085b61fd8b0dc096975",
     "c9c8ddee969809dd91ef74f17be6ecbc8170137dc7575953e9de14bfed65c3af",
     false},
    {"pdfjs/print_protection.pdf",
     "",
     "1234",
     5,
     6,
     256,
     -3392,
     true,
     "StdCF",
     "StdCF",
     "",
     "AesV3",
     "c72d865ffd3122c72bac8cf8b255c48b2206228aeb28fbbc4cf34ceff9976fcde582d2f6cf6272541382afb476d271a700000000000000000"
     "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000",
     "aeeaf9b940878c288622255a2bca95c12ef8ce357e1b4d482730c25a6f9b1ff10d04a08d44c43c02d5a14909866363d800000000000000000"
     "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000",
     "04b59dc7702fc3d8f4fdb097b83f18a7465e59d3c5ba67ce5ee7808e0d9a58ef",
     "acc266435ce2bec3acc12f2cd89e6a1f8d880b465bc5d67e40cf8d807610e533",
     "74c62ebd5c2ff01b947dfc0846e17971",
     "13009e60b3a4e041aed9e1518c7f32da",
     "fe15135829e5f5888fe1f2dec2fa0c8a497a453235ad490da44d9609ac23b0c4",
     false},
    {"pdfjs/saslprep-r6.pdf",
     "SaSLprep",
     "",
     5,
     6,
     256,
     -4,
     true,
     "StdCF",
     "StdCF",
     "",
     "AesV3",
     "2114dff5892a5f97b6b7ebf850027d59fd9582cabd1ca6545e8b7101fc9dd200847af489e83e58df71cfcef246a6b295",
     "981e8012145993440b792f07715ecc7bd1cd672c5b32ddb7c07dc7d51f355123bdca31fd6d7bb7d160297691d233e1b4",
     "41f1bf91aa8bf033d86dcf0b1419d6bf8b2a4ffa6c6eaa6285f253427ccffb58",
     "772076efadec02adc61b06de50debe38dda5dbc7378e03354c1dfddd1383ac9b",
     "0efe0222fb3566a638740c6111174a66",
     "20ecf0586687a9f2d48b7fa8bcafe19e",
     "9d83bf844207c93d155c9cd47cd325b01c54808538d8fde42d073af49f634b81",
     false},
    {"qpdf/20-pages.pdf",
     "user",
     "owner",
     2,
     3,
     128,
     -4,
     true,
     "",
     "",
     "",
     "",
     "0ba3835f88f90388e74e54584125ce142be0de24c6b0d37746e075b891756671",
     "5c8df9f98e7a250ede08fcd238dfdfe70122456a91bae5134273a6db134c87c4",
     "",
     "",
     "",
     "e032a88c7a987db6ca3abee555506ccc",
     "100521537177216426941b24d57b9ba9",
     false},
    {"qpdf/enc-R2,V1,U=view,O=master.pdf",
     "view",
     "master",
     1,
     2,
     40,
     -64,
     true,
     "",
     "",
     "",
     "",
     "5707f7978844c2d6230b737e3295a2e9c945fcc46569f8339661c0a4264ceaa0",
     "a8fc291a1fb00f10fd255b84e39e5b0cc840d80973c478570af871f5a552bcfa",
     "",
     "",
     "",
     "66d36a30a97e0f16f39955c6221e0c2a",
     "14dc26c47f",
     false},
    {"qpdf/enc-XI-R6,V5,U=view,O=master.pdf",
     "view",
     "master",
     5,
     6,
     256,
     -3076,
     true,
     "StdCF",
     "StdCF",
     "",
     "AesV3",
     "3dec4da2ebc9ce7f36a48ebb50c59692097cc73e60c02dd697ede933130337eb5d1eabe88863dd415f73175c9aa777be00000000000000000"
     "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000",
     "2fa09f7750947a91aa85899f3197fd0d88ff8ad743c962030fa4ae61662bcf632bd3a8dad2ea7bd18e696b705ee7bf5f00000000000000000"
     "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000",
     "dbe23f220ee17fc7079a80fc8df67c450bb5f69d488ca607315e7102a3235aec",
     "03506811fe2544e3bbc945feaa9bba18fb4a96961e1056b20397cc3b6891d6cd",
     "711a56949c0f9f11307e8405063bcfed",
     "7f25422ce0bde941bb4347fd74e2b041",
     "99b8c28eaeebac3fb51195ea44e41c7b9705cc982344ada5851daf808eb7d42f",
     false},
    {"qpdf/enc-XI-long-password.pdf",
     "qwertyuiopasdfghjklzxcvbnmqwertyuiopasdfghjklzxcvbnmqwertyuiopasdfghjklzxcvbnmqwertyuiopasdfghjklzxcvbnmqwertyuio"
     "pasdfghjklzxcvbnm",
     "qwertyuiopasdfghjklzxcvbnmqwertyuiopasdfghjklzxcvbnmqwertyuiopasdfghjklzxcvbnmqwertyuiopasdfghjklzxcvbnmqwertyuio"
     "pasdfghjklzxcvbnm",
     5,
     6,
     256,
     -1028,
     true,
     "StdCF",
     "StdCF",
     "",
     "AesV3",
     "eb4771ec9d0cef4a05fb7eb878cc1de4ec740bdfd302639a9b7e4843e658647eeaee92b489e3cc6bf779a268fbcda54100000000000000000"
     "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000",
     "e6d362adf732e90d79a43722540bd9c27a3d9b75faa91ce0971aa0d172bfee724b122d6ae550e9db3858029ba1b202b200000000000000000"
     "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000",
     "278390170e6c965b18c402a472ac9335b24fd9ccc7d0849023b8e4e38bc92072",
     "195ea8a5468519a2e49df91fd7b72a61f16f838ce51b4e3b1c04076f9197169d",
     "ebedb4c88592093cfa09caefcf56fad2",
     "7f25422ce0bde941bb4347fd74e2b041",
     "cb92f038d03ac4376c3863aeb0f217d70569014cacc41644f1c3b8b9358d508a",
     true},
    {"qpdf/enc-long-password.pdf",
     "asdf asdf asdf asdf asdf asdf qw",
     "asdf asdf asdf asdf asdf asdf qwer",
     2,
     3,
     128,
     -3096,
     true,
     "",
     "",
     "",
     "",
     "4804007273e85c3dc9225012e6842e477381a8cad0b8ab211240aaa19980c309",
     "7876c03b7347620b2f002446520ffbdd00000000000000000000000000000000",
     "",
     "",
     "",
     "66d36a30a97e0f16f39955c6221e0c2a",
     "10695a01952068cb88637fb2ec0b4d06",
     true},
    {"qpdf/encrypted-40-bit-R3.pdf",
     "623",
     "",
     1,
     3,
     40,
     -12,
     true,
     "",
     "",
     "",
     "",
     "d803dba08ac8e191d78988a674bd14b81801c4a2ac82de11525b69ac42f04589",
     "16a5f5d4a63a2cd3265524fa2248466028bf4e5e4e758a4164004e56fffa0108",
     "",
     "",
     "",
     "dd22115171e32b2c977f0d40d45c9972",
     "e390e220da",
     false},
    {"qpdf/encrypted-positive-P.pdf",
     "",
     "o",
     5,
     6,
     256,
     -4,
     true,
     "StdCF",
     "StdCF",
     "",
     "AesV3",
     "1b7cc50a8bd7d4220be2b990df3a3f82bf54a9596ea0d3f0fe308a62a496d7f2853cb41fd7e8f2adfee08f045f4579b0",
     "16d19f98d4d5144f6e68ec10294e3789d8eab6a8eb6de68231d749c198904a004b8a16d4ceb3553204d16feae9d1b819",
     "968299e6df135ce14da318e851103f18c263082e6ae1380fcbf26e910cef551b",
     "80044f0bc684a6675f129a0cb8a6ed6efa33d890a6195963a75e8b3876ded541",
     "afb6ec9c6b9c3e8c2fbdcb9c4f391a1d",
     "7aed6705f40de848cd4f3ea12c672f33",
     "b9a1477647bd774714952fbd4fef3ef37276de0fa4c831db069b95bae25f2d00",
     false},
    {"qpdf/metadata-crypt-filter.pdf",
     "",
     "owner",
     4,
     4,
     128,
     -4,
     false,
     "StdCF",
     "StdCF",
     "",
     "Rc4",
     "566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5",
     "3a40816f776fccd39a9c505a9d4110e60122456a91bae5134273a6db134c87c4",
     "",
     "",
     "",
     "66d36a30a97e0f16f39955c6221e0c2a",
     "99aee8a303653799507b73109bc9fbb6",
     false},
    {"qpdf/nontrivial-crypt-filter.pdf",
     "asdfqwer",
     "asdfqwer",
     5,
     6,
     256,
     -1028,
     false,
     "Identity",
     "Identity",
     "StdCF",
     "AesV3",
     "5be967df293a0bf7a929b5e611f11d86e49f73029f3ce8b20874df4caa507d729486fd51e343500912fddcc23d6cd4ac00000000000000000"
     "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000",
     "4786c9bc90c82096cb1d781cb7e2384deecc5498a647208650d5b98b652e5c9358d4546e9eb664f6aa8bdb959608526400000000000000000"
     "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000",
     "da1fb0d66c769e783e52228b376e129fbd7b5f8c29178c726d602d915cd5fd83",
     "d82fa4b127afef00a9f33abbc7049e3402eea87e8ffc155f637394d9237890d0",
     "f694fcff083f8bbe7d8e88822c7640d2",
     "7f25422ce0bde941bb4347fd74e2b041",
     "4517f960cc483afc0dae547aaabbbd53e96c9c6f7e29b258216387357a719b81",
     true},
    {"qpdf/short-O-U.pdf",
     "19723102477",
     "19723102477",
     4,
     4,
     128,
     -4,
     true,
     "StdCF",
     "StdCF",
     "",
     "AesV2",
     "e9aa816e7e5861b853c9259303e9cbd1135453cc10e93f73a5c740de28649a75",
     "82f858c956fc27a1d051b09b9fb19b72",
     "",
     "",
     "",
     "35653732633166343063386438346132",
     "c2d332ac7c641021d32d21771469c237",
     true},
    {"sample-files/005-libreoffice-writer-password/libreoffice-writer-password.pdf",
     "openpassword",
     "permissionpassword",
     2,
     3,
     128,
     -1028,
     true,
     "",
     "",
     "",
     "",
     "27ee85c8447a38715eae7d6003dc487619ca05a05b68b65eccaa26394df7169c",
     "8fc5f6b7b6105307bb68b58098b6884800000000000000000000000000000000",
     "",
     "",
     "",
     "401d00642aa19414cca931828bf769b3",
     "a00b076fe09db742602e800e57f0efac",
     false},
    {"qpdf/V4-aes.pdf",
     "",
     "",
     4,
     4,
     128,
     -4,
     true,
     "StdCF",
     "StdCF",
     "",
     "AesV2",
     "36451bd39d753b7c1d10922c28e6665aa4f3353fb0348b536893e3b1db5c579b",
     "32c27288b9ec6a4fab94e6188828595c0122456a91bae5134273a6db134c87c4",
     "",
     "",
     "",
     "66d36a30a97e0f16f39955c6221e0c2a",
     "474258b004f2ce0017adeb6e79574357",
     true},
    {"qpdf/enc-R2,V1.pdf",
     "",
     "",
     1,
     2,
     40,
     -64,
     true,
     "",
     "",
     "",
     "",
     "2055c756c72e1ad702608e8196acad447ad32d17cff583235f6dd15fed7dab67",
     "9e8e293e504292c520ee9f6a2a0e4857abef00b324b1041ac79a33f2cbde52a2",
     "",
     "",
     "",
     "66d36a30a97e0f16f39955c6221e0c2a",
     "8d4aa87ff7",
     true},
};

CryptMethod method_named(std::string_view m) {
  if (m == "Rc4") return CryptMethod::Rc4;
  if (m == "AesV2") return CryptMethod::AesV2;
  if (m == "AesV3") return CryptMethod::AesV3;
  return CryptMethod::None;
}

EncryptDict dict_of(const CorpusFile& f) {
  EncryptDict d;
  d.filter = "Standard";
  d.o = unhex(f.o);
  d.u = unhex(f.u);
  d.oe = unhex(f.oe);
  d.ue = unhex(f.ue);
  d.perms = unhex(f.perms);
  if (*f.method) d.crypt_filters.push_back({"StdCF", method_named(f.method)});
  d.stm_f = *f.stm_f ? f.stm_f : "Identity";
  d.str_f = *f.str_f ? f.str_f : "Identity";
  d.eff = f.eff;
  d.v = f.v;
  d.r = f.r;
  d.length = f.length;
  d.p = f.p;
  d.encrypt_metadata = f.encrypt_metadata;
  return d;
}

const CorpusFile& corpus(std::string_view name) {
  for (const CorpusFile& f : kFiles) {
    if (name == f.file) return f;
  }
  throw std::runtime_error("no fixture " + std::string(name));
}

Result<SecurityHandler> open_file(const CorpusFile& f, std::optional<std::string_view> password) {
  return SecurityHandler::open(dict_of(f), unhex(f.id), password);
}

bool user_password_known(const CorpusFile& f) { return std::string_view(f.file) != "pdfjs/print_protection.pdf"; }

}  // namespace

TEST(SecurityCorpusFiles, UserPasswordGivesQpdfsKey) {
  for (const CorpusFile& f : kFiles) {
    if (!user_password_known(f)) continue;
    SCOPED_TRACE(f.file);
    // An empty user password is also what no password at all means.
    for (auto password :
         {std::optional<std::string_view>(f.user), *f.user ? std::optional<std::string_view>(f.user) : std::nullopt}) {
      auto h = open_file(f, password);
      ASSERT_TRUE(h) << h.error().message();
      EXPECT_EQ(hex(h->file_key), f.key);
      EXPECT_EQ(h->restricted, !f.user_is_owner);
      EXPECT_EQ(h->permissions(), std::make_pair(f.p, f.user_is_owner));
    }
  }
}

TEST(SecurityCorpusFiles, OwnerPasswordGivesFullRightsAndTheUserPassword) {
  for (const CorpusFile& f : kFiles) {
    if (!*f.owner) continue;
    SCOPED_TRACE(f.file);
    auto h = open_file(f, f.owner);
    ASSERT_TRUE(h) << h.error().message();
    EXPECT_EQ(hex(h->file_key), f.key);
    EXPECT_FALSE(h->restricted);
    EXPECT_EQ(h->permissions(), std::make_pair(f.p, true));
    if (f.r <= 4 && user_password_known(f)) {
      ASSERT_TRUE(h->user_password);
      EXPECT_EQ(h->user_password->view(), f.user);
    } else {
      EXPECT_FALSE(h->user_password);
    }
  }
}

TEST(SecurityCorpusFiles, EmptyOwnerAndUserPasswordsOpenWithFullRights) {
  for (const char* name : {"qpdf/enc-R2,V1.pdf", "qpdf/V4-aes.pdf"}) {
    auto h = open_file(corpus(name), std::nullopt);
    ASSERT_TRUE(h) << name;
    EXPECT_FALSE(h->restricted);
    ASSERT_TRUE(h->user_password);  // empty, not absent
    EXPECT_TRUE(h->user_password->empty());
  }
}

TEST(SecurityCorpusFiles, WrongPasswordIsRefused) {
  for (const CorpusFile& f : kFiles) {
    SCOPED_TRACE(f.file);
    auto h = open_file(f, "not the password");
    ASSERT_FALSE(h);
    EXPECT_EQ(error_of(h), Error::wrong_password());
    if (*f.user && user_password_known(f)) {
      EXPECT_EQ(error_of(open_file(f, std::nullopt)), Error::wrong_password());
    }
  }
}

TEST(SecurityCorpusFiles, HandlerMethodsFollowTheCryptFilters) {
  auto h = open_file(corpus("qpdf/nontrivial-crypt-filter.pdf"), "asdfqwer");
  ASSERT_TRUE(h);
  // Only embedded files are encrypted.
  EXPECT_EQ(h->string_method, CryptMethod::None);
  EXPECT_EQ(h->stream_method, CryptMethod::None);
  EXPECT_EQ(h->file_method, CryptMethod::AesV3);

  auto v4 = open_file(corpus("pdfjs/bug1782186.pdf"), "Hello");
  ASSERT_TRUE(v4);
  EXPECT_EQ(v4->string_method, CryptMethod::None);  // /StrF /Identity
  EXPECT_EQ(v4->stream_method, CryptMethod::AesV2);
  EXPECT_EQ(v4->file_method, CryptMethod::AesV2);  // no /EFF: as streams

  auto rc4 = open_file(corpus("qpdf/20-pages.pdf"), "user");
  ASSERT_TRUE(rc4);
  EXPECT_TRUE(rc4->crypt_filters.empty());
  EXPECT_EQ(rc4->stream_method, CryptMethod::None);  // the document uses RC4 below /V 4
}

TEST(SecurityPasswords, SaslprepIsAppliedBeforeRevision6Hashing) {
  const CorpusFile& f = corpus("pdfjs/saslprep-r6.pdf");
  // U+00AA maps to "a", the soft hyphen U+00AD to nothing.
  auto h = open_file(f, "S\xC2\xAASL\xC2\xADprep");
  ASSERT_TRUE(h) << h.error().message();
  EXPECT_EQ(hex(h->file_key), f.key);
  EXPECT_FALSE(open_file(f, "S\xC2\xAASLprep-"));
}

TEST(SecurityPasswords, Revision6UsesTheFirst127Bytes) {
  const CorpusFile& f = corpus("qpdf/enc-XI-long-password.pdf");
  const std::string full = f.user;
  ASSERT_GT(full.size(), 127u);
  EXPECT_TRUE(open_file(f, full.substr(0, 127)));
  EXPECT_TRUE(open_file(f, full + "ignored"));
  EXPECT_FALSE(open_file(f, full.substr(0, 126)));
}

TEST(SecurityPasswords, Revision3UsesTheFirst32Bytes) {
  const CorpusFile& f = corpus("qpdf/enc-long-password.pdf");
  // The owner password's first 32 characters are the user password, so both
  // pass the owner test; so does anything that begins with them.
  const std::string user = f.user;
  ASSERT_EQ(user.size(), 32u);
  for (const std::string& pw : {user, user + "er", user + "12345678"}) {
    auto h = open_file(f, pw);
    ASSERT_TRUE(h) << pw;
    EXPECT_FALSE(h->restricted);
    ASSERT_TRUE(h->user_password);
    EXPECT_EQ(h->user_password->view(), user);  // 32 bytes: nothing to strip
  }
  EXPECT_FALSE(open_file(f, user.substr(0, 31)));
}

TEST(SecurityPasswords, CharactersOutsidePdfDocEncodingAreTriedBothWays) {
  const std::string id = "0123456789abcdef";
  auto made_with = [&](std::string_view password_bytes) {
    EncryptDict d;
    d.v = 2;
    d.r = 3;
    d.length = 128;
    d.p = -4;
    d.o = std::string(32, 'o');
    d.u = compute_u(rc4_file_key(d, id, password_bytes), 3, id);
    return d;
  };
  const std::string typed =
      "a\xE4\xB8\xAD"
      "b";  // "a", U+4E2D, "b"
  // A writer that dropped the character...
  EXPECT_TRUE(SecurityHandler::open(made_with("ab"), id, typed));
  // ...and one that kept the UTF-8 bytes.
  auto raw = SecurityHandler::open(made_with(typed), id, typed);
  ASSERT_TRUE(raw);
  EXPECT_TRUE(raw->restricted);
  EXPECT_FALSE(SecurityHandler::open(made_with(typed), id, "ab"));
  // Without such a character only the PDFDocEncoding form is tried: "\xE9"
  // is é in PDFDocEncoding, and its UTF-8 bytes are never used.
  EXPECT_FALSE(SecurityHandler::open(made_with("\xC3\xA9"), id, "\xC3\xA9"));
  EXPECT_TRUE(SecurityHandler::open(made_with("\xE9"), id, "\xC3\xA9"));
}

TEST(SecurityRevision4, MetadataFlagFalseStillOpensWhenUWasComputedWithIt) {
  const CorpusFile& f = corpus("qpdf/V4-aes.pdf");
  EncryptDict d = dict_of(f);
  ASSERT_TRUE(d.encrypt_metadata);
  d.encrypt_metadata = false;
  auto h = SecurityHandler::open(d, unhex(f.id), std::nullopt);
  ASSERT_TRUE(h) << h.error().message();
  EXPECT_EQ(hex(h->file_key), f.key);
  EXPECT_FALSE(h->dict.encrypt_metadata);
}

TEST(SecurityRevision2To4, KeyLengthFollowsLength) {
  const std::string id = "id";
  for (auto [r, length, bytes] :
       {std::tuple{2, 128, 5}, {3, 40, 5}, {3, 44, 5}, {3, 48, 6}, {3, 0, 5}, {3, -8, 5}, {3, 128, 16}, {4, 256, 16}}) {
    EncryptDict d;
    d.r = r;
    d.length = length;
    d.o = std::string(32, 'o');
    EXPECT_EQ(rc4_file_key(d, id, "pw").size(), size_t(bytes)) << r << " " << length;
    EXPECT_EQ(owner_rc4_key("pw", r, length).size(), size_t(bytes)) << r << " " << length;
  }
}

TEST(SecurityUpgrade, OnlyTheOwnerPasswordUpgrades) {
  const CorpusFile& f = corpus("qpdf/20-pages.pdf");
  const std::string id = unhex(f.id);
  auto user = open_file(f, "user");
  ASSERT_TRUE(user);
  ASSERT_TRUE(user->restricted);

  auto full = user->upgrade(id, "owner");
  ASSERT_TRUE(full);
  EXPECT_FALSE(full->restricted);
  EXPECT_EQ(full->file_key, user->file_key);
  EXPECT_TRUE(user->restricted);  // unchanged

  EXPECT_EQ(error_of(user->upgrade(id, "user")), Error::wrong_password());
  EXPECT_EQ(error_of(user->upgrade(id, "other")), Error::wrong_password());
  // An owner password that derives another key (here: another /ID) is refused.
  EXPECT_EQ(error_of(user->upgrade("another id", "owner")), Error::wrong_password());

  const CorpusFile& r6 = corpus("qpdf/enc-XI-R6,V5,U=view,O=master.pdf");
  auto view = open_file(r6, "view");
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->upgrade(unhex(r6.id), "master"));
  EXPECT_EQ(error_of(view->upgrade(unhex(r6.id), "view")), Error::wrong_password());
}

TEST(SecurityErrors, UnsupportedAndMalformedDictionaries) {
  const CorpusFile& r6 = corpus("qpdf/enc-XI-R6,V5,U=view,O=master.pdf");
  auto open_with = [&](auto change, std::optional<std::string_view> pw = "master") {
    EncryptDict d = dict_of(r6);
    change(d);
    return SecurityHandler::open(d, unhex(r6.id), pw);
  };
  auto filter = open_with([](EncryptDict& d) { d.filter = "Adobe.PubSec"; });
  ASSERT_FALSE(filter);
  EXPECT_EQ(filter.error().message(), "unsupported security handler: /Filter /Adobe.PubSec");
  EXPECT_EQ(error_of(open_with([](EncryptDict& d) { d.filter = "Bad\xFFName"; })),
            Error::unsupported("/Filter /Bad\xEF\xBF\xBDName"));
  EXPECT_TRUE(open_with([](EncryptDict& d) { d.filter.clear(); }));

  auto r7 = open_with([](EncryptDict& d) { d.r = 7; });
  ASSERT_FALSE(r7);
  EXPECT_EQ(r7.error().message(), "unsupported security handler: revision 7");
  EXPECT_EQ(error_of(open_with([](EncryptDict& d) { d.r = -1; })), Error::unsupported("revision -1"));
  EXPECT_EQ(error_of(open_with([](EncryptDict& d) { d.r = 1; })), Error::unsupported("revision 1"));

  // Short /O or /U fail before any password is tried.
  for (auto pw : {std::optional<std::string_view>("master"), std::optional<std::string_view>("wrong")}) {
    auto short_u = open_with([](EncryptDict& d) { d.u.resize(47); }, pw);
    ASSERT_FALSE(short_u);
    EXPECT_EQ(short_u.error().message(), "malformed encryption dictionary: /O and /U must be 48 bytes for R5/R6");
    EXPECT_EQ(error_of(open_with([](EncryptDict& d) { d.o.resize(40); }, pw)),
              Error::malformed("/O and /U must be 48 bytes for R5/R6"));
  }
  // A short key entry matters only on the side the password matched.
  EXPECT_EQ(error_of(open_with([](EncryptDict& d) { d.oe.resize(31); })),
            Error::malformed("/OE or /UE must be 32 bytes"));
  EXPECT_TRUE(open_with([](EncryptDict& d) { d.ue.clear(); }));
  EXPECT_EQ(error_of(open_with([](EncryptDict& d) { d.ue.clear(); }, "view")),
            Error::malformed("/OE or /UE must be 32 bytes"));
  EXPECT_EQ(Error::wrong_password().message(), "the password is incorrect");
}

TEST(SecurityPermissions, PermsNarrowsPOnlyWhenItChecksOut) {
  const CorpusFile& f = corpus("qpdf/enc-XI-R6,V5,U=view,O=master.pdf");
  auto base = open_file(f, "view");
  ASSERT_TRUE(base);
  const std::string zero_iv(16, '\0');
  auto with_perms = [&](std::string_view block) {
    EncryptDict d = base->dict;
    d.perms = aes_cbc_encrypt(base->file_key, zero_iv, block, false);
    return SecurityHandler::build(d, base->file_key, true, std::nullopt).permissions();
  };
  // Bytes 0-3 clear bit 3 (print) that /P sets.
  const int32_t p = f.p;
  ASSERT_TRUE(p & 4);
  const uint32_t mask = ~uint32_t(4);
  std::string block = {char(mask), char(mask >> 8), char(mask >> 16), char(mask >> 24)};
  block += "\xFF\xFF\xFF\xFFTadb0000";
  EXPECT_EQ(with_perms(block), std::make_pair(p & ~4, false));
  std::string not_adb = block;
  not_adb[11] = 'x';
  EXPECT_EQ(with_perms(not_adb), std::make_pair(p, false));

  EncryptDict short_perms = base->dict;
  short_perms.perms.resize(15);
  EXPECT_EQ(SecurityHandler::build(short_perms, base->file_key, false, std::nullopt).permissions(),
            std::make_pair(p, true));
}

TEST(SecurityBuild, CryptFilterTable) {
  EncryptDict d;
  d.crypt_filters = {{"StdCF", CryptMethod::AesV2},
                     {"Foo", CryptMethod::None},
                     {"StdCF", CryptMethod::Rc4},
                     {"Identity", CryptMethod::AesV3}};
  d.stm_f = "StdCF";
  d.str_f = "Foo";
  d.eff = "Identity";
  const SecurityHandler h = SecurityHandler::build(d, SecretBytes("key"), false, std::nullopt);
  EXPECT_EQ(h.crypt_method("StdCF"), CryptMethod::AesV2);  // the first entry wins
  EXPECT_EQ(h.crypt_method("Identity"), CryptMethod::None);
  EXPECT_EQ(h.crypt_method(""), CryptMethod::None);
  EXPECT_EQ(h.crypt_method("Missing"), CryptMethod::None);
  EXPECT_EQ(h.stream_method, CryptMethod::AesV2);
  EXPECT_EQ(h.string_method, CryptMethod::None);
  EXPECT_EQ(h.file_method, CryptMethod::None);
  EXPECT_EQ(h.dict, d);
}

TEST(PasswordHash, Revision5IsOneSha256) {
  // Checked with: printf 'pwsaltsaltudata' | openssl dgst -sha256
  EXPECT_EQ(hex(password_hash(5, "pw", "saltsalt", "udata")),
            "f4ec98552deb5b8adb63988beb2cf55b51629dde4a4d3224df0accaff3dc1c38");
}
