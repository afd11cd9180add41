#include <gtest/gtest.h>

#include <vector>

#include "filters/lzw.hpp"
#include "test_util.hpp"

using namespace quillet::filters;
using quillet::filters::testing::bytes;
using quillet::filters::testing::noise;

namespace {

// Packs codes in the widths a decoder reads them in: its table grows by one
// with every code after the first following a clear.
std::string pack(const std::vector<unsigned>& codes, bool early = true) {
  std::string out;
  uint64_t acc = 0;
  unsigned bits = 0, next = 258;
  bool first = true;
  for (unsigned code : codes) {
    unsigned n = next + (early ? 1 : 0);
    unsigned width = n < 512 ? 9 : n < 1024 ? 10 : n < 2048 ? 11 : 12;
    acc = acc << width | code;
    bits += width;
    while (bits >= 8) {
      bits -= 8;
      out.push_back(char(uint8_t(acc >> bits)));
    }
    if (code == 256) {
      next = 258;
      first = true;
    } else if (first) {
      first = false;
    } else if (next < 4096) {
      ++next;
    }
  }
  if (bits) out.push_back(char(uint8_t(acc << (8 - bits))));
  return out;
}

}  // namespace

TEST(Lzw, DecodesAndEncodesTheStandardExample) {
  const std::string coded = bytes({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01});
  const std::string plain = bytes({0x2D, 0x2D, 0x2D, 0x2D, 0x2D, 0x41, 0x2D, 0x2D, 0x2D, 0x42});
  EXPECT_EQ(pack({256, 45, 258, 258, 65, 259, 66, 257}), coded);
  EXPECT_EQ(lzw::decode(coded, 100, 1).value_or("?"), plain);
  EXPECT_EQ(lzw::encode(plain, true), coded);
  EXPECT_EQ(lzw::encode("", true), bytes({0x80, 0x40, 0x40}));
}

TEST(Lzw, RoundTripsAcrossTableResets) {
  for (bool early : {true, false}) {
    for (auto [n, alphabet] : {std::pair{1, 256}, {2, 256}, {5000, 256}, {60000, 256}, {200000, 3}, {100000, 1}}) {
      std::string data = noise(size_t(n), uint32_t(n + alphabet), unsigned(alphabet));
      std::string coded = lzw::encode(data, early);
      auto back = lzw::decode(coded, data.size(), early ? 1 : 0);
      ASSERT_TRUE(back) << n << " " << back.error().error.message();
      EXPECT_EQ(*back, data) << n << " alphabet " << alphabet << " early " << early;
    }
  }
}

TEST(Lzw, ReportsBadCodesWithTheOutputSoFar) {
  struct Case {
    std::vector<unsigned> codes;
    std::string message;
    std::string partial;
  };
  const Case cases[] = {
      {{300}, "LZWDecode: corrupt data: code 300 before any table entry", ""},
      {{256, 65, 256, 258}, "LZWDecode: corrupt data: code 258 before any table entry", "A"},
      {{256, 65, 66, 261}, "LZWDecode: corrupt data: code 261 not in table (next 259)", "AB"},
  };
  for (const auto& c : cases) {
    auto r = lzw::decode(pack(c.codes), 1000, 1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().error.message(), c.message);
    EXPECT_EQ(r.error().partial, c.partial);
  }
  // No clear code at the start and no end code: decoded up to the end.
  EXPECT_EQ(lzw::decode(pack({65, 66, 258}), 1000, 1).value_or("?"), "ABAB");
}

TEST(Lzw, HostileCodeTables) {
  // Every code names the entry being made, so strings grow by one byte each:
  // the table alone would expand to about 8 MB.
  std::vector<unsigned> codes = {256, 65};
  for (unsigned c = 258; c < 4096; ++c) codes.push_back(c);
  const std::string coded = pack(codes);
  auto r = lzw::decode(coded, 100000, 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().error, Error::limit_exceeded(100000));
  EXPECT_EQ(r.error().partial, "");
  auto all = lzw::decode(coded, 8 << 20, 1);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 1 + (2ull + 3839) * 3838 / 2);
  EXPECT_EQ(all->find_first_not_of('A'), std::string::npos);

  // A full table takes no more entries; 12-bit codes keep decoding from it.
  std::vector<unsigned> fill = {256, 66};
  for (unsigned i = 0; i < 3840; ++i) fill.push_back(66);
  fill.push_back(4095);
  fill.push_back(67);
  fill.push_back(4095);
  fill.push_back(257);
  auto f = lzw::decode(pack(fill), 1 << 20, 1);
  ASSERT_TRUE(f) << f.error().error.message();
  EXPECT_EQ(*f, std::string(1 + 3840 + 2, 'B') + "CBB");
}
