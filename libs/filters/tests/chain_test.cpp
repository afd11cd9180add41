#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "filters/chain.hpp"
#include "filters/codec.hpp"
#include "filters/flate.hpp"
#include "test_util.hpp"

using namespace quillet;
using namespace quillet::filters;
using quillet::filters::testing::noise;
using namespace std::string_literals;

namespace {

using K = Filter::Kind;

FilterPair plain(K kind) { return {Filter(kind), FilterParams{}}; }

std::string hex_of(std::string_view data) {
  std::string h = ascii_hex_encode(data);
  h.erase(std::remove(h.begin(), h.end(), '\n'), h.end());
  return h;
}

}  // namespace

TEST(Chain, EmptyChainCopiesTheInput) {
  auto r = decode({}, "raw bytes", 3, true, false);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->data, "raw bytes");
  EXPECT_FALSE(r->damaged);
  EXPECT_EQ(r->produced, 0u);
}

TEST(Chain, RunsEachFilterOnThePreviousOutput) {
  const std::string text = noise(3000, 9, 5);
  // Eight filters: flate, then hex seven times over (1 + 2 + 4 + ... doublings of the size).
  std::string data = flate_encode(text);
  FilterChain chain = {plain(K::Flate)};
  std::vector<size_t> sizes = {text.size()};
  for (int i = 0; i < 7; ++i) {
    sizes.insert(sizes.begin(), data.size());
    data = hex_of(data);
    chain.insert(chain.begin(), plain(K::AsciiHex));
  }
  auto r = decode(chain, data, 1 << 20, true, false);
  ASSERT_TRUE(r) << r.error().error.message();
  EXPECT_EQ(r->data, text);
  uint64_t total = 0;
  for (size_t s : sizes) total += s;
  EXPECT_EQ(r->produced, total);

  chain.push_back(plain(K::RunLength));
  auto nine = decode(chain, data, 1 << 20, true, false);
  ASSERT_FALSE(nine);
  EXPECT_EQ(nine.error().error, Error::unsupported("a chain of 9 filters"));
  EXPECT_EQ(nine.error().produced, 0u);
}

TEST(Chain, RefusesFiltersItCannotDecodeBeforeDecoding) {
  struct Case {
    FilterChain chain;
    std::string text;
  };
  const Case cases[] = {
      {{plain(K::Flate), plain(K::Dct)}, "DCTDecode"},   {{plain(K::Crypt)}, "Crypt"},
      {{{Filter::from_name("/Foo"), {}}}, "Foo"},        {{plain(K::AsciiHex), {Filter::other(""), {}}}, ""},
      {{plain(K::Jbig2), plain(K::Jpx)}, "JBIG2Decode"},
  };
  const std::string z = flate_encode("valid");
  for (const auto& c : cases) {
    auto r = decode(c.chain, z, 1000, false, false);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().error, Error::unsupported(c.text));
    EXPECT_EQ(r.error().produced, 0u);
  }
}

TEST(Chain, StrictFailsOnCorruptDataLenientKeepsThePartialOutput) {
  // Hex digits deflated, cut short: Flate yields part of them, ASCIIHex decodes that part.
  const std::string text = noise(100000, 4, 7);
  const std::string hex = hex_of(text);
  std::string z = flate_encode(hex);
  z.resize(z.size() / 2);
  const FilterChain chain = {plain(K::Flate), plain(K::AsciiHex)};

  auto strict = decode(chain, z, 1 << 20, true, false);
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().error.message(), "FlateDecode: corrupt data: unexpected end of deflate data");
  EXPECT_GT(strict.error().produced, 0u);
  EXPECT_EQ(decode_strict(chain, z, 1 << 20).error(), strict.error().error);

  auto lenient = decode(chain, z, 1 << 20, false, false);
  ASSERT_TRUE(lenient);
  EXPECT_TRUE(lenient->damaged);
  ASSERT_GT(lenient->data.size(), 1u);
  // The last byte may come from a lone digit padded with 0.
  const size_t whole = lenient->data.size() - 1;
  EXPECT_TRUE(lenient->data.compare(0, whole, text, 0, whole) == 0);
  EXPECT_EQ(lenient->produced, strict.error().produced + lenient->data.size());

  // Lenient chains go on after a failure, and later filters may fail in turn.
  auto both = decode({{plain(K::RunLength), plain(K::AsciiHex)}},
                     "\x03"
                     "40g",
                     100, false, false);
  ASSERT_TRUE(both);
  EXPECT_TRUE(both->damaged);
  EXPECT_EQ(both->data, "\x40");
}

