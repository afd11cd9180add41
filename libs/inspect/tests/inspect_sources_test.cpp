// The inspection's object sources: conversion of our values, reference
// following, the catalog, the page-tree walk and page fonts, over our own
// model, over the object reader and over a table of objects.

#include <gtest/gtest.h>

#include "cos/parser.hpp"
#include "inspect_fixture.hpp"
#include "pdf_fixture.hpp"

using namespace quillet;
using namespace quillet::inspect;
using namespace quillet::inspect::testing;
using namespace quillet::interpreter::testing;

namespace {

cos::Object parse(const std::string& text) {
  auto parsed = cos::parse_indirect_object("1 0 obj " + text + " endobj", 0);
  EXPECT_TRUE(parsed) << text;
  return parsed ? parsed->object : cos::Object();
}

// Objects by id, for the algorithms shared by both sources.
class TableSource : public ObjectSource {
 public:
  std::map<cos::ObjectId, cos::Object> objects;
  cos::Dictionary trail;

  void set(uint32_t num, const std::string& text) { objects[{num, 0}] = parse(text); }
  const SourceDictionary& trailer() const override { return trail; }
  SourceResult<const SourceValue*> object(cos::ObjectId id) const override {
    auto it = objects.find(id);
    if (it == objects.end()) return std::unexpected(SourceError::object_not_found(id));
    return &it->second;
  }
  bool is_encrypted() const override { return false; }

 protected:
  uint32_t reference_limit() const override { return kCosReferenceLimit; }
};

cos::Object nested_arrays(size_t levels) {
  cos::Object value = cos::Object::integer(1);
  for (size_t i = 0; i < levels; ++i) value = cos::Object(cos::Array{std::move(value)});
  return value;
}

}  // namespace

TEST(InspectConversion, NestingLimit) {
  EXPECT_TRUE(walk_object_tree(nested_arrays(100), 0));
  auto deep = walk_object_tree(nested_arrays(101), 0);
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().kind(), SourceError::Kind::NestingLimit);
  EXPECT_EQ(deep.error().message(),
            "object graph traversal reached the nesting-depth limit, may indicate a reference cycle");
  EXPECT_TRUE(walk_dictionary(cos::Dictionary{}, 100));
  cos::Dictionary one;
  one.insert("A", cos::Object::integer(1));
  EXPECT_FALSE(walk_dictionary(one, 100));
  EXPECT_TRUE(walk_dictionary(one, 99));
}

TEST(InspectConversion, ValuesKeepTheirForm) {
  auto real = walk_object_tree(cos::Object::real(0.1), 0);
  EXPECT_EQ(*real->as_real(), static_cast<double>(0.1f));
  EXPECT_TRUE(std::isinf(*walk_object_tree(cos::Object::real(1e300), 0)->as_real()));
  auto hex = walk_object_tree(cos::Object::string("ab", true), 0);
  EXPECT_TRUE(hex->as_string()->hex);
  auto ref = walk_object_tree(cos::Object::reference(99, 2), 0);
  EXPECT_EQ(ref->as_reference(), (cos::ObjectId{99, 2}));

  cos::Dictionary dict;
  dict.insert("Length", cos::Object::reference(7, 0));
  dict.insert("Filter", cos::Object::name("FlateDecode"));
  auto buffer = std::make_shared<const std::string>("0123456789");
  auto inside = walk_object_tree(cos::Object(cos::Stream(dict, cos::StreamData::view(buffer, 2, 6))), 0);
  EXPECT_EQ(inside->as_stream()->data.bytes(), "2345");
  EXPECT_EQ(inside->as_stream()->dict.get("Length")->as_integer(), 4);
  EXPECT_EQ(inside->as_stream()->dict.entries()[0].first, "Length");  // keeps its place
  auto outside = walk_object_tree(cos::Object(cos::Stream(dict, cos::StreamData::view(buffer, 2, 60))), 0);
  EXPECT_EQ(outside->as_stream()->data.size(), 0u);
  EXPECT_EQ(outside->as_stream()->dict.get("Length")->as_integer(), 0);
}

