#include <gtest/gtest.h>

#include "cos/object.hpp"
#include "filters/filter.hpp"

using namespace quillet;
using namespace quillet::filters;

TEST(FilterName, MapsNamesAbbreviationsAndUnknownNames) {
  using K = Filter::Kind;
  struct Case {
    std::string_view name;
    K kind;
    std::string_view text;  // name() of the result
  };
  const Case cases[] = {
      {"FlateDecode", K::Flate, "FlateDecode"},
      {"/FlateDecode", K::Flate, "FlateDecode"},
      {"Fl", K::Flate, "FlateDecode"},
      {"/LZW", K::Lzw, "LZWDecode"},
      {"AHx", K::AsciiHex, "ASCIIHexDecode"},
      {"A85", K::Ascii85, "ASCII85Decode"},
      {"RL", K::RunLength, "RunLengthDecode"},
      {"RunLengthDecode", K::RunLength, "RunLengthDecode"},
      {"DCT", K::Dct, "DCTDecode"},
      {"JPXDecode", K::Jpx, "JPXDecode"},
      {"JBIG2Decode", K::Jbig2, "JBIG2Decode"},
      {"CCF", K::CcittFax, "CCITTFaxDecode"},
      {"/Crypt", K::Crypt, "Crypt"},
      {"fl", K::Other, "fl"},
      {"FLATEDECODE", K::Other, "FLATEDECODE"},
      {"//Fl", K::Other, "/Fl"},
      {"Foo", K::Other, "Foo"},
      {"/", K::Other, ""},
      {"", K::Other, ""},
      {"A\xff" "B", K::Other, "A\xEF\xBF\xBD" "B"},
  };
  for (const auto& c : cases) {
    Filter f = Filter::from_name(c.name);
    EXPECT_EQ(f.kind(), c.kind) << c.name;
    EXPECT_EQ(f.name(), c.text) << c.name;
  }
  EXPECT_TRUE(Filter::from_name("RL").decodable());
  EXPECT_FALSE(Filter::from_name("DCT").decodable());
  EXPECT_FALSE(Filter::from_name("Foo").decodable());
}

TEST(FilterParams, ReadsIntegersAndFallsBackToDefaults) {
  EXPECT_EQ(FilterParams::read(nullptr), (FilterParams{1, 1, 8, 1, 1}));

  cos::Dictionary d;
  d.insert("Predictor", cos::Object::integer(12));
  d.insert("Colors", cos::Object::real(3.0));
  d.insert("BitsPerComponent", cos::Object::real(4.5));
  d.insert("Columns", cos::Object::string("5"));
  d.insert("EarlyChange", cos::Object::integer(0));
  EXPECT_EQ(FilterParams::read(&d), (FilterParams{12, 3, 8, 1, 0}));

  cos::Dictionary e;
  e.insert("Columns", cos::Object::real(5.0));
  e.insert("Colors", cos::Object::name("Three"));
  e.insert("Predictor", cos::Object::real(1e300));
  EXPECT_EQ(FilterParams::read(&e), (FilterParams{INT64_MAX, 1, 8, 5, 1}));
}

TEST(FilterError, DisplaysItsText) {
  EXPECT_EQ(Error::corrupt("truncated repeat run", "RunLengthDecode").message(),
            "RunLengthDecode: corrupt data: truncated repeat run");
  EXPECT_EQ(Error::limit_exceeded(100).message(), "decoded output exceeds the limit of 100 bytes");
  EXPECT_EQ(Error::unsupported("DCTDecode").message(), "unsupported filter: DCTDecode");
}
