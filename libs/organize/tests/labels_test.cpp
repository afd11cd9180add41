// Page labels: the bounded reader, label numbers, Number pages and the writer.

#include <gtest/gtest.h>

#include "info_fixture.hpp"
#include "organize/labels.hpp"

namespace quillet::organize {
namespace {

using namespace testing;

using S = PageLabelStyle;

cos::Dictionary label(std::vector<cos::Dictionary::Entry> entries) { return dict(std::move(entries)); }

// Sets PageLabels to a one-node tree holding the pairs.
void set_nums(cos::Document& doc, cos::Array nums) {
  put_in_catalog(doc, "PageLabels", cos::Object(dict({{"Nums", cos::Object(std::move(nums))}})));
}

std::string read_error(const cos::Document& doc) {
  auto ranges = page_label_ranges(doc);
  return ranges ? "ok" : ranges.error().message();
}

std::string failed(std::string_view detail) { return std::string(kPageLabelsFailed) + std::string(detail); }

TEST(PageLabelRanges, SortedOneRangePerStartPage) {
  cos::Document doc = flat_document(6);
  EXPECT_EQ(page_label_ranges(doc)->size(), 0u);
  set_nums(doc, {cos::Object::integer(3), cos::Object(label({{"S", cos::Object::name("r")}})),
                 cos::Object::integer(0), cos::Object(label({{"S", cos::Object::name("D")}, {"P", text("A-")}})),
                 cos::Object::integer(0), cos::Object(label({{"S", cos::Object::name("A")}, {"St", cos::Object::real(7.0)}})),
                 cos::Object::integer(-1), cos::Object(label({})), cos::Object::real(2.5), cos::Object(label({})),
                 cos::Object::name("x"), cos::Object(label({})), cos::Object::real(4.0),
                 cos::Object(label({{"S", cos::Object::name("Roman")}, {"St", cos::Object::real(2.5)}})),
                 cos::Object::integer(5)});
  auto ranges = page_label_ranges(doc);
  ASSERT_TRUE(ranges);
  const std::vector<PageLabelRange> expected = {
      {"", 0, 7, S::UpperLetters}, {"", 3, 1, S::LowerRoman}, {"", 4, 1, S::None}};
  EXPECT_EQ(*ranges, expected);
}

TEST(PageLabelRanges, FirstNumbers) {
  struct Case {
    cos::Object st;
    const char* style;
    uint32_t first;
  };
  const Case cases[] = {{cos::Object::integer(0), "D", 1},
                        {cos::Object::integer(-5), "D", 1},
                        {cos::Object::real(7.0), "D", 7},
                        {cos::Object::integer(4294967296), nullptr, 4294967295u},
                        {cos::Object::integer(4294967295), "D", 4294967295u}};
  for (const Case& c : cases) {
    cos::Document doc = flat_document(1);
    cos::Dictionary l;
    if (c.style) l.insert("S", cos::Object::name(c.style));
    l.insert("St", c.st);
    set_nums(doc, {cos::Object::integer(0), cos::Object(std::move(l))});
    auto ranges = page_label_ranges(doc);
    ASSERT_TRUE(ranges);
    EXPECT_EQ(ranges->at(0).first_number, c.first);
  }
  cos::Document doc = flat_document(1);
  set_nums(doc, {cos::Object::integer(0),
                 cos::Object(label({{"S", cos::Object::name("D")}, {"St", cos::Object::integer(4294967296)}}))});
  EXPECT_EQ(read_error(doc), failed("a first number exceeds the supported integer range"));
}

TEST(PageLabelRanges, PrefixLimits) {
  cos::Document doc = flat_document(1);
  set_nums(doc, {cos::Object::integer(0), cos::Object(label({{"P", cos::Object::string(std::string(2050, 'p'))}}))});
  EXPECT_EQ(read_error(doc), failed("a decoded prefix exceeds 1024 UTF-8 bytes"));
  set_nums(doc, {cos::Object::integer(0), cos::Object(label({{"P", cos::Object::string(std::string(2051, 'p'))}}))});
  EXPECT_EQ(read_error(doc), failed("a raw prefix exceeds 2050 bytes"));
  set_nums(doc, {cos::Object::integer(0), cos::Object(label({{"P", cos::Object::string(std::string(1024, 'p'))}}))});
  EXPECT_EQ(read_error(doc), "ok");
  // 4,097 prefixes of 1,024 bytes pass the 4 MiB allowance.
  cos::Array nums;
  for (int i = 0; i < 4097; ++i) {
    nums.push_back(cos::Object::integer(i));
    nums.push_back(cos::Object(label({{"P", cos::Object::string(std::string(1024, 'p'))}})));
  }
  set_nums(doc, std::move(nums));
  EXPECT_EQ(read_error(doc), failed("decoded prefixes exceed 4 MiB in total"));
}

TEST(PageLabelRanges, HostileTrees) {
  cos::Document doc = flat_document(1);
  // A Kids array naming one node twice.
  const uint32_t leaf = doc.add_dictionary(dict({{"Nums", cos::Object(cos::Array{})}}));
  put_in_catalog(doc, "PageLabels",
                 cos::Object(dict({{"Kids", cos::Object(cos::Array{cos::Object::reference(leaf, 0),
                                                                   cos::Object::reference(leaf, 0)})}})));
  EXPECT_EQ(read_error(doc), failed("the number tree repeats a node or contains a cycle"));
  // A reference that comes back to itself through another.
  const uint32_t a = doc.next_object_number();
  const uint32_t b = a + 1;
  doc.set_object(a, 0, cos::Object::reference(b, 0));
  doc.set_object(b, 0, cos::Object::reference(a, 0));
  put_in_catalog(doc, "PageLabels", cos::Object::reference(a, 0));
  EXPECT_EQ(read_error(doc), failed("a number tree reference is cyclic or too deeply nested"));
  // 33 levels of Kids below the root; an empty Kids at depth 32 is fine.
  auto chain = [&](int levels, bool empty_last) {
    cos::Dictionary node = empty_last ? dict({{"Kids", cos::Object(cos::Array{})}}) : dict({});
    for (int i = 0; i < levels; ++i) node = dict({{"Kids", cos::Object(cos::Array{cos::Object(std::move(node))})}});
    put_in_catalog(doc, "PageLabels", cos::Object(std::move(node)));
  };
  chain(33, false);
  EXPECT_EQ(read_error(doc), failed("the number tree is too deep"));
  chain(32, true);
  EXPECT_EQ(read_error(doc), "ok");
  // 200,000 pairs at the root: the root itself took one from the allowance.
  cos::Array nums(400000, cos::Object::integer(1));
  set_nums(doc, nums);
  EXPECT_EQ(read_error(doc), failed("the number tree has too many entries"));
  nums.pop_back();
  nums.pop_back();
  set_nums(doc, nums);
  EXPECT_EQ(read_error(doc), "ok");
}

TEST(LabelNumbers, Formatting) {
  EXPECT_EQ(*format_label_number(S::Decimal, 0, 1024), "0");
  EXPECT_EQ(*format_label_number(S::Decimal, 4294967295u, 1024), "4294967295");
  EXPECT_EQ(*format_label_number(S::LowerLetters, 0, 1024), "a");
  EXPECT_EQ(*format_label_number(S::LowerLetters, 28, 1024), "bb");
  EXPECT_EQ(*format_label_number(S::UpperLetters, 703, 1024), std::string(28, 'A'));
  EXPECT_EQ(*format_label_number(S::LowerLetters, 78, 3), "zzz");
  EXPECT_FALSE(format_label_number(S::LowerLetters, 79, 3));
  EXPECT_EQ(*format_label_number(S::UpperRoman, 1994, 1024), "MCMXCIV");
  EXPECT_EQ(*format_label_number(S::LowerRoman, 4000, 1024), "mmmm");
  EXPECT_EQ(*format_label_number(S::LowerRoman, 0, 1024), "");
  EXPECT_EQ(*format_label_number(S::None, 5, 0), "");
  auto refused = format_label_number(S::LowerRoman, 8888, 10);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), failed("a label exceeds 1024 UTF-8 bytes"));
  EXPECT_EQ(label_number_text(S::LowerLetters, 26 * 1024 + 1), "26625");
}

