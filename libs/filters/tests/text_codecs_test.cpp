// ASCIIHex, ASCII85, RunLength and the encoder dispatch.
#include <gtest/gtest.h>

#include "filters/ascii85.hpp"
#include "filters/codec.hpp"
#include "filters/runlength.hpp"
#include "test_util.hpp"

using namespace quillet::filters;
using quillet::filters::testing::bytes;
using quillet::filters::testing::noise;

namespace {

using Decoder = CodecResult (*)(ByteView, uint64_t);

struct DecodeCase {
  std::string input;
  std::string output;   // the output, or the partial output on failure
  std::string message;  // empty when decoding succeeds
};

void check(Decoder decode, const std::vector<DecodeCase>& cases) {
  for (const auto& c : cases) {
    auto r = decode(c.input, 1 << 20);
    if (c.message.empty()) {
      ASSERT_TRUE(r) << c.input << ": " << r.error().error.message();
      EXPECT_EQ(*r, c.output) << c.input;
    } else {
      ASSERT_FALSE(r) << c.input;
      EXPECT_EQ(r.error().error.message(), c.message) << c.input;
      EXPECT_EQ(r.error().partial, c.output) << c.input;
    }
  }
}

// Output of exactly `n` bytes passes a limit of n and fails a limit of n - 1.
void check_limit(Decoder decode, const std::string& input, size_t n) {
  auto at = decode(input, n);
  ASSERT_TRUE(at) << input;
  EXPECT_EQ(at->size(), n);
  auto below = decode(input, n - 1);
  ASSERT_FALSE(below) << input;
  EXPECT_EQ(below.error().error, Error::limit_exceeded(n - 1));
  EXPECT_EQ(below.error().partial, "");
}

}  // namespace

TEST(AsciiHex, Decodes) {
  check(ascii_hex_decode, {
                              {"6 1 6 2 6>", "\x61\x62\x60", ""},
                              {"616\n2\t>zz", "ab", ""},
                              {"4a4B", "JK", ""},
                              {"A>", "\xA0", ""},
                              {"", "", ""},
                              {"ag", "", "ASCIIHexDecode: corrupt data: invalid character 0x67 at offset 1"},
                              {"61 ~", "a", "ASCIIHexDecode: corrupt data: invalid character 0x7e at offset 3"},
                          });
  check_limit(ascii_hex_decode, "616263>", 3);
  check_limit(ascii_hex_decode, "61626>", 3);
}

TEST(Ascii85, Decodes) {
  const std::string ff = bytes({0xFF, 0xFF, 0xFF, 0xFF});
  check(ascii85::decode,
        {
            {"<~s8W-!~>", ff, ""},
            {"s8W-!~>", ff, ""},
            {" \n<~s8 W-\n!", ff, ""},
            {"z~>", std::string(4, '\0'), ""},
            {"<~87cUR~>", "Hell", ""},
            {"87cU", "Hel", ""},
            {"s8W-\"", "", "ASCII85Decode: corrupt data: group ending at 4 exceeds 2^32"},
            {"<~zs8W-\"~>", std::string(4, '\0'), "ASCII85Decode: corrupt data: group ending at 5 exceeds 2^32"},
            {"s8z", "", "ASCII85Decode: corrupt data: 'z' inside a group at 2"},
            {"z{", std::string(4, '\0'), "ASCII85Decode: corrupt data: invalid character 0x7b at 1"},
            {"zs~>", std::string(4, '\0'), "ASCII85Decode: corrupt data: final group has a single character"},
            {"s8W-~>", "", "ASCII85Decode: corrupt data: final group exceeds 2^32"},
        });
  check_limit(ascii85::decode, "zz", 8);
  check_limit(ascii85::decode, "z87cU~>", 7);
}

