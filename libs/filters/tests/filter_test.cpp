#include <gtest/gtest.h>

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
      {"A\xff"
       "B",
       K::Other,
       "A\xEF\xBF\xBD"
       "B"},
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

TEST(FilterError, DisplaysItsText) {
  EXPECT_EQ(Error::corrupt("truncated repeat run", "RunLengthDecode").message(),
            "RunLengthDecode: corrupt data: truncated repeat run");
  EXPECT_EQ(Error::limit_exceeded(100).message(), "decoded output exceeds the limit of 100 bytes");
  EXPECT_EQ(Error::unsupported("DCTDecode").message(), "unsupported filter: DCTDecode");
}