TEST(LabelNumbers, PageNumberWithinRange) {
  const PageLabelRange range{"", 10, 5, S::Decimal};
  EXPECT_EQ(*page_label_number(range, 12), 7u);
  EXPECT_EQ(page_label_number(range, 9).error().message(), failed("a page number is too large"));
  const PageLabelRange top{"", 0, 4294967295u, S::Decimal};
  EXPECT_EQ(*page_label_number(top, 0), 4294967295u);
  EXPECT_EQ(page_label_number(top, 1).error().message(), failed("a page number overflows"));
  EXPECT_EQ(*page_label_number(PageLabelRange{"x", 10, 3, S::None}, 2), 3u);
}

TEST(SetPageLabels, SpanKeepsTheLabelsAfterIt) {
  cos::Document doc = flat_document(8);
  ASSERT_TRUE(set_page_labels(doc, 2, 4, S::LowerRoman, "", 1));
  const std::vector<PageLabelRange> expected = {{"", 0, 1, S::Decimal}, {"", 2, 1, S::LowerRoman},
                                                {"", 5, 6, S::Decimal}};
  EXPECT_EQ(*page_label_ranges(doc), expected);
  // Ending on the last page adds no continuation.
  cos::Document tail = flat_document(5);
  ASSERT_TRUE(set_page_labels(tail, 2, 4, S::UpperLetters, "App-", 0));
  const std::vector<PageLabelRange> tail_expected = {{"", 0, 1, S::Decimal}, {"App-", 2, 1, S::UpperLetters}};
  EXPECT_EQ(*page_label_ranges(tail), tail_expected);
}

