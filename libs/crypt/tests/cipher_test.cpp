// Expected values were computed independently with the openssl command line
// (enc, dgst) or are the published RC4 test vectors.

#include <gtest/gtest.h>

#include "crypt/cipher.hpp"
#include "test_util.hpp"

using namespace quillet::crypt;
using quillet::crypt::test::hex;
using quillet::crypt::test::unhex;

namespace {
const std::string kZeroIv(16, '\0');
const std::string kKey16 = unhex("000102030405060708090a0b0c0d0e0f");
const std::string kKey32 = unhex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
const std::string kFileKey16 = unhex("00112233445566778899aabbccddeeff");
}  // namespace

TEST(Rc4, MatchesKnownVectors) {
  struct Case {
    std::string key, plain, cipher;
  } cases[] = {
      {"Key", "Plaintext", "bbf316e8d940af0ad3"},
      {"Wiki", "pedia", "1021bf0420"},
      {"Secret", "Attack at dawn", "45a01f645fc35b383552544b9bf5"},
      {kFileKey16, "Attack at dawn, bring the PDF files",
       "c42fd836f14c41e48c79dd5ae22b51b46bb7fa3ec637ff4605815b3a17dd81742ffec6"},
      {unhex("0102030405"), "Attack at dawn, bring the PDF files",
       "f34d17649356e046b8e3362b7d7f34880bf0fd217fdcf6bdece453e03c2d6f70daea0b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(rc4(c.key, c.plain)), c.cipher) << c.key;
    EXPECT_EQ(rc4(c.key, unhex(c.cipher)), c.plain) << c.key;
  }
}

TEST(Rc4, EmptyKeyCopiesTheData) { EXPECT_EQ(rc4("", "unchanged"), "unchanged"); }

TEST(AesCbc, EncryptsLikeOpenssl) {
  struct Case {
    const char* what;
    std::string key, iv, plain;
    bool pad;
    const char* cipher;
  } cases[] = {
      {"AES-128, PKCS #7", kKey16, unhex("0f0e0d0c0b0a09080706050403020100"),
       "The quick brown fox jumps over the lazy dog", true,
       "6f40de04ce96f3426280fc4c87d9209aa2112afaf1970696d85445e1ff6817db4b32306ba0028ebe4202250343a631f5"},
      {"AES-128, empty input is one block of padding", kKey16, unhex("0f0e0d0c0b0a09080706050403020100"), "", true,
       "efddc425a6fa0c5f25e444092eb0f503"},
      {"AES-256, whole blocks, no padding", kKey32, kZeroIv, "0123456789abcdef0123456789ABCDEF", false,
       "d8c95758e3353e530fa52bd10e73b9862a4e768dc8e37c5c9d607293fcab9c1c"},
      {"no padding fills the last block with zeros", kKey16, kZeroIv, "twenty bytes of text", false,
       "c6d4bdaf1c038c30d7e85cd05d1e1a3a941d985ecb1872d7dc313f7c3cd07eaf"},
      {"a 5-byte key is zero-extended to AES-128", unhex("0102030405"), kZeroIv, "short key, zero extended", true,
       "68073e3ea621caf003be83f0d6b7227186f16772f7954c70d43d9c07cf8edc50"},
      {"a 20-byte key uses its first 16 bytes", kKey16 + "XXXX", kZeroIv, "key of twenty bytes", true,
       "9ae59e51e8d540e646445ab869425af588e98a829cc2f27362498fb4821e5947"},
      {"a 40-byte key uses AES-256 with its first 32", kKey32 + "XXXXXXXX", kZeroIv, "key of forty bytes", true,
       "790c82429e639d5eba4bab454915d1d33126c6f774ef136818d75c383519e502"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(aes_cbc_encrypt(c.key, c.iv, c.plain, c.pad)), c.cipher) << c.what;
    std::string back = aes_cbc_decrypt(c.key, c.iv, unhex(c.cipher), c.pad);
    if (!c.pad) back.resize(c.plain.size());
    EXPECT_EQ(back, c.plain) << c.what;
  }
}

TEST(AesCbc, DecryptIgnoresPartialBlocksAndKeepsBadPadding) {
  const std::string iv = unhex("0f0e0d0c0b0a09080706050403020100");
  const std::string c = unhex(
      "6f40de04ce96f3426280fc4c87d9209aa2112afaf1970696d85445e1ff6817db4b32306ba0028ebe4202250343a631f5");
  // A trailing partial block contributes nothing.
  EXPECT_EQ(aes_cbc_decrypt(kKey16, iv, c + "abc", true), "The quick brown fox jumps over the lazy dog");
  EXPECT_EQ(aes_cbc_decrypt(kKey16, iv, c.substr(0, 15), true), "");

  // Blocks whose last byte is 0, above 16, or whose tail is not uniform stay whole.
  for (std::string plain :
       {std::string(15, 'a') + '\0', std::string(15, 'a') + '\x11', std::string(13, 'a') + "\x01\x02\x03",
        std::string(16, '\x10') + std::string(15, 'b') + '\x02'}) {
    const std::string enc = aes_cbc_encrypt(kKey16, iv, plain, false);
    EXPECT_EQ(aes_cbc_decrypt(kKey16, iv, enc, true), plain) << hex(plain);
  }
  // A full block of sixteen 16s is removed entirely.
  EXPECT_EQ(aes_cbc_decrypt(kKey16, iv, aes_cbc_encrypt(kKey16, iv, std::string(16, '\x10'), false), true), "");
}

TEST(ObjectKey, FollowsTheStandardDigest) {
  // MD5(file key, 3 bytes of num, 2 bytes of gen [, "sAlT"]), first min(n + 5, 16) bytes.
  EXPECT_EQ(hex(object_key(unhex("0102030405"), CryptMethod::Rc4, 7, 0)), "9898fd1c6f9cd632194c");
  EXPECT_EQ(hex(object_key(kFileKey16, CryptMethod::AesV2, 0x01020304, 0x0506)), "3dcc76071055b184e9a65414dcec2240");
  // Only three bytes of the number enter the digest.
  EXPECT_EQ(object_key(kFileKey16, CryptMethod::AesV2, 0x00020304, 0x0506),
            object_key(kFileKey16, CryptMethod::AesV2, 0x01020304, 0x0506));
  EXPECT_EQ(object_key(kFileKey16, CryptMethod::Rc4, 12, 0).size(), 16u);
  EXPECT_EQ(object_key(kKey32, CryptMethod::AesV3, 12, 0), SecretBytes(kKey32));
}

TEST(CryptBytes, EncryptsLikeOpenssl) {
  const std::string plain = "Hello, encrypted world";
  EXPECT_EQ(hex(crypt_bytes(kFileKey16, CryptMethod::Rc4, 12, 0, plain, true)),
            "27c8613802d5f2efc0cf54ed03e11751e4bda7d8bf29");
  // The IV is SHA-256 over object key, num and gen (little-endian) and data.
  EXPECT_EQ(hex(crypt_bytes(kFileKey16, CryptMethod::AesV2, 12, 0, plain, true)),
            "07bf632643bc19aecef9c69ba8850253aed2bfa76d76163d70bbe5f3fbf0cd4f162bd56311cd00ca186960ac76fc7d45");
  EXPECT_EQ(hex(crypt_bytes(kKey32, CryptMethod::AesV3, 0x0100002a, 3, plain, true)),
            "46e8b07f37b2880f50898cb40c144718bf5513f900938b79b878b29750af6e49b9d3c451b18dba742ccbcd49d0e7a143");
}

TEST(CryptBytes, RoundTripsEveryMethodAndLength) {
  const std::string keys[] = {unhex("0102030405"), kFileKey16, kKey32};
  for (CryptMethod m : {CryptMethod::None, CryptMethod::Rc4, CryptMethod::AesV2, CryptMethod::AesV3}) {
    for (const std::string& key : keys) {
      for (size_t n : {0, 1, 15, 16, 17, 100}) {
        const std::string plain(n, 'x');
        const std::string enc = crypt_bytes(key, m, 5, 1, plain, true);
        EXPECT_EQ(crypt_bytes(key, m, 5, 1, enc, false), plain) << int(m) << " " << key.size() << " " << n;
        if (m == CryptMethod::None) {
          EXPECT_EQ(enc, plain);
        }
      }
    }
  }
}

TEST(CryptBytes, AesOutputIsDeterministicPerObject) {
  const std::string a = crypt_bytes(kFileKey16, CryptMethod::AesV2, 3, 0, "same text", true);
  EXPECT_EQ(a, crypt_bytes(kFileKey16, CryptMethod::AesV2, 3, 0, "same text", true));
  EXPECT_NE(a, crypt_bytes(kFileKey16, CryptMethod::AesV2, 4, 0, "same text", true));
  // An empty string is the IV and one block of padding.
  EXPECT_EQ(crypt_bytes(kFileKey16, CryptMethod::AesV2, 3, 0, "", true).size(), 32u);
}

TEST(CryptBytes, ShortAesInputDecryptsToNothing) {
  for (CryptMethod m : {CryptMethod::AesV2, CryptMethod::AesV3}) {
    for (size_t n : {0, 1, 15, 16}) EXPECT_EQ(crypt_bytes(kKey32, m, 1, 0, std::string(n, 'q'), false), "");
  }
  // IV plus 20 bytes: the last 4 are ignored.
  const std::string enc = crypt_bytes(kFileKey16, CryptMethod::AesV2, 9, 0, "0123456789", true);
  ASSERT_EQ(enc.size(), 32u);
  const std::string block = aes_cbc_decrypt(object_key(kFileKey16, CryptMethod::AesV2, 9, 0), enc.substr(0, 16),
                                            enc.substr(16), true);
  EXPECT_EQ(crypt_bytes(kFileKey16, CryptMethod::AesV2, 9, 0, enc + "tail", false), block);
  EXPECT_EQ(block, "0123456789");
}

TEST(CryptBytes, UnknownMethodCodesUseRc4) {
  const auto odd = static_cast<CryptMethod>(9);
  EXPECT_EQ(crypt_bytes(kFileKey16, odd, 12, 0, "abc", true),
            crypt_bytes(kFileKey16, CryptMethod::Rc4, 12, 0, "abc", true));
}
