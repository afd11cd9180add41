#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "cos/decode.hpp"
#include "cos/object.hpp"
#include "cos/stream_filters.hpp"
#include "filters/chain.hpp"
#include "filters/flate.hpp"

namespace quillet::cos {
namespace {

Stream make_stream(std::vector<Dictionary::Entry> entries, Bytes raw) {
  return Stream(Dictionary(std::move(entries)), std::move(raw));
}

Object names(std::initializer_list<const char*> list) {
  Array a;
  for (const char* n : list) a.push_back(Object::name(n));
  return Object(std::move(a));
}

Bytes filler(size_t n) {
  Bytes b(n, 'x');
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<char>('a' + (i * 7) % 26);
  return b;
}

TEST(StreamDecode, WithoutFilterCopiesRawBytesWithinTheLimit) {
  Stream s = make_stream({}, "hello");
  EXPECT_EQ(s.decode().value(), "hello");
  EXPECT_EQ(s.decode_with_limit(5).value(), "hello");
  auto over = s.decode_with_limit(4);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(), "stream data could not be decoded: decoded output exceeds the limit of 4 bytes");
  // An empty filter array is no filter.
  Stream empty = make_stream({{"Filter", Object(Array{})}}, "abc");
  EXPECT_EQ(empty.decode().value(), "abc");
  // A view outside its buffer decodes to nothing.
  Stream bad = s;
  bad.data.end = 99;
  EXPECT_EQ(bad.decode().value(), "");
}

TEST(StreamDecode, MalformedFilterEntriesAreRefusedByDecodersOnly) {
  const std::string refused =
      "stream data could not be decoded: unsupported filter: /Filter is not a name or an array of names";
  Array mixed{Object::name("FlateDecode"), Object::integer(5)};
  Stream s = make_stream({{"Filter", Object(mixed)}}, filters::flate_encode("data"));
  ASSERT_FALSE(s.decode());
  EXPECT_EQ(s.decode().error().message(), refused);
  EXPECT_EQ(s.decode_with_limit(100).error().message(), refused);
  auto budget = s.decode_for_budget(100);
  ASSERT_FALSE(budget);
  EXPECT_EQ(budget.error().produced, 0u);
  // The lenient chain keeps the names.
  auto chain = Stream::filter_chain(s.dict);
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0].first.kind(), filters::Filter::Kind::Flate);

  Stream by_reference = make_stream({{"Filter", Object::reference(4, 0)}}, "data");
  EXPECT_EQ(by_reference.decode().error().message(), refused);
  EXPECT_TRUE(Stream::filter_chain(by_reference.dict).empty());
  Stream null_filter = make_stream({{"Filter", Object::null()}}, "data");
  EXPECT_EQ(null_filter.decode().value(), "data");
}

TEST(StreamDecode, ParametersPairWithFiltersByPosition) {
  Dictionary predictor;
  predictor.insert("Predictor", Object::integer(12));
  predictor.insert("Columns", Object::integer(4));
  Dictionary two({{"Filter", names({"ASCIIHexDecode", "FlateDecode"})},
                  {"DecodeParms", Object(Array{Object::null(), Object(predictor)})}});
  auto chain = Stream::filter_chain(two);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0].second, filters::FilterParams{});
  EXPECT_EQ(chain[1].second.predictor, 12);
  EXPECT_EQ(chain[1].second.columns, 4);

  // One dictionary for two filters goes with the first; a stream element lends its dictionary.
  Dictionary single({{"Filter", names({"FlateDecode", "LZWDecode"})}, {"DecodeParms", Object(predictor)}});
  chain = Stream::filter_chain(single);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0].second.columns, 4);
  EXPECT_EQ(chain[1].second, filters::FilterParams{});
  Dictionary via_stream(
      {{"Filter", names({"FlateDecode"})}, {"DecodeParms", Object(Array{Object(Stream(predictor, Bytes()))})}});
  EXPECT_EQ(Stream::filter_chain(via_stream)[0].second.predictor, 12);
  Dictionary via_reference(
      {{"Filter", names({"FlateDecode"})}, {"DecodeParms", Object(Array{Object::reference(3, 0)})}});
  EXPECT_EQ(Stream::filter_chain(via_reference)[0].second, filters::FilterParams{});
}

TEST(StreamFilters, ParametersAreIntegersOrTheDefaults) {
  EXPECT_EQ(read_filter_params(nullptr), (filters::FilterParams{1, 1, 8, 1, 1}));

  Dictionary d;
  d.insert("Predictor", Object::integer(12));
  d.insert("Colors", Object::real(3.0));
  d.insert("BitsPerComponent", Object::real(4.5));
  d.insert("Columns", Object::string("5"));
  d.insert("EarlyChange", Object::integer(0));
  EXPECT_EQ(read_filter_params(&d), (filters::FilterParams{12, 3, 8, 1, 0}));

  Dictionary e;
  e.insert("Columns", Object::real(5.0));
  e.insert("Colors", Object::name("Three"));
  e.insert("Predictor", Object::real(1e300));
  EXPECT_EQ(read_filter_params(&e), (filters::FilterParams{INT64_MAX, 1, 8, 5, 1}));
}

