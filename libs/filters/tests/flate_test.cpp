#include <gtest/gtest.h>

#include "filters/flate.hpp"
#include "test_util.hpp"

using namespace quillet::filters;
using quillet::filters::testing::bytes;
using quillet::filters::testing::noise;

namespace {

// Raw deflate data: a zlib stream without its header and checksum.
std::string raw_deflate(std::string_view data) {
  std::string z = flate_encode(data);
  return z.substr(2, z.size() - 6);
}

std::string failure_text(const CodecResult& r) { return r ? "" : r.error().error.message(); }

}  // namespace

TEST(Flate, EncodesZlibAndDecodesItBack) {
  for (size_t n : {0, 1, 100, 70000}) {
    std::string data = noise(n, 7, n > 1000 ? 4 : 256);
    std::string z = flate_encode(data);
    ASSERT_GE(z.size(), 6u);
    EXPECT_EQ(bytes({z[0], z[1]}), bytes({0x78, 0x9C}));
    auto back = flate::decode(z, n);
    ASSERT_TRUE(back) << failure_text(back);
    EXPECT_EQ(*back, data);
  }
}

TEST(Flate, AcceptsRawDataBadChecksumsAndTrailingBytes) {
  const std::string data = noise(5000, 3, 16);
  std::string z = flate_encode(data);
  z.back() ^= 0x55;  // the Adler-32 checksum is never verified
  EXPECT_EQ(flate::decode(z, data.size()).value_or("?"), data);
  EXPECT_EQ(flate::decode(raw_deflate(data), data.size()).value_or("?"), data);
  EXPECT_EQ(flate::decode(raw_deflate(data) + "garbage", data.size()).value_or("?"), data);
}

TEST(Flate, RetriesAsRawDataWhenTheHeaderWasNotOne) {
  // A non-final stored block of 29 bytes: 08 1D passes the zlib header test.
  std::string payload = noise(29, 11);
  std::string data = bytes({0x08, 0x1D, 0x00, 0xE2, 0xFF}) + payload + bytes({0x01, 0x00, 0x00, 0xFF, 0xFF});
  auto r = flate::decode(data, 1000);
  ASSERT_TRUE(r) << failure_text(r);
  EXPECT_EQ(*r, payload);
}

TEST(Flate, ReportsCorruptDataWithItsPartialOutput) {
  struct Case {
    std::string data;
    std::string message;
  };
  const Case cases[] = {
      {"", "FlateDecode: corrupt data: unexpected end of deflate data"},
      {bytes({0x78, 0x20, 0, 0}), "FlateDecode: corrupt data: zlib preset dictionary is not allowed in PDF"},
      {bytes({0x07, 0x00}), "FlateDecode: corrupt data: deflate decompression error: invalid block type"},
  };
  for (const auto& c : cases) {
    auto r = flate::decode(c.data, 100);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().error.message(), c.message);
    EXPECT_EQ(r.error().partial, "");
  }

  // Cut off in the middle: the bytes inflated before the cut are kept.
  const std::string data = noise(200000, 5, 3);
  std::string z = flate_encode(data);
  auto cut = flate::decode(std::string_view(z).substr(0, z.size() / 2), data.size());
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().error.message(), "FlateDecode: corrupt data: unexpected end of deflate data");
  EXPECT_GT(cut.error().partial.size(), 0u);
  EXPECT_EQ(cut.error().partial, data.substr(0, cut.error().partial.size()));
}

TEST(Flate, StopsAtTheLimit) {
  const std::string hundred(100, 'x');
  EXPECT_EQ(flate::decode(flate_encode(hundred), 100).value_or("?"), hundred);
  auto over = flate::decode(flate_encode(hundred + "y"), 100);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().error, Error::limit_exceeded(100));
  EXPECT_EQ(over.error().partial, "");
  EXPECT_FALSE(flate::decode(flate_encode("a"), 0));
  EXPECT_EQ(flate::decode(flate_encode(""), 0).value_or("?"), "");

  // A bomb: 16 MiB of zeros in about 16 KiB is refused at a small limit.
  std::string bomb = flate_encode(std::string(16 << 20, '\0'));
  auto r = flate::decode(bomb, 1 << 20);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().error, Error::limit_exceeded(1 << 20));
}
