#include <gtest/gtest.h>

#include "crypt/security.hpp"
#include "test_util.hpp"

using namespace quillet::crypt;
using quillet::crypt::test::hex;

TEST(PdfDocPassword, MapsCharactersToPdfDocBytes) {
  struct Case {
    const char* what;
    std::string typed;
    std::string bytes;
  } cases[] = {
      {"ASCII", "view", "view"},
      {"Latin-1 range", "p\xC3\xA4ssw\xC3\xB6rt", "p\xE4ssw\xF6rt"},
      {"euro sign and bullet", "\xE2\x82\xAC\xE2\x80\xA2", "\xA0\x80"},
      {"breve and ligature fi", "\xCB\x98\xEF\xAC\x81", "\x18\x93"},
      {"control characters below 0x18 keep their byte", "\x01\x17", "\x01\x17"},
      {"U+0018, U+0080 and U+00A0 have no byte",
       "a\x18"
       "b\xC2\x80"
       "c\xC2\xA0",
       "abc"},
      {"CJK is dropped",
       "a\xE4\xB8\xAD"
       "b",
       "ab"},
      {"invalid UTF-8 is dropped",
       "a\xFF\xC3"
       "b",
       "ab"},
      {"at most 32 bytes", std::string(40, 'x'), std::string(32, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(pdfdoc_password(c.typed).view(), c.bytes) << c.what;
  EXPECT_EQ(pdfdoc_byte(0x2212), 0x8A);
  EXPECT_EQ(pdfdoc_byte(0x017E), 0x9E);
  EXPECT_EQ(pdfdoc_byte(0x00FF), 0xFF);
  EXPECT_FALSE(pdfdoc_byte(0x0100));
  EXPECT_FALSE(pdfdoc_byte(0x001F));
}

TEST(SaslprepPassword, PreparesOrKeepsTheBytes) {
  struct Case {
    const char* what;
    std::string typed;
    std::string bytes;
  } cases[] = {
      {"ordinal indicator maps to a, soft hyphen to nothing", "S\xC2\xAASL\xC2\xADprep", "SaSLprep"},
      {"non-ASCII space maps to a space",
       "a\xC2\xA0"
       "b",
       "a b"},
      {"a soft hyphen alone is empty", "\xC2\xAD", ""},
      {"prohibited control character: unchanged",
       "a\x07"
       "b",
       "a\x07"
       "b"},
      {"unassigned code point U+0221: unchanged", "a\xC8\xA1", "a\xC8\xA1"},
      {"bidirectional rule broken: unchanged",
       "\xD8\xA7"
       "1",
       "\xD8\xA7"
       "1"},
      {"invalid UTF-8: unchanged",
       "a\xFF"
       "b",
       "a\xFF"
       "b"},
      {"long passwords keep 127 bytes", std::string(200, 'k'), std::string(127, 'k')},
      {"refused long passwords also keep 127 bytes", std::string(150, 'k') + "\x07", std::string(127, 'k')},
  };
  for (const Case& c : cases) EXPECT_EQ(saslprep_password(c.typed).view(), c.bytes) << c.what;
}

TEST(PreparePassword, EqualBytesMeanTheSamePassword) {
  EXPECT_EQ(prepare_password(EncryptionKind::Aes256, "\xC2\xAD"), prepare_password(EncryptionKind::Aes256, ""));
  for (EncryptionKind k : {EncryptionKind::Rc4_40, EncryptionKind::Rc4_128, EncryptionKind::Aes128}) {
    EXPECT_EQ(prepare_password(k, "\xE4\xB8\xAD"), prepare_password(k, ""));
    EXPECT_EQ(prepare_password(k, "").size(), 32u);
    // The padding string follows the password.
    EXPECT_EQ(hex(prepare_password(k, "ab").view().substr(0, 6)),
              "6162"
              "28bf4e5e");
  }
  EXPECT_EQ(prepare_password(EncryptionKind::Aes256, "ab").view(), "ab");
}

TEST(SecretBytes, BehavesAsAByteValue) {
  SecretBytes a("secret");
  SecretBytes b = a;
  b.append(" more");
  EXPECT_EQ(a.view(), "secret");
  EXPECT_EQ(b.view(), "secret more");
  SecretBytes c = std::move(b);
  EXPECT_EQ(c.view(), "secret more");
  c.resize(6);
  EXPECT_EQ(c, a);
  EXPECT_TRUE(SecretBytes().empty());
}
