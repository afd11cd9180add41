// Duplicating and replacing pages.

#include <gtest/gtest.h>

#include "organize/pages.hpp"
#include "pages_fixture.hpp"

namespace quillet::organize {
namespace {

using cos::Array;
using cos::Dictionary;
using cos::Object;
using namespace testing;

TEST(DuplicatePages, CopiesFollowTheLastSelectedPageOrGoWhereAsked) {
  cos::Document doc = flat_document(4);
  ASSERT_TRUE(duplicate_pages(doc, std::nullopt, std::vector<uint64_t>{2, 0}));
  EXPECT_EQ(page_tags(doc), "0 1 2 0 2 3");
  const auto pages = *collect_pages(doc);
  EXPECT_NE(pages[3].id, pages[0].id);

  cos::Document front = flat_document(4);
  ASSERT_TRUE(duplicate_pages(front, 0, std::vector<uint64_t>{2, 0, 2}));
  EXPECT_EQ(page_tags(front), "0 2 0 1 2 3");
}

TEST(DuplicatePages, EmptyListChangesNothing) {
  cos::Document empty;
  const auto before = overlay(empty);
  EXPECT_TRUE(duplicate_pages(empty, std::nullopt, {}));
  EXPECT_EQ(overlay(empty), before);
  EXPECT_EQ(duplicate_pages(empty, std::nullopt, std::vector<uint64_t>{0}).error().message(),
            "the document's page tree lists no pages: the file is damaged");

  cos::Document no_tree;
  no_tree.trailer.remove("Root");
  EXPECT_EQ(duplicate_pages(no_tree, std::nullopt, {}).error(), Error::no_page_tree());
}

// Pages with content streams and a crop box on the target side.
cos::Document with_contents(int count, const char* prefix, bool crop) {
  cos::Document doc = flat_document(count);
  for (const PageEntry& page : std::vector<PageEntry>(*collect_pages(doc))) {
    Dictionary d = object_dict(doc, page.id.num);
    const std::string text = std::string(prefix) + d.get("T")->as_string()->bytes;
    d.insert("Contents", Object::reference(doc.add_object(Object(cos::Stream(Dictionary(), cos::Bytes(text)))), 0));
    d.insert("Resources", Object(dict({{"ProcSet", Object(Array{Object::name("PDF")})}})));
    if (crop) d.insert("CropBox", Object(numbers({0, 0, 1, 50})));
    doc.set_object(page.id.num, page.id.gen, Object(d));
  }
  return doc;
}

std::string content_of(const cos::Document& doc, const Dictionary& page) {
  const Object* contents = page.get("Contents");
  if (contents == nullptr) return "none";
  return std::string(doc.resolve(*contents)->as_stream()->data.bytes());
}

TEST(ReplacePages, TargetsKeepTheirIdentityAndComments) {
  cos::Document doc = with_contents(3, "old ", true);
  const auto before = *collect_pages(doc);
  const uint32_t note = doc.add_dictionary(dict({{"Subtype", Object::name("Text")}}));
  Dictionary first = object_dict(doc, before[0].id.num);
  first.insert("Annots", Object(Array{Object::reference(note, 0)}));
  doc.set_object(before[0].id.num, 0, Object(first));
  const cos::Document source = with_contents(2, "new ", false);

  ASSERT_TRUE(replace_pages(doc, std::vector<uint64_t>{0, 2}, source, std::vector<uint64_t>{1, 0}));
  const auto after = *collect_pages(doc);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].id, before[0].id);
  EXPECT_EQ(after[2].id, before[2].id);
  const Dictionary page0 = object_dict(doc, after[0].id.num);
  EXPECT_EQ(content_of(doc, page0), "new 1");
  EXPECT_EQ(*page0.get("MediaBox"), Object(numbers({0, 0, 2, 100})));
  EXPECT_FALSE(page0.contains("CropBox"));  // the source had none
  EXPECT_EQ(*page0.get("Annots"), Object(Array{Object::reference(note, 0)}));
  EXPECT_EQ(content_of(doc, object_dict(doc, after[2].id.num)), "new 0");
  EXPECT_EQ(content_of(doc, object_dict(doc, after[1].id.num)), "old 1");
}

TEST(ReplacePages, CountsMustPairUp) {
  cos::Document doc = with_contents(3, "old ", false);
  const cos::Document source = with_contents(2, "new ", false);
  const auto before = overlay(doc);
  EXPECT_EQ(replace_pages(doc, std::vector<uint64_t>{0, 1, 2}, source, std::vector<uint64_t>{0, 1}).error().message(),
            "2 pages can't replace 3");
  EXPECT_EQ(replace_pages(doc, {}, source, {}).error().message(), "0 pages can't replace 0");
  EXPECT_EQ(replace_pages(doc, std::vector<uint64_t>{3}, source, std::vector<uint64_t>{0}).error(),
            Error::page_out_of_range(3));
  EXPECT_EQ(overlay(doc), before);
  EXPECT_EQ(replace_pages(doc, std::vector<uint64_t>{0}, source, std::vector<uint64_t>{5}).error(),
            Error::page_out_of_range(5));
}

}  // namespace
}  // namespace quillet::organize
