#include <gtest/gtest.h>

#include <string>

#include "content/content.hpp"

using namespace quillet;
using namespace quillet::content;
using cos::Object;

namespace {

struct Expect {
  bool image;
  std::string data;
  uint64_t end;
  uint8_t fallback;
};

void check(const std::string& text, const Expect& e) {
  const size_t bi = text.find("BI");
  ASSERT_NE(bi, std::string::npos) << text;
  InlineImageRead r = read_inline_image(text, bi, bi + 2);
  EXPECT_EQ(r.image.has_value(), e.image) << text;
  if (r.image && e.image) {
    EXPECT_EQ(r.image->data, e.data) << text;
  }
  EXPECT_EQ(r.end, e.end) << text;
  EXPECT_EQ(r.fallback, e.fallback) << text;
}

}  // namespace

TEST(InlineImage, ComputedLengthForUnfilteredImages) {
  // 8 x 2 gray, 8 bits: 16 bytes that hold "EI" behind a space.
  const std::string data16 = "ab E\nEI cdefghij";
  ASSERT_EQ(data16.size(), 16u);
  std::string gray = "BI /W 8 /H 2 /CS /G /BPC 8 ID " + data16 + "\nEI Q";
  check(gray, {true, data16, gray.size() - 2, 1});

  // The same dictionary in full key names; an indexed space; a mask.
  std::string full = "BI /Width 8 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 ID " + data16 + " EI";
  check(full, {true, data16, full.size(), 1});
  std::string indexed =
      "BI /W 6 /H 1 /CS [/I /RGB 1 <000000FFFFFF>] /BPC 4 ID \x01"
      "EI EI";
  check(indexed, {true,
                  "\x01"
                  "EI",
                  indexed.size(), 1});
  std::string mask = "BI /W 9 /H 2 /IM true ID ABEI\nEI";
  check(mask, {true, "ABEI", mask.size(), 1});
  std::string rgb16 = "BI /W 1 /H 1 /CS /RGB /BPC 16 ID 123456EI";
  check(rgb16, {true, "123456", rgb16.size(), 1});
}

TEST(InlineImage, ComputedLengthRefusals) {
  // Each of these leaves the end to the search, which stops at the first
  // " EI " inside the 16 data bytes.
  const std::string data16 = "ab E\nEI cdefghij";
  const std::string searched = "ab E";
  for (const char* dict : {
           "/W 8 /Width 8.0 /H 2 /CS /G /BPC 8",      // W and Width differ as objects
           "/W 8 /H 2 /IM true /BPC 8",               // a mask of 8 bits
           "/W 8 /H 2 /CS /I /BPC 8",                 // a bare I
           "/W 8 /H 2 /CS /Indexed /BPC 8",           // a bare Indexed
           "/W 8 /H 2 /CS /CalRGB /BPC 8",            // another colour space
           "/W 8 /H 2 /CS [/I /RGB 1 <00>] /BPC 16",  // indexed beyond 8 bits
           "/W 8 /H 2 /CS /G /BPC 3",                 // not a power of two
           "/W 8 /H 2 /CS /G",                        // no bits per component
           "/W 8 /H 0 /CS /G /BPC 8",                 // empty
           "/W 8.5 /H 2 /CS /G /BPC 8",               // fractional width
           "/W 8 /H 2 /CS /G /BPC 8 /IM 1",           // a mask flag that is no boolean
           "/W 8 /H 2 /CS /G /BPC 8 /F /AHx",         // filtered
       }) {
    std::string text = std::string("BI ") + dict + " ID " + data16 + "\nEI";
    check(text, {true, searched, text.find(" cdef"), 1});
  }
  // The data bytes must be followed by EI; when the computed end lands
  // before a white-space byte that is itself the last data byte, refuse.
  std::string short_by_one = "BI /W 3 /H 1 /CS /G /BPC 8 ID ab EI";
  check(short_by_one, {true, "ab", short_by_one.size(), 1});
  // A width whose row size overflows.
  std::string huge = "BI /W 9223372036854775807 /H 9223372036854775807 /CS /CMYK /BPC 16 ID xy EI";
  check(huge, {true, "xy", huge.size(), 1});
}

TEST(InlineImage, ExplicitLengthThenSearch) {
  std::string with_l = "BI /F /Fl /L 6 ID x EI y EI Q";
  check(with_l, {true, "x EI y", with_l.find(" Q"), 1});
  std::string with_length = "BI /F /Fl /Length 6.0 ID x EI y\nEI";
  check(with_length, {true, "x EI y", with_length.size(), 1});
  // A wrong length falls back to the search.
  std::string wrong = "BI /F /Fl /L 3 ID x EI y EI";
  check(wrong, {true, "x", wrong.find(" y"), 1});
  // L comes before Length, even when L is unusable.
  std::string l_first = "BI /F /Fl /L -1 /Length 6 ID x EI y EI";
  check(l_first, {true, "x", l_first.find(" y"), 1});
}