TEST(InspectSources, ReferenceChains) {
  for (size_t n : {127u, 128u}) {
    TableSource src;
    for (size_t i = 0; i + 1 < n; ++i) src.set(static_cast<uint32_t>(4 + i), fmt::format("{} 0 R", 5 + i));
    src.set(static_cast<uint32_t>(4 + n - 1), "42");
    auto r = src.resolve(cos::Object::reference(4, 0));
    if (n == 127) {
      ASSERT_TRUE(r);
      EXPECT_EQ(r->value->as_integer(), 42);
      EXPECT_EQ(r->id, (cos::ObjectId{static_cast<uint32_t>(4 + n - 1), 0}));
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message(), "dereferencing object reached limit, may indicate a reference cycle");
    }
  }
  TableSource self;
  self.set(4, "4 0 R");
  EXPECT_EQ(self.resolve(cos::Object::reference(4, 0)).error().kind(), SourceError::Kind::ReferenceLimit);
  auto direct = self.resolve(cos::Object::integer(3));
  EXPECT_FALSE(direct->id);
}

TEST(InspectSources, CatalogAndDictionaryErrors) {
  TableSource src;
  EXPECT_EQ(src.catalog().error().message(), "missing required dictionary key \"Root\"");
  src.trail.insert("Root", parse("<< /Type /Catalog >>"));
  EXPECT_EQ(src.catalog().error().message(),
            "object has wrong type; expected type Reference but found type Dictionary");
  src.set(5, "<< /Length 0 >> stream\n\nendstream");
  EXPECT_EQ(src.dictionary({5, 0}).error().message(),
            "object has wrong type; expected type Dictionary but found type Stream");
  EXPECT_EQ(src.dictionary({6, 0}).error().message(), "object ID 6 0 not found");
}

TEST(InspectSources, PageTreeWalk) {
  TableSource src;
  src.trail.insert("Root", cos::Object::reference(1, 0));
  src.set(1, "<< /Pages 2 0 R >>");
  src.set(2, "<< /Type /Pages /Kids 9 0 R >>");
  src.set(9, "[3 0 R 1 null 4 0 R 5 0 R 2 0 R 3 0 R 6 0 R]");
  src.set(3, "<< /Type /Page >>");
  src.set(4, "<< /Type /Pages /Kids [7 0 R] >>");
  src.set(5, "<< /Kids [8 0 R] >>");  // no Type: neither listed nor walked
  src.set(6, "<< /Linearized 1 >>");
  src.set(7, "<< /Type /Page >>");
  src.set(8, "<< /Type /Page >>");
  EXPECT_EQ(src.page_references(), (std::vector<cos::ObjectId>{{3, 0}, {7, 0}}));
  src.set(1, "<< /Pages << /Type /Pages /Kids [3 0 R] >> >>");
  EXPECT_TRUE(src.page_references().empty());

  // Below 256 levels of Pages nodes the pages are left out.
  TableSource deep;
  deep.trail.insert("Root", cos::Object::reference(1, 0));
  deep.set(1, "<< /Pages 10 0 R >>");
  for (uint32_t level = 0; level <= 257; ++level) {
    deep.set(10 + level, fmt::format("<< /Type /Pages /Kids [{} 0 R 1000 0 R] >>", 11 + level));
  }
  deep.set(1000, "<< /Type /Page >>");
  deep.set(268, "<< /Type /Page >>");
  EXPECT_EQ(deep.page_references(), (std::vector<cos::ObjectId>{{1000, 0}}));
}

TEST(InspectSources, PageFonts) {
  TableSource src;
  src.set(
      3,
      "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 10 0 R /F2 11 0 R /S 12 0 R /N /X /D 99 0 R >> >> >>");
  src.set(2, "<< /Type /Pages /Parent 1 0 R /Resources 20 0 R >>");
  src.set(1, "<< /Type /Pages /Resources << /Font << /F4 14 0 R >> >> >>");
  src.set(20, "<< /Font << /F1 13 0 R /F3 13 0 R >> >>");
  src.set(10, "<< /BaseFont /A >>");
  src.set(11, "<< /BaseFont /B >>");
  src.set(12, "<< /Length 0 >> stream\n\nendstream");
  src.set(13, "<< /BaseFont /C >>");
  src.set(14, "<< /BaseFont /D >>");
  auto fonts = src.page_fonts({3, 0});
  ASSERT_TRUE(fonts);
  std::vector<std::string> names;
  for (const auto& [name, dict] : *fonts) names.push_back(name + "=" + std::string(*dict->get("BaseFont")->as_name()));
  // The page's own definition wins; a direct Resources of an ancestor counts.
  EXPECT_EQ(names, (std::vector<std::string>{"F1=A", "F2=B", "F3=C", "F4=D"}));

  src.set(1, "<< /Type /Pages /Parent 3 0 R >>");
  EXPECT_EQ(src.page_fonts({3, 0}).error().message(), "reference cycle with object ID 3 0");

  TableSource chain;
  for (uint32_t i = 1; i <= 101; ++i) chain.set(i, fmt::format("<< /Parent {} 0 R >>", i + 1));
  chain.set(102, "<< >>");
  EXPECT_EQ(chain.page_fonts({1, 0}).error().kind(), SourceError::Kind::NestingLimit);
  chain.set(50, "<< /Parent 7 >>");
  EXPECT_TRUE(chain.page_fonts({1, 0}));
}