TEST(RunLength, Decodes) {
  check(runlength::decode,
        {
            {bytes({0x02, 0x41, 0x42, 0x43, 0x80}), "ABC", ""},
            {bytes({0xFE, 0x58, 0x80, 0x01}), "XXX", ""},
            {bytes({0x00, 0x41, 0x81, 0x42}), "A" + std::string(128, 'B'), ""},
            {bytes({0x05, 0x41, 0x42}), "AB", "RunLengthDecode: corrupt data: truncated literal run"},
            {bytes({0x00, 0x41, 0xFF}), "A", "RunLengthDecode: corrupt data: truncated repeat run"},
        });
  check_limit(runlength::decode, bytes({0x02, 0x41, 0x42, 0x43, 0xFE, 0x44}), 6);

  // 2 bytes expanding to 128, a hundred thousand times over, against a 1 KiB limit.
  std::string bomb;
  for (int i = 0; i < 100000; ++i) bomb.append("\x81\x00", 2);
  auto r = runlength::decode(bomb, 1024);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().error, Error::limit_exceeded(1024));
}

TEST(Encoders, WriteTheExpectedText) {
  std::string hex = ascii_hex_encode(std::string(33, '\xAB'));
  std::string line;
  for (int i = 0; i < 32; ++i) line += "AB";
  EXPECT_EQ(hex, line + "\nAB>");
  EXPECT_EQ(ascii_hex_encode(""), ">");
  EXPECT_EQ(ascii85::encode(std::string(4, '\0')), "z~>");
  EXPECT_EQ(ascii85::encode(std::string(1, '\0')), "!!~>");
  EXPECT_EQ(ascii85::encode(std::string(8, '\0') + std::string(2, '\0')), "zz!!!~>");
  EXPECT_EQ(ascii85::encode(bytes({0xFF, 0xFF, 0xFF, 0xFF})), "s8W-!~>");
  // 60 bytes: 75 characters fill the first line, the closing pair follows it.
  EXPECT_EQ(ascii85::encode(std::string(60, 'x')).find('\n'), std::string::npos);
  std::string long85 = ascii85::encode(std::string(64, 'x'));
  EXPECT_EQ(long85.find('\n'), 75u);
  EXPECT_EQ(long85.size(), 80u + 1 + 2);
  EXPECT_EQ(runlength::encode(bytes({0x41, 0x41, 0x41, 0x42})), bytes({0xFE, 0x41, 0x00, 0x42, 0x80}));
  EXPECT_EQ(runlength::encode(""), bytes({0x80}));
  EXPECT_EQ(runlength::encode(std::string(130, 'A')), bytes({0x81, 0x41, 0xFF, 0x41, 0x80}));
  EXPECT_EQ(runlength::encode("ABCC"), bytes({0x01, 0x41, 0x42, 0xFF, 0x43, 0x80}));

  auto dct = encode(Filter::Kind::Dct, {}, "x");
  ASSERT_FALSE(dct);
  EXPECT_EQ(dct.error().message(), "unsupported filter: encoding with DCTDecode");
  EXPECT_EQ(encode(Filter::other("Foo"), {}, "x").error().text(), "encoding with Foo");
  FilterParams bad;
  bad.predictor = 3;
  EXPECT_EQ(encode(Filter::Kind::Flate, bad, "x").error(), Error::unsupported("Predictor 3"));
}

TEST(Encoders, RoundTripThroughTheirDecoders) {
  struct Codec {
    Filter::Kind kind;
    Decoder decode;
  };
  const Codec codecs[] = {{Filter::Kind::AsciiHex, ascii_hex_decode},
                          {Filter::Kind::Ascii85, ascii85::decode},
                          {Filter::Kind::RunLength, runlength::decode}};
  std::vector<std::string> inputs = {"", "a", std::string(5, '\0'), std::string(1000, 'q')};
  for (unsigned alphabet : {2u, 256u}) {
    for (size_t n : {1, 2, 3, 4, 5, 127, 128, 129, 257, 4099}) inputs.push_back(noise(n, uint32_t(n), alphabet));
  }
  for (const auto& codec : codecs) {
    for (const auto& in : inputs) {
      auto enc = encode(codec.kind, {}, in);
      ASSERT_TRUE(enc);
      auto back = codec.decode(*enc, in.size());
      ASSERT_TRUE(back) << Filter::full_name(codec.kind) << ": " << back.error().error.message();
      EXPECT_EQ(*back, in) << Filter::full_name(codec.kind) << " size " << in.size();
    }
  }
}
