#include <gtest/gtest.h>

#include <cmath>

#include "cos/object.hpp"

using namespace quillet;
using namespace quillet::cos;

namespace {
Dictionary numbered(int n) {
  Dictionary d;
  for (int i = 0; i < n; ++i) d.insert("K" + std::to_string(i), Object::integer(i));
  return d;
}
}  // namespace

TEST(Dictionary, IndexIsBuiltWhenThe32ndKeyArrives) {
  Dictionary d = numbered(31);
  EXPECT_FALSE(d.has_index());
  d.insert("K5", Object::integer(500));  // replacing never builds the index
  EXPECT_FALSE(d.has_index());
  d.insert("K31", Object::integer(31));
  EXPECT_TRUE(d.has_index());
  for (int i = 0; i < 32; ++i) EXPECT_EQ(d.index_of("K" + std::to_string(i)), size_t(i));
  EXPECT_EQ(d.get_integer("K5"), 500);
  EXPECT_FALSE(d.index_of("missing"));
}

TEST(Dictionary, ReplaceKeepsOrderAndRemoveRenumbersTheIndex) {
  Dictionary small;
  small.insert("A", Object::integer(1));
  small.insert("B", Object::integer(2));
  small.insert("C", Object::integer(3));
  small.insert("B", Object::name("x"));
  ASSERT_EQ(small.len(), 3u);
  EXPECT_EQ(small.entries()[1].first, "B");
  EXPECT_TRUE(small.get("B")->is_name("x"));

  for (Dictionary d : {numbered(10), numbered(40)}) {
    auto removed = d.remove("K1");
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->as_integer(), 1);
    EXPECT_FALSE(d.remove("K1"));
    EXPECT_EQ(d.index_of("K0"), 0u);
    EXPECT_EQ(d.index_of("K2"), 1u);
    EXPECT_EQ(d.index_of("K9"), 8u);
    EXPECT_FALSE(d.index_of("K1"));
    d.insert("new", Object::null());
    EXPECT_EQ(d.index_of("new"), d.len() - 1);
  }
  Dictionary shrunk = numbered(40);
  for (int i = 0; i < 35; ++i) shrunk.remove("K" + std::to_string(i));
  EXPECT_TRUE(shrunk.has_index());
  EXPECT_EQ(shrunk.index_of("K39"), 4u);
}

TEST(Dictionary, CopiesKeepTheIndex) {
  Dictionary d = numbered(40);
  Dictionary copy = d;
  EXPECT_TRUE(copy.has_index());
  EXPECT_EQ(copy, d);
  copy.remove("K0");
  EXPECT_EQ(d.index_of("K39"), 39u);
  EXPECT_EQ(copy.index_of("K39"), 38u);
}

TEST(Dictionary, GetInteger) {
  Dictionary d;
  d.insert("a", Object::real(3.0));
  d.insert("b", Object::real(3.5));
  d.insert("c", Object::real(1e300));
  d.insert("d", Object::real(-1e300));
  d.insert("e", Object::name("x"));
  d.insert("f", Object::integer(-7));
  d.insert("g", Object::real(NAN));
  EXPECT_EQ(d.get_integer("a"), 3);
  EXPECT_EQ(d.get_integer("b"), std::nullopt);
  EXPECT_EQ(d.get_integer("c"), INT64_MAX);
  EXPECT_EQ(d.get_integer("d"), INT64_MIN);
  EXPECT_EQ(d.get_integer("e"), std::nullopt);
  EXPECT_EQ(d.get_integer("f"), -7);
  EXPECT_EQ(d.get_integer("g"), std::nullopt);
  EXPECT_EQ(d.get_integer("zz"), std::nullopt);
}

TEST(Object, Equality) {
  EXPECT_NE(Object::string("ab", false), Object::string("ab", true));
  EXPECT_NE(Object::real(NAN), Object::real(NAN));
  EXPECT_EQ(Object::real(0.0), Object::real(-0.0));
  EXPECT_NE(Object::integer(1), Object::real(1.0));
  Dictionary ab, ba;
  ab.insert("A", Object::integer(1));
  ab.insert("B", Object::integer(2));
  ba.insert("B", Object::integer(2));
  ba.insert("A", Object::integer(1));
  EXPECT_NE(Object(ab), Object(ba));
  EXPECT_EQ(Object::reference(3, 1), Object(ObjectId{3, 1}));
  EXPECT_NE(Object::reference(3, 1), Object::reference(3, 0));
}

TEST(StreamData, ViewsAndEquality) {
  auto buf = std::make_shared<const Bytes>("hello world");
  StreamData a = StreamData::view(buf, 6, 11);
  EXPECT_EQ(a.bytes(), "world");
  EXPECT_EQ(a, StreamData::copy_from("world"));
  StreamData bad = StreamData::view(buf, 3, 99);
  EXPECT_TRUE(bad.bytes().empty());
  EXPECT_EQ(bad, StreamData::from_vec(""));
  EXPECT_TRUE(StreamData::view(buf, 5, 2).bytes().empty());

  Stream s(Dictionary{}, StreamData::view(buf, 0, 5));
  Object o(s);
  Object copy = o;
  EXPECT_EQ(copy.as_stream()->data.buffer.get(), buf.get());  // copies never duplicate stream bytes
  EXPECT_EQ(copy, o);
}

TEST(Error, Messages) {
  EXPECT_EQ(Error::syntax("unterminated string", 10).message(), "syntax error at byte 10: unterminated string");
  EXPECT_EQ(Error::not_dictionary({12, 0}).message(), "object 12 0 R is not a dictionary");
  EXPECT_EQ(Error::missing_object(7).message(), "object 7 is missing");
  EXPECT_EQ(Error::decode("x").message(), "stream data could not be decoded: x");
  EXPECT_EQ(Error::unsupported_security("y").message(), "unsupported security: y");
  EXPECT_EQ(Error::not_pdf().message(), "not a PDF file (no %PDF- header)");
  EXPECT_EQ(Error::read_only().message(), "this document was opened read-only with a decode limit and cannot be saved");
}