TEST(SetPageLabels, RedundantRangesAndDefaultsVanish) {
  cos::Document doc = flat_document(6);
  ASSERT_TRUE(set_page_labels(doc, 1, 2, S::Decimal, "", 2));
  EXPECT_FALSE(catalog_dict(doc).contains("PageLabels"));
  ASSERT_TRUE(set_page_labels(doc, 0, 5, S::LowerRoman, "", 1));
  EXPECT_TRUE(catalog_dict(doc).contains("PageLabels"));
  ASSERT_TRUE(set_page_labels(doc, 0, 5, S::Decimal, "", 1));
  EXPECT_FALSE(catalog_dict(doc).contains("PageLabels"));
}

TEST(SetPageLabels, Refusals) {
  cos::Document doc = flat_document(5);
  EXPECT_EQ(set_page_labels(doc, 9, 99, S::Decimal, std::string(1025, 'p'), 1).error().message(),
            failed("a prefix exceeds 1024 UTF-8 bytes"));
  EXPECT_EQ(set_page_labels(doc, 0, 5, S::Decimal, "", 1).error(), Error::page_out_of_range(5));
  EXPECT_EQ(set_page_labels(doc, 0, 5, S::Decimal, "", 1).error().message(), "page 6 does not exist");
  EXPECT_EQ(set_page_labels(doc, 3, 2, S::Decimal, "", 1).error(), Error::page_out_of_range(3));
  EXPECT_EQ(set_page_labels(doc, 3, 4, S::Decimal, "", 4294967295u).error().message(),
            failed("a page number overflows"));
  EXPECT_FALSE(catalog_dict(doc).contains("PageLabels"));
}

TEST(WritePageLabels, StoresOneNodeThatReadsBackSorted) {
  cos::Document doc = flat_document(6);
  std::vector<PageLabelRange> ranges = {{"", 4, 1, S::None}, {"B-", 2, 3, S::UpperRoman}, {"", 0, 1, S::Decimal}};
  ASSERT_TRUE(write_page_labels(doc, ranges));
  std::vector<PageLabelRange> sorted = {ranges[2], ranges[1], ranges[0]};
  EXPECT_EQ(*page_label_ranges(doc), sorted);
  const cos::Dictionary catalog = catalog_dict(doc);
  const cos::Dictionary root = object_dict(doc, catalog.get_reference("PageLabels")->num);
  EXPECT_EQ(root.len(), 1u);
  const cos::Array& nums = *root.get("Nums")->as_array();
  ASSERT_EQ(nums.size(), 6u);
  EXPECT_EQ(object_dict(doc, nums[1].as_reference()->num), label({{"S", cos::Object::name("D")}}));
  EXPECT_EQ(object_dict(doc, nums[3].as_reference()->num),
            label({{"S", cos::Object::name("R")}, {"P", text("B-")}, {"St", cos::Object::integer(3)}}));
  EXPECT_EQ(object_dict(doc, nums[5].as_reference()->num), label({}));
}

TEST(WritePageLabels, Limits) {
  cos::Document doc = flat_document(20000);
  auto error_of = [&](std::vector<PageLabelRange> ranges) {
    auto written = write_page_labels(doc, std::move(ranges));
    return written ? std::string("ok") : written.error().message();
  };
  EXPECT_EQ(error_of({{"", 3, 1, S::Decimal}, {"", 3, 2, S::Decimal}}), failed("range start pages must be unique"));
  EXPECT_EQ(error_of({{"", 0, 0, S::Decimal}}), failed("range starts and first numbers must be valid positive PDF integers"));
  EXPECT_EQ(error_of({{"", 0, 4294967295u, S::Decimal}}), failed("a page number overflows"));
  EXPECT_EQ(error_of({{std::string(1020, 'p'), 0, 1, S::Decimal}}), failed("a label exceeds 1024 UTF-8 bytes"));
  EXPECT_EQ(error_of({{std::string(1020, 'p'), 0, 1, S::Decimal}, {"", 9999, 1, S::Decimal}}), "ok");
  // The longest roman numeral of 1 to 400 is that of 388.
  EXPECT_EQ(error_of({{std::string(1014, 'p'), 0, 1, S::LowerRoman}, {"", 400, 1, S::Decimal}}),
            failed("a label exceeds 1024 UTF-8 bytes"));
  EXPECT_EQ(error_of({{std::string(1013, 'p'), 0, 1, S::LowerRoman}, {"", 400, 1, S::Decimal}}), "ok");
  EXPECT_EQ(error_of(std::vector<PageLabelRange>(kMaxLabelRanges)), failed("the number tree has too many entries"));
}

TEST(WritePageLabels, ManyRangesInOneNode) {
  cos::Document doc = flat_document(1);
  std::vector<PageLabelRange> ranges(kMaxLabelRanges - 1);
  for (size_t i = 0; i < ranges.size(); ++i) ranges[i].start_page = i;
  ASSERT_TRUE(write_page_labels(doc, ranges));
  auto read = page_label_ranges(doc);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), ranges.size());
}

}  // namespace
}  // namespace quillet::organize