TEST(Chain, LimitBoundsEachFilterOrTheWholeChain) {
  const std::string hundred = noise(100, 1);
  const FilterChain flate = {plain(K::Flate)};
  EXPECT_EQ(decode(flate, flate_encode(hundred), 100, true, false)->data, hundred);
  auto over = decode(flate, flate_encode(hundred + "!"), 100, false, false);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().error.message(), "decoded output exceeds the limit of 100 bytes");

  // Hex gives 60 bytes whose RunLength decoding gives 50.
  const std::string rl = "\x31" + std::string(50, 'a') + "\x80" + std::string(8, 'z');
  const std::string hex = hex_of(rl);
  const FilterChain two = {plain(K::AsciiHex), plain(K::RunLength)};
  auto per_filter = decode(two, hex, 100, true, false);
  ASSERT_TRUE(per_filter);
  EXPECT_EQ(per_filter->data, std::string(50, 'a'));
  EXPECT_EQ(per_filter->produced, 110u);

  auto covering = decode(two, hex, 100, true, true);
  ASSERT_FALSE(covering);
  EXPECT_EQ(covering.error().error, Error::limit_exceeded(100));
  EXPECT_EQ(covering.error().produced, 60u);
  EXPECT_TRUE(decode(two, hex, 110, true, true));
  EXPECT_FALSE(decode(two, hex, 109, true, true));
}

TEST(Chain, PredictorStageFollowsFlateAndLzw) {
  FilterParams png{12, 1, 8, 4, 1};
  const std::string rows = "\x01\x02\x03\x04\x05\x06\x07\x08";
  for (K kind : {K::Flate, K::Lzw}) {
    auto enc = encode(kind, png, rows);
    ASSERT_TRUE(enc);
    auto r = decode({{{kind, png}}}, *enc, 100, true, false);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, rows);
    EXPECT_EQ(r->produced, 10u);  // the codec's output, type bytes included
  }

  // A predictor failure is Corrupt under the codec's name; lenient keeps its partial output (none here).
  FilterParams bad{12, 0, 8, 4, 1};
  const std::string z = flate_encode(rows);
  auto strict = decode({{{K::Flate, bad}}}, z, 100, true, false);
  EXPECT_EQ(strict.error().error.message(), "FlateDecode: corrupt data: invalid Colors 0");
  auto lenient = decode({{{K::Flate, bad}}}, z, 100, false, false);
  EXPECT_TRUE(lenient->damaged);
  EXPECT_EQ(lenient->data, "");
}

TEST(Chain, RunStageKeepsTheCodecErrorAndPredictsItsPartialOutput) {
  const FilterParams png{12, 1, 8, 2, 1};
  const Error codec_error = Error::corrupt("unexpected end of deflate data", "FlateDecode");
  // Predictor succeeds on the partial output.
  auto a = run_stage(codec_fail("\x01\x05\x01\x02\x03\x04"s, codec_error), png, "FlateDecode");
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().error, codec_error);
  EXPECT_EQ(a.error().partial, "\x05\x06\x08\x0a");
  // Predictor fails too: its partial output, the codec's error.
  auto b = run_stage(codec_fail("\x00\x07\x08\x09"s, codec_error), png, "FlateDecode");
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().error, codec_error);
  EXPECT_EQ(b.error().partial, "\x07\x08");
  // Codec succeeds: the predictor's own result.
  auto c = run_stage(CodecResult("\x09\x01"), png, "LZWDecode");
  EXPECT_EQ(c.error().error, Error::corrupt("invalid PNG filter type 9", "LZWDecode"));
}