TEST(StreamFilters, ChainNextPairsNamesWithParametersAndSkipsCrypt) {
  Dictionary crypt_parms;
  crypt_parms.insert("Name", Object::name("Identity"));
  Dictionary png;
  png.insert("Predictor", Object::integer(12));
  png.insert("Columns", Object::integer(5));

  std::vector<std::string_view> names = {"Crypt", "FlateDecode"};
  std::vector<const Dictionary*> params = {&crypt_parms, &png};
  size_t position = 0;
  auto first = filter_chain_next(names, params, position);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->first.kind(), filters::Filter::Kind::Flate);
  EXPECT_EQ(first->second, (filters::FilterParams{12, 1, 8, 5, 1}));
  EXPECT_FALSE(filter_chain_next(names, params, position));

  // Parameters missing, null or shorter than the names take the defaults.
  names = {"AHx", "LZW", "Foo"};
  params = {nullptr, &png};
  filters::FilterChain chain;
  position = 0;
  while (auto pair = filter_chain_next(names, params, position)) chain.push_back(*pair);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0], (filters::FilterPair{filters::Filter::Kind::AsciiHex, {}}));
  EXPECT_EQ(chain[1].second.columns, 5);
  EXPECT_EQ(chain[2], (filters::FilterPair{filters::Filter::other("Foo"), filters::FilterParams{1, 1, 8, 1, 1}}));
}

TEST(StreamDecode, OuterFilterStopsBeforeImageCodecs) {
  Stream s = make_stream({{"Filter", names({"FlateDecode", "JPXDecode"})}}, filters::flate_encode("jp2 bytes"));
  EXPECT_EQ(s.decode_outer_filter(1000).value(), "jp2 bytes");
  EXPECT_EQ(s.decode().error().message(), "stream data could not be decoded: unsupported filter: JPXDecode");
}

TEST(StreamDecode, CorruptDataFailsStrictAndKeepsThePrefixLeniently) {
  Bytes good = filters::flate_encode(filler(5000));
  Bytes damaged = good.substr(0, good.size() / 2) + Bytes(64, '\xff');
  Stream s = make_stream({{"Filter", Object::name("FlateDecode")}}, damaged);
  auto strict = s.decode();
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().kind(), Error::Kind::Decode);
  EXPECT_TRUE(strict.error().text().starts_with("FlateDecode: corrupt data: ")) << strict.error().text();
  auto lenient = s.decode_with_limit(1 << 20);
  ASSERT_TRUE(lenient) << lenient.error().message();
  EXPECT_GT(lenient->size(), 0u);
  EXPECT_EQ(*lenient, filler(5000).substr(0, lenient->size()));
  EXPECT_FALSE(s.decode_for_budget_strict(1 << 20));
  EXPECT_TRUE(s.decode_for_budget(1 << 20));
}

TEST(StreamDecode, BudgetChargesEveryCodecOutputAndStopsWhenSpent) {
  DecodeBudget fresh;
  EXPECT_EQ(fresh.limit, 268435456u);
  EXPECT_EQ(fresh.remaining, 268435456u);
  EXPECT_EQ(fresh.expansions_left, 50000u);
  EXPECT_TRUE(fresh.seen.empty());

  // Two filters: the hex text and the inflated bytes are both charged.
  const Bytes plain = filler(300);
  const Bytes deflated = filters::flate_encode(plain);
  Bytes hex;
  for (unsigned char c : deflated) hex += fmt::format("{:02x}", c);
  Stream chained = make_stream({{"Filter", names({"ASCIIHexDecode", "FlateDecode"})}}, hex);
  DecodeBudget budget;
  EXPECT_EQ(budget.decode(chained, 1 << 20, &Stream::decode_for_budget).value(), plain);
  EXPECT_EQ(budget.remaining, budget.limit - deflated.size() - plain.size());

  // A small budget that the first stream exceeds: the error names the total, and nothing more is decoded.
  DecodeBudget small;
  small.limit = small.remaining = 1000;
  Stream big = make_stream({{"Filter", Object::name("FlateDecode")}}, filters::flate_encode(filler(3000)));
  auto first = small.decode(big, 1 << 20, &Stream::decode_for_budget);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().message(),
            "stream data could not be decoded: decoded output exceeds the limit of 1000 bytes");
  EXPECT_EQ(small.remaining, 0u);
  Stream tiny = make_stream({}, "x");
  EXPECT_EQ(small.decode(tiny, 1 << 20, &Stream::decode_for_budget).error().message(),
            "stream data could not be decoded: decoded output exceeds the limit of 1000 bytes");
  Stream nothing = make_stream({}, "");
  EXPECT_EQ(small.decode(nothing, 1 << 20, &Stream::decode_for_budget).value(), "");

  // A caller's limit below what remains: its own limit is reported and charged.
  DecodeBudget capped;
  auto limited = capped.decode(big, 100, &Stream::decode_for_budget_strict);
  ASSERT_FALSE(limited);
  EXPECT_EQ(limited.error().message(),
            "stream data could not be decoded: decoded output exceeds the limit of 100 bytes");
  EXPECT_EQ(capped.remaining, capped.limit - 100);
}

TEST(StreamDecode, NewFlateStreamsReplaceFilterInPlaceAndDropParameters) {
  Dictionary dict({{"Type", Object::name("XObject")},
                   {"Filter", Object::name("LZWDecode")},
                   {"DecodeParms", Object(Dictionary())},
                   {"Length", Object::integer(99)}});
  Stream s = Stream::new_flate(dict, "");
  EXPECT_EQ(s.dict.entries()[1].first, "Filter");
  EXPECT_TRUE(s.dict.get("Filter")->is_name("FlateDecode"));
  EXPECT_FALSE(s.dict.contains("DecodeParms"));
  EXPECT_EQ(s.dict.get_integer("Length"), 99);  // left to the writer
  EXPECT_GT(s.data.size(), 0u);
  EXPECT_EQ(s.decode().value(), "");
  EXPECT_EQ(Stream::new_flate(Dictionary(), filler(1000)).decode().value(), filler(1000));
}

}  // namespace
}  // namespace quillet::cos
