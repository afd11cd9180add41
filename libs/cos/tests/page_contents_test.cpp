#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cos/decode.hpp"
#include "cos/document.hpp"
#include "cos/page_contents.hpp"

using namespace quillet::cos;

namespace {

Object ref(uint32_t num) { return Object::reference(num, 0); }

Object plain(std::string bytes) { return Object(Stream(Dictionary(), Bytes(std::move(bytes)))); }

Object with_filter(std::string_view filter, std::string bytes) {
  Dictionary d;
  d.insert("Filter", Object::name(filter));
  return Object(Stream(std::move(d), Bytes(std::move(bytes))));
}

// The decoded bytes of each entry, or "error: <message>".
std::vector<std::string> parts(DecodeBudget& budget, const Document& doc, const Object& contents) {
  std::vector<std::string> out;
  for (const Result<Bytes>& part : page_contents(budget, doc, contents)) {
    out.push_back(part ? *part : "error: " + part.error().message());
  }
  return out;
}

}  // namespace

TEST(PageContents, StreamsAndArrays) {
  Document doc;
  doc.set_object(6, 0, plain("q Q"));
  doc.set_object(7, 0, Object(Stream::new_flate(Dictionary(), "BT ET")));
  doc.set_object(8, 0, Object(Array{ref(6), ref(7)}));
  doc.set_object(9, 0, Object::integer(3));

  using List = std::vector<std::string>;
  struct Case {
    Object contents;
    List expected;
  } cases[] = {
      {ref(6), List{"q Q"}},
      {ref(7), List{"BT ET"}},
      {plain("0 g"), List{"0 g"}},
      // A missing object and elements that are not streams get no entry.
      {Object(Array{ref(5), ref(6)}), List{"q Q"}},
      {Object(Array{Object::integer(1), ref(7), Object(Dictionary()), ref(9), ref(8), plain("x")}), List{"BT ET", "x"}},
      {ref(8), List{"q Q", "BT ET"}},
      {Object(Array{ref(6), ref(6)}), List{"q Q", "q Q"}},
      {Object(Dictionary()), List{}},
      {Object(), List{}},
      {ref(5), List{}},
      {ref(9), List{}},
      {Object(Array{}), List{}},
  };
  for (const Case& c : cases) {
    DecodeBudget budget;
    EXPECT_EQ(parts(budget, doc, c.contents), c.expected) << &c - cases;
  }
}

TEST(PageContents, FailuresDoNotStopTheWalk) {
  Document doc;
  doc.set_object(5, 0, with_filter("NoSuchFilter", "abc"));
  doc.set_object(6, 0, plain("q Q"));
  DecodeBudget budget;
  const std::vector<Result<Bytes>> result = page_contents(budget, doc, Object(Array{ref(5), ref(6)}));
  ASSERT_EQ(result.size(), 2u);
  ASSERT_FALSE(result[0]);
  EXPECT_EQ(result[0].error().kind(), Error::Kind::Decode);
  ASSERT_TRUE(result[1]);
  EXPECT_EQ(*result[1], "q Q");
}

TEST(PageContents, ChargesTheBudget) {
  Document doc;
  doc.set_object(5, 0, plain(std::string(600, 'a')));
  doc.set_object(6, 0, plain(std::string(300, 'b')));
  doc.set_object(7, 0, plain(""));
  doc.set_object(8, 0, plain(std::string(100, 'c')));

  DecodeBudget budget;
  budget.limit = budget.remaining = 1000;
  // 600 fits, 300 fits (100 left), the empty stream costs nothing, 100 uses
  // up the rest.
  const auto first = page_contents(budget, doc, Object(Array{ref(5), ref(6), ref(7), ref(8)}));
  ASSERT_EQ(first.size(), 4u);
  for (const auto& part : first) EXPECT_TRUE(part);
  EXPECT_EQ(budget.remaining, 0u);

  // With nothing left, a stream with data fails without being decoded; an
  // empty one still succeeds.
  const auto second = page_contents(budget, doc, Object(Array{ref(6), ref(7)}));
  ASSERT_EQ(second.size(), 2u);
  ASSERT_FALSE(second[0]);
  EXPECT_EQ(second[0].error().kind(), Error::Kind::Decode);
  EXPECT_NE(second[0].error().message().find("1000"), std::string::npos) << second[0].error().message();
  ASSERT_TRUE(second[1]);
  EXPECT_EQ(*second[1], "");

  // A stream larger than what remains fails, and the budget is spent.
  DecodeBudget small;
  small.limit = small.remaining = 500;
  const auto third = page_contents(small, doc, Object(Array{ref(5), ref(8)}));
  ASSERT_EQ(third.size(), 2u);
  EXPECT_FALSE(third[0]);
  EXPECT_FALSE(third[1]);
  EXPECT_EQ(small.remaining, 0u);
}