TEST(InspectSources, OwnModel) {
  DocRecipe recipe;
  recipe.pages = {"", "/Extra 3 3 R"};
  recipe.extra = {"6 0 R", "7 0 R", std::string(105, '[') + "1" + std::string(105, ']'),
                  stream_object("/Type /XObject", "data")};
  auto src = own_source(doc_pdf(recipe));
  ASSERT_TRUE(src);
  EXPECT_FALSE(src->is_encrypted());
  EXPECT_EQ(src->page_references(), (std::vector<cos::ObjectId>{{3, 0}, {4, 0}}));
  EXPECT_EQ(src->object({3, 3}).error().message(), "object ID 3 3 not found");
  EXPECT_FALSE(src->conversion_failed());
  auto chain = src->resolve(cos::Object::reference(5, 0));
  ASSERT_FALSE(chain);  // ends in the unconvertible object
  EXPECT_EQ(chain.error().message(), "object ID 7 0 not found");
  EXPECT_TRUE(src->conversion_failed());
  auto stream = src->object({8, 0});
  ASSERT_TRUE(stream);
  EXPECT_EQ((*stream)->as_stream()->data.bytes(), "data");
}

TEST(InspectSources, ObjectReader) {
  DocRecipe recipe;
  recipe.pages = {"/Resources << /Font << /F1 4 0 R >> >>"};
  recipe.extra = {"<< /Type /Font /BaseFont /Helvetica >>", "6 0 R", stream_object("/Kind /Data", "raw bytes")};
  const std::string pdf = doc_pdf(recipe);
  auto reader = reader_source(pdf, std::nullopt);
  ASSERT_TRUE(reader) << reader.error();
  const ObjectSource& src = **reader;
  EXPECT_EQ(src.page_references(), (std::vector<cos::ObjectId>{{3, 0}}));
  auto fonts = src.page_fonts({3, 0});
  ASSERT_TRUE(fonts);
  ASSERT_EQ(fonts->size(), 1u);
  auto r = src.resolve(cos::Object::reference(5, 0));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->id, (cos::ObjectId{6, 0}));
  EXPECT_EQ(r->value->as_stream()->data.bytes(), "raw bytes");
  EXPECT_FALSE(src.object({4, 1}));
  auto decoded = src.decode_stream(cos::ObjectId{6, 0}, *r->value->as_stream(), 4);
  EXPECT_FALSE(decoded);

  auto garbage = reader_source("this is not a PDF at all", std::nullopt);
  if (!garbage) {
    EXPECT_FALSE(garbage.error().empty());
  }
}

TEST(InspectSources, PushChildReferences) {
  const cos::Array kids = {cos::Object::reference(3, 0), cos::Object::reference(5, 0), cos::Object(cos::Dictionary{}),
                           cos::Object::integer(4), cos::Object::reference(7, 1)};
  std::vector<PageWalkEntry> stack{{{1, 0}, 0}};
  push_child_references(stack, kids, 2);
  std::vector<std::pair<uint32_t, uint64_t>> seen;
  for (const PageWalkEntry& e : stack) seen.emplace_back(e.id.num, e.depth);
  EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint64_t>>{{1, 0}, {7, 3}, {5, 3}, {3, 3}}));
}

// An encrypted file through the object reader: the password opens it and the
// source tells that it was decrypted.
TEST(InspectSources, ObjectReaderEncrypted) {
  if (!testsupport::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const auto file = testsupport::file_needing_its_password();
  if (!file) {
    GTEST_SKIP() << "the corpus folder " << corpus_dir() << " has no encrypted file whose user password passwords.tsv gives";
  }
  SCOPED_TRACE(file->name);
  const auto bytes = read_file(file->path);
  ASSERT_TRUE(bytes);
  EXPECT_FALSE(reader_source(*bytes, std::nullopt));
  EXPECT_FALSE(reader_source(*bytes, "wrong"));
  auto reader = reader_source(*bytes, file->user);
  ASSERT_TRUE(reader) << reader.error();
  EXPECT_TRUE((*reader)->is_encrypted());
  EXPECT_FALSE((*reader)->page_references().empty());
}
