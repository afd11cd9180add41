#include <gtest/gtest.h>

#include "filters/predictor.hpp"
#include "test_util.hpp"

using namespace quillet::filters;
using quillet::filters::testing::bytes;
using quillet::filters::testing::noise;

namespace {

FilterParams params(int64_t predictor, int64_t colors = 1, int64_t bpc = 8, int64_t columns = 1) {
  return FilterParams{predictor, colors, bpc, columns, 1};
}

}  // namespace

TEST(Predictor, RefusesInvalidParameters) {
  struct Case {
    FilterParams p;
    std::string message;
  };
  const Case cases[] = {
      {params(0), "invalid Predictor 0"},
      {params(3), "invalid Predictor 3"},
      {params(16), "invalid Predictor 16"},
      {params(-2), "invalid Predictor -2"},
      {params(12, 0), "invalid Colors 0"},
      {params(2, 256), "invalid Colors 256"},
      {params(12, 1, 3), "invalid BitsPerComponent 3"},
      {params(12, 0, 32), "invalid BitsPerComponent 32"},
      {params(12, 1, 8, 0), "invalid Columns 0"},
      {params(2, 1, 8, -4), "invalid Columns -4"},
      {params(12, 3, 16, int64_t(1) << 62), "Columns 4611686018427387904 too large"},
  };
  for (const auto& c : cases) {
    auto undone = predictor::undo(c.p, "abc", "LZWDecode");
    ASSERT_FALSE(undone) << c.message;
    EXPECT_EQ(undone.error().error, Error::corrupt(c.message, "LZWDecode"));
    EXPECT_EQ(undone.error().partial, "");
    auto applied = predictor::apply(c.p, "abc");
    ASSERT_FALSE(applied) << c.message;
    const bool bad_predictor = c.message.starts_with("invalid Predictor");
    EXPECT_EQ(applied.error(), Error::unsupported(bad_predictor ? c.message.substr(8) : c.message));
  }
  EXPECT_EQ(predictor::undo(params(1, 0, 3, 0), "abc", "FlateDecode").value_or("?"), "abc");
  EXPECT_EQ(predictor::apply(params(1), "abc").value_or("?"), "abc");

  auto g = predictor::geometry(params(12, 3, 16, 5));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->bytes_per_pixel, 6u);
  EXPECT_EQ(g->row_bytes, 30u);
  EXPECT_EQ(predictor::geometry(params(12, 1, 1, 9))->row_bytes, 2u);
  EXPECT_EQ(predictor::geometry(params(12, 1, 1, 9))->bytes_per_pixel, 1u);
}

TEST(Predictor, UndoesPngRows) {
  const auto p = params(12, 1, 8, 4);
  struct Case {
    std::string in;
    std::string out;  // or the partial output
    std::string message;
  };
  const Case cases[] = {
      {bytes({2, 1, 1, 1, 1, 2, 1, 1, 1, 1}), bytes({1, 1, 1, 1, 2, 2, 2, 2}), ""},
      {bytes({2, 1, 1, 1, 1, 5, 1, 1, 1, 1}), bytes({1, 1, 1, 1}), "invalid PNG filter type 5"},
      // A short last row, and a type byte with nothing behind it.
      {bytes({1, 1, 1, 1, 1, 2, 1, 1}), bytes({1, 2, 3, 4, 2, 3}), ""},
      {bytes({0, 9, 8, 7, 6, 3}), bytes({9, 8, 7, 6}), ""},
      // Sub, Up, Average and Paeth against a row above.
      {bytes({0, 10, 20, 30, 40, 1, 1, 2, 3, 4}), bytes({10, 20, 30, 40, 1, 3, 6, 10}), ""},
      {bytes({0, 10, 20, 30, 40, 3, 1, 2, 3, 4}), bytes({10, 20, 30, 40, 6, 15, 25, 36}), ""},
      {bytes({0, 10, 20, 30, 40, 4, 1, 2, 3, 4}), bytes({10, 20, 30, 40, 11, 22, 33, 44}), ""},
      {bytes({4, 250, 10, 0, 0}), bytes({250, 4, 4, 4}), ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    auto r = predictor::undo(p, c.in, "FlateDecode");
    if (c.message.empty()) {
      ASSERT_TRUE(r) << r.error().error.message();
      EXPECT_EQ(*r, c.out);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().error, Error::corrupt(c.message, "FlateDecode"));
      EXPECT_EQ(r.error().partial, c.out);
    }
  }
}

TEST(Predictor, UndoesTiffRows) {
  EXPECT_EQ(predictor::undo(params(2, 3, 8, 2), bytes({0x10, 0x20, 0x30, 0x01, 0x02, 0x03}), "LZWDecode").value(),
            bytes({0x10, 0x20, 0x30, 0x11, 0x22, 0x33}));
  EXPECT_EQ(predictor::undo(params(2, 1, 1, 8), bytes({0xFF}), "LZWDecode").value(), bytes({0xAA}));
  // Two rows of 2 x 16-bit samples; each row starts afresh.
  EXPECT_EQ(predictor::undo(params(2, 1, 16, 2), bytes({0x01, 0xFF, 0x00, 0x02, 0xFF, 0xFF, 0x00, 0x02}), "X").value(),
            bytes({0x01, 0xFF, 0x02, 0x01, 0xFF, 0xFF, 0x00, 0x01}));
  // 4-bit samples, 3 columns: the last nibble of the row's second byte is padding and stays.
  EXPECT_EQ(predictor::undo(params(2, 1, 4, 3), bytes({0x12, 0x3F}), "X").value(), bytes({0x13, 0x6F}));
}

TEST(Predictor, ApplyThenUndoRestoresTheInput) {
  for (int64_t predictor : {2, 10, 11, 12, 13, 14, 15}) {
    for (int64_t bpc : {1, 2, 4, 8, 16}) {
      for (int64_t colors : {1, 3, 4}) {
        for (int64_t columns : {1, 5, 17}) {
          const auto p = params(predictor, colors, bpc, columns);
          for (size_t n : {0, 1, 7, 50, 333}) {
            const std::string in = noise(n, uint32_t(n * 31 + columns), n > 100 ? 8 : 256);
            auto applied = predictor::apply(p, in);
            ASSERT_TRUE(applied);
            auto back = predictor::undo(p, *applied, "FlateDecode");
            ASSERT_TRUE(back) << back.error().error.message();
            ASSERT_EQ(*back, in) << "predictor " << predictor << " bpc " << bpc << " colors " << colors << " columns "
                                 << columns << " size " << n;
          }
        }
      }
    }
  }
}

TEST(Predictor, OptimumPicksTheCheapestRowType) {
  const auto p = params(15, 1, 8, 4);
  auto zeros = predictor::apply(p, std::string(4, '\0'));
  EXPECT_EQ(zeros.value(), bytes({0, 0, 0, 0, 0}));
  // A first row rising by a constant step: Sub and Paeth both score 12 + 3 x 5; the tie keeps Sub.
  auto rising = predictor::apply(p, bytes({12, 17, 22, 27}));
  EXPECT_EQ(rising.value(), bytes({1, 12, 5, 5, 5}));
  // A second row equal to the first: Up gives zeros.
  auto repeated = predictor::apply(p, bytes({12, 90, 3, 200, 12, 90, 3, 200}));
  EXPECT_EQ(repeated.value().substr(5), bytes({2, 0, 0, 0, 0}));

  EXPECT_EQ(predictor::apply(params(11, 1, 8, 3), bytes({5, 6, 8, 1, 1})).value(), bytes({1, 5, 1, 2, 1, 1, 0}));
}
