#include <gtest/gtest.h>

#include "textutil/pdfdoc.hpp"

namespace quillet::textutil {
namespace {

TEST(PdfDoc, BytesAndCharactersMapBothWays) {
  EXPECT_EQ(pdfdoc_char(0x41), U'A');
  EXPECT_EQ(pdfdoc_char(0x18), 0x02D8u);
  EXPECT_EQ(pdfdoc_char(0x80), 0x2022u);
  EXPECT_EQ(pdfdoc_char(0xA0), 0x20ACu);
  EXPECT_EQ(pdfdoc_char(0xE9), 0xE9u);
  for (unsigned b = 0; b < 256; ++b) {
    if (b == 0x9F) continue;  // no character
    EXPECT_EQ(pdfdoc_byte(pdfdoc_char(static_cast<uint8_t>(b))), b) << b;
  }
  // Latin-1 characters whose bytes PDFDocEncoding uses for others have none.
  for (char32_t c :
       {char32_t(0x18), char32_t(0x80), char32_t(0x9F), char32_t(0xA0), char32_t(0xFFFD), char32_t(0x3042)}) {
    EXPECT_FALSE(pdfdoc_byte(c)) << static_cast<uint32_t>(c);
  }
}

}  // namespace
}  // namespace quillet::textutil