TEST(InlineImage, SearchLooksPastEiInBinaryData) {
  // Bytes of 0x80 and above and no BI between two candidates: the later wins.
  std::string binary = "BI /F /Fl ID ab EI \x80\x81 EI Q";
  check(binary, {true, "ab EI \x80\x81", binary.find(" Q"), 1});
  // Plain text between them: the first is kept.
  std::string text = "BI /F /Fl ID ab EI Q q EI Q";
  check(text, {true, "ab", text.find(" Q q"), 1});
  // A second inline image between them: the first is kept although the
  // bytes hold 0x80 and above.
  std::string second = "BI /F /Fl ID ab EI Q BI /F /Fl ID \x90\x91 EI";
  check(second, {true, "ab", second.find(" Q BI"), 1});
  // Filter markers: the ~> or > of ASCII85 and ASCIIHex is data, and the EI
  // right after it counts.
  std::string a85 = "BI /F /A85 ID 9jqo^~>EI Q";
  check(a85, {true, "9jqo^~>", a85.find(" Q"), 1});
  std::string ahx = "BI /Filter [/AHx /Fl] ID 0a1b>EI";
  check(ahx, {true, "0a1b>", ahx.size(), 1});
  // An EI glued to data without a marker is no end; nor is one glued to
  // what follows it.
  std::string glued = "BI /F /Fl ID abEI cd EIx ef EI";
  check(glued, {true, "abEI cd EIx ef", glued.size(), 1});
  // No EI at all: the rest of the data.
  std::string none = "BI /F /Fl ID abc";
  check(none, {true, "abc", none.size(), 1});
}

TEST(InlineImage, DictionaryEdges) {
  // ID at the very end of the data.
  std::string at_end = "BI /W 1 ID";
  check(at_end, {true, "", at_end.size(), 1});
  // The data ends inside the dictionary, at a key.
  std::string truncated = "BI /W 1 /H 2 ";
  InlineImageRead r = read_inline_image(truncated, 0, 2);
  ASSERT_TRUE(r.image);
  EXPECT_EQ(r.image->dict.len(), 2u);
  EXPECT_EQ(r.end, truncated.size());
  EXPECT_EQ(r.fallback, 0);
  // A key that is not a name: no image; scanning resumes after the next EI.
  std::string bad_key = "BI /W 1 (k) 2 ID xx EI Q";
  check(bad_key, {false, "", bad_key.find(" Q"), 1});
  std::string bad_no_ei = "BI 5 ID xx";
  check(bad_no_ei, {false, "", bad_no_ei.size(), 1});
  // A repeated key keeps its first place and its last value.
  std::string repeated = "BI /W 1 /H 1 /W 2 /F /Fl ID x EI";
  InlineImageRead rr = read_inline_image(repeated, 0, 2);
  ASSERT_TRUE(rr.image);
  EXPECT_EQ(rr.image->dict.entries()[0].first, "W");
  EXPECT_EQ(*rr.image->dict.get("W"), Object::integer(2));
  // Comments are allowed in the dictionary; one byte after ID is passed over.
  std::string comment = "BI /W 1 % note\n/F /Fl ID\rxy EI";
  check(comment, {true, "xy", comment.size(), 1});
}

TEST(InlineImage, FindEnd) {
  struct Case {
    const char* data;
    uint64_t start;
    const char* marker;
    std::optional<std::pair<uint64_t, uint64_t>> found;
  };
  const Case cases[] = {
      {"EI", 0, "", std::pair<uint64_t, uint64_t>{0, 2}},
      {"EI/", 0, "", std::pair<uint64_t, uint64_t>{0, 2}},
      {"E", 0, "", std::nullopt},
      {"xEI", 0, "", std::nullopt},
      {"x EI", 0, "", std::pair<uint64_t, uint64_t>{1, 4}},
      {"x\nEI(", 0, "", std::pair<uint64_t, uint64_t>{1, 4}},
      {"x EIy EI", 0, "", std::pair<uint64_t, uint64_t>{5, 8}},
      {"~>EI", 0, "~>", std::pair<uint64_t, uint64_t>{2, 4}},
      {"~>EI", 1, "~>", std::nullopt},  // the marker must lie after the start
      {"a EI", 5, "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_inline_image_end(c.data, c.start, c.marker), c.found) << c.data;
  }
}

TEST(InlineImage, InsideContent) {
  // Operands before BI are dropped uncounted; the operation starts at them.
  std::string text = "q 5 BI /W 2 /H 1 /CS /G /BPC 8 ID \xff\xfe\nEI Q";
  Content c = Content::parse(text);
  ASSERT_EQ(c.operations.size(), 3u);
  const Operation& bi = c.operations[1];
  EXPECT_EQ(bi.operator_, "BI");
  EXPECT_TRUE(bi.operands.empty());
  ASSERT_TRUE(bi.inline_image);
  EXPECT_EQ(bi.inline_image->data, "\xff\xfe");
  EXPECT_EQ(bi.start, 2u);
  EXPECT_EQ(bi.end, text.find(" Q"));
  EXPECT_EQ(c.operations[2].operator_, "Q");
  EXPECT_EQ(c.skipped, 0u);
  EXPECT_EQ(c.inline_fallbacks, 1u);

  // An unreadable image is skipped with the bytes it covered.
  std::string bad = "q BI 7 ID xx EI Q";
  Content b = Content::parse(bad);
  ASSERT_EQ(b.operations.size(), 2u);
  EXPECT_EQ(b.operations[1].operator_, "Q");
  EXPECT_EQ(b.skipped, bad.find(" Q") - 2);
  EXPECT_EQ(b.inline_fallbacks, 1u);

  // The data ends in the dictionary: an image, and no fallback.
  Content t = Content::parse("BI /W 1");
  ASSERT_EQ(t.operations.size(), 1u);
  EXPECT_EQ(t.inline_fallbacks, 0u);

  // A comment inside the image sets no flag.
  std::string commented = "BI /W 1 %c\n/F /Fl ID %x\nEI ";
  std::vector<uint64_t> ends = {12, commented.size()};
  Content f = Content::parse(commented, ends);
  EXPECT_EQ(f.comment_flags, (std::vector<FlagPair>{{0, 0}, {0, 0}}));
}
