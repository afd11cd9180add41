// Inserting, extracting, splitting and combining documents; name trees and
// embedded files across documents.

#include <gtest/gtest.h>

#include "cos/text.hpp"
#include "import_fixture.hpp"
#include "organize/dedupe.hpp"
#include "organize/import.hpp"
#include "organize/names.hpp"
#include "organize/outline.hpp"

namespace quillet::organize {
namespace {

using namespace testing;
using cos::Dictionary;

TEST(ImportNames, NamedDestinationsMapThroughDictionaryAndTree) {
  cos::Document source = flat_document(3);
  const auto pages = page_ids(source);
  const uint32_t leaf = source.add_dictionary(
      dict({{"Names", Object(cos::Array{str("deep"), Object(cos::Array{Object(pages[2]), name("Fit")}),
                                        str("both"), Object(cos::Array{Object(pages[0]), name("Fit")})})}}));
  const uint32_t middle = source.add_dictionary(dict({{"Kids", Object(cos::Array{ref(leaf)})}}));
  // A Kids entry that refers back to the tree's root ends there.
  const uint32_t top = source.add_object(Object::null());
  source.set_object(top, 0, Object(dict({{"Kids", Object(cos::Array{ref(middle), ref(top)})}})));
  set_entry(source, root_num(source), "Names", Object(dict({{"Dests", ref(top)}})));
  set_entry(source, root_num(source), "Dests",
            Object(dict({{"both", Object(dict({{"D", Object(cos::Array{Object(pages[1]), name("XYZ")})}}))}})));

  cos::Document target;
  import::CopyContext context(source);
  context.pages[pages[1]] = {40, 0};
  context.pages[pages[2]] = {41, 0};
  auto deep = import::map_destination(context, str("deep"));
  ASSERT_TRUE(deep);
  EXPECT_EQ((*deep->as_array())[0].as_reference(), (cos::ObjectId{41, 0}));
  auto both = import::map_destination(context, name("both"));
  ASSERT_TRUE(both);
  EXPECT_EQ((*both->as_array())[0].as_reference(), (cos::ObjectId{40, 0}));
  EXPECT_FALSE(import::map_destination(context, str("missing")));
  EXPECT_FALSE(import::map_destination(context, Object(cos::Array{Object::integer(3), name("Fit")})));
  EXPECT_FALSE(import::map_destination(context, Object(cos::Array{Object(pages[0]), name("Fit")})));
}

TEST(ImportNames, DestinationChainsStopAfterFourSteps) {
  cos::Document source = flat_document(1);
  const auto page = page_ids(source)[0];
  import::CopyContext context(source);
  context.pages[page] = {9, 0};
  Object value(cos::Array{Object(page), name("Fit")});
  for (int steps = 0; steps <= 5; ++steps) {
    EXPECT_EQ(import::map_destination(context, value).has_value(), steps <= 4) << steps;
    value = Object(dict({{"D", std::move(value)}}));
  }
}

TEST(ImportNames, EmbeddedFileNamesAreMadeUniqueAndSorted) {
  cos::Document doc = flat_document(1);
  const uint32_t js = doc.add_dictionary(dict({{"Names", Object(cos::Array{})}}));
  const uint32_t names = doc.add_dictionary(dict({{"JavaScript", ref(js)}}));
  set_entry(doc, root_num(doc), "Names", ref(names));
  std::vector<NameTreeEntry> entries = {{"b.pdf", Object::integer(1)},
                                        {"a.pdf", Object::integer(2)},
                                        {"a.pdf", Object::integer(3)},
                                        {cos::encode_text_string("a.pdf (2)").bytes, Object::integer(4)},
                                        {"a.pdf", Object::integer(5)}};
  ASSERT_TRUE(store_embedded_files(doc, entries));
  const Dictionary names_dict = object_dict(doc, names);
  EXPECT_TRUE(names_dict.contains("JavaScript"));
  std::vector<NameTreeEntry> stored;
  IdSet visited;
  collect_name_tree(doc, *names_dict.get("EmbeddedFiles"), 0, visited, stored);
  std::vector<std::string> keys;
  for (const auto& e : stored) keys.push_back(e.key + "=" + std::to_string(*e.value.as_integer()));
  EXPECT_EQ(keys, (std::vector<std::string>{"a.pdf=2", "a.pdf (2)=3", "a.pdf (2) (2)=4", "a.pdf (3)=5", "b.pdf=1"}));
  EXPECT_TRUE(store_embedded_files(doc, {}));
}

TEST(ImportInsert, BookmarkOfTheSourceLandsInPageOrder) {
  cos::Document target = text_document(10);
  add_outline(target, {{"one", 0}, {"five", 4}, {"nine", 8}});
  cos::Document source = text_document(3);
  add_outline(source, {{"s1", 0}, {"s3", 2}});
  auto r = import::insert_pages(target, source, "report.final", {0, 1, 2}, 4, false);
  ASSERT_TRUE(r) << r.error().message();
  auto top = outline::list_bookmarks(target, 0, 0, UINT64_MAX);
  std::vector<std::string> titles;
  for (const auto& item : top.items) titles.push_back(item.title + "@" + std::to_string(item.page.value_or(999)));
  EXPECT_EQ(titles, (std::vector<std::string>{"one@0", "report.final@4", "five@7", "nine@11"}));
  EXPECT_FALSE(top.items[1].open);
  auto all = outline::list_bookmarks(target, 5, 0, UINT64_MAX);
  ASSERT_EQ(all.items.size(), 6u);
  EXPECT_EQ(all.items[2].title, "s1");
  EXPECT_EQ(all.items[2].page, 4u);
  EXPECT_EQ(all.items[3].page, 6u);
  EXPECT_EQ(object_dict(target, outline::outline_root(target)->num).get_integer("Count"), 4);
}

TEST(ImportInsert, SourceWithoutOutlineLeavesTheOutlineAlone) {
  cos::Document target = text_document(2);
  cos::Document source = text_document(2);
  auto r = import::insert_pages(target, source, "plain", {1}, 1, false);
  ASSERT_TRUE(r);
  EXPECT_FALSE(outline::outline_root(target));
  EXPECT_EQ(tags_of(target), "0 1 1");
}

TEST(ImportInsert, DuplicatedResourcesMergeIntoExistingOnes) {
  uint32_t font = 0;
  cos::Document doc = text_document(2, &font);
  cos::Document copy = doc.clone();
  auto r = import::import_pages(doc, copy, {0, 1}, 2);
  ASSERT_TRUE(r) << r.error().message();
  for (const auto& id : *r) {
    const Dictionary page = object_dict(doc, id.num);
    EXPECT_EQ(page.get("Resources")->as_dict()->get("Font")->as_dict()->get_reference("F1"), (cos::ObjectId{font, 0}));
  }
  EXPECT_EQ(tags_of(doc), "0 1 0 1");
}

TEST(ImportInsert, FailedCopyLeavesNoObjectBehind) {
  cos::Document source = flat_document(1);
  Object deep = Object::integer(1);
  for (int i = 0; i < 300; ++i) deep = Object(cos::Array{std::move(deep)});
  const uint32_t holder = source.add_object(std::move(deep));
  set_entry(source, page_ids(source)[0].num, "Deep", ref(holder));
  cos::Document target = flat_document(1);
  const auto before = target.object_numbers();
  auto r = import::import_pages(target, source, {0}, 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(target.object_numbers(), before);
  EXPECT_EQ(tags_of(target), "0");
}

// Pages that all share one resources dictionary naming Im1..Im10; page i
// draws Im(i+1).
cos::Document shared_images_document() {
  cos::Document doc = flat_document(10);
  Dictionary xobjects;
  for (int i = 1; i <= 10; ++i) {
    const uint32_t image = add_stream(doc, std::string(4, char('a' + i)),
                                      dict({{"Type", name("XObject")}, {"Subtype", name("Image")}}));
    xobjects.insert("Im" + std::to_string(i), ref(image));
  }
  const uint32_t resources = doc.add_dictionary(dict({{"XObject", Object(std::move(xobjects))}}));
  int i = 0;
  for (const auto& id : page_ids(doc)) {
    ++i;
    set_entry(doc, id.num, "Resources", ref(resources));
    set_entry(doc, id.num, "Contents", ref(add_stream(doc, "q /Im" + std::to_string(i) + " Do Q")));
  }
  return doc;
}

std::vector<std::string> shared_names(const cos::Document& doc) {
  std::vector<std::string> out;
  const auto page = page_ids(doc)[0];
  auto res = doc.resolve(*object_dict(doc, page.num).get("Resources"));
  for (const auto& [k, v] : *res->as_dict()->get("XObject")->as_dict()) out.push_back(k);
  return out;
}

TEST(ImportExtract, UnusedImagesAreDroppedFromSharedResources) {
  cos::Document source = shared_images_document();
  auto one = import::extract_pages(source, {3});
  ASSERT_TRUE(one) << one.error().message();
  EXPECT_EQ(shared_names(*one), std::vector<std::string>{"Im4"});
  auto two = import::extract_pages(source, {4, 1});
  ASSERT_TRUE(two);
  EXPECT_EQ(shared_names(*two), (std::vector<std::string>{"Im2", "Im5"}));
  EXPECT_EQ(tags_of(*two), "4 1");
  EXPECT_EQ(import::extract_pages(source, {10}).error().message(), "page 11 does not exist");
}

TEST(ImportExtract, PatternsAndAnnotationAppearancesKeepTheirImages) {
  cos::Document source = shared_images_document();
  const auto page = page_ids(source)[3];
  const uint32_t resources = object_dict(source, page.num).get_reference("Resources")->num;
  const uint32_t appearance = add_stream(source, "/Im7 Do", dict({{"Resources", ref(resources)}}));
  const uint32_t annot = source.add_dictionary(dict({{"Type", name("Annot")},
                                                     {"Subtype", name("Square")},
                                                     {"Rect", Object(numbers({0, 0, 1, 1}))},
                                                     {"AP", Object(dict({{"N", ref(appearance)}}))}}));
  set_entry(source, page.num, "Annots", Object(cos::Array{ref(annot)}));
  auto out = import::extract_pages(source, {3});
  ASSERT_TRUE(out);
  EXPECT_EQ(shared_names(*out).size(), 10u);
}

TEST(ImportExtract, OnlyBookmarksIntoTheCopiedPagesCome) {
  cos::Document source = text_document(8);
  add_outline(source, {{"first", 0}, {"seventh", 6}, {"heading", -1}});
  auto out = import::extract_pages(source, {0, 1, 2});
  ASSERT_TRUE(out);
  auto list = outline::list_bookmarks(*out, 5, 0, UINT64_MAX);
  ASSERT_EQ(list.items.size(), 1u);
  EXPECT_EQ(list.items[0].title, "first");
  EXPECT_EQ(list.items[0].page, 0u);
}

TEST(ImportSplit, SplitPoints) {
  const struct {
    uint64_t count;
    SplitSpec spec;
    std::vector<PageRange> ranges;
  } cases[] = {
      {10, SplitEveryN{3}, {{0, 3}, {3, 6}, {6, 9}, {9, 10}}},
      {3, SplitEveryN{0}, {{0, 1}, {1, 2}, {2, 3}}},
      {10, SplitEveryN{10}, {{0, 10}}},
      {10, SplitEveryN{25}, {{0, 10}}},
      {10, SplitBefore{{7, 3, 3, 0, 12}}, {{0, 3}, {3, 7}, {7, 10}}},
      {10, SplitBefore{{}}, {{0, 10}}},
      {0, SplitEveryN{3}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_points(c.count, c.spec), c.ranges);
}

TEST(ImportCombine, RepeatedSourcesAreCopiedOnceAndPlacedPerEntry) {
  cos::Document a = text_document(5);
  cos::Document b = text_document(3);
  add_outline(b, {{"b-one", 0}});
  const uint32_t file = add_stream(a, "attached", dict({{"Type", name("EmbeddedFile")}}));
  const uint32_t spec = a.add_dictionary(dict({{"Type", name("Filespec")}, {"EF", Object(dict({{"F", ref(file)}}))}}));
  set_entry(a, root_num(a), "Names",
            Object(dict({{"EmbeddedFiles", Object(dict({{"Names", Object(cos::Array{str("data.csv"), ref(spec)})}}))}})));
  std::vector<import::CombineSource> sources = {
      {"A", &a, 1, std::vector<uint64_t>{0, 1}},
      {"B", &b, 2, std::nullopt},
      {"A again", &a, 1, std::vector<uint64_t>{4}},
  };
  auto r = import::combine_documents(sources, false);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(tags_of(r->document), "0 1 0 1 2 4");
  auto top = outline::list_bookmarks(r->document, 0, 0, UINT64_MAX);
  ASSERT_EQ(top.items.size(), 2u);
  EXPECT_EQ(top.items[0].title, "A");
  EXPECT_EQ(top.items[0].page, 0u);
  EXPECT_EQ(top.items[1].title, "B");
  EXPECT_EQ(top.items[1].page, 2u);
  const Dictionary catalog = object_dict(r->document, root_num(r->document));
  EXPECT_TRUE(catalog.get("PageMode")->is_name("UseOutlines"));
  // The attachment's file specification survives the merge that follows.
  std::vector<NameTreeEntry> files;
  IdSet visited;
  collect_name_tree(r->document, *catalog.get("Names")->as_dict()->get("EmbeddedFiles"), 0, visited, files);
  ASSERT_EQ(files.size(), 1u);
  auto spec_copy = r->document.resolve(files[0].value);
  ASSERT_TRUE(spec_copy->as_dict());
  auto ef = r->document.resolve(*spec_copy->as_dict()->get("EF")->as_dict()->get("F"));
  ASSERT_TRUE(ef->as_stream());
  EXPECT_EQ(ef->as_stream()->data.bytes(), "attached");
  // One font for all pages: the copies of A and B's fonts are merged.
  std::set<cos::ObjectId> fonts;
  for (const auto& id : page_ids(r->document)) {
    fonts.insert(*object_dict(r->document, id.num).get("Resources")->as_dict()->get("Font")->as_dict()->get_reference("F1"));
  }
  EXPECT_EQ(fonts.size(), 1u);
  EXPECT_EQ(import::combine_documents({{"A", &a, 1, std::vector<uint64_t>{5}}}, false).error().message(),
            "page 6 does not exist");
}

TEST(ImportCombine, BuilderAppendsSourcesInTurn) {
  cos::Document a = text_document(2);
  cos::Document b = text_document(1);
  import::CombineBuilder builder;
  ASSERT_TRUE(import::pages_to_new_document(builder, "a", a, std::nullopt));
  ASSERT_TRUE(import::pages_to_new_document(builder, "b", b, std::vector<uint64_t>{0}));
  auto doc = import::split_into_documents(std::move(builder));
  ASSERT_TRUE(doc);
  EXPECT_EQ(tags_of(*doc), "0 1 0");
  EXPECT_EQ(outline::list_bookmarks(*doc, 0, 0, UINT64_MAX).items.size(), 2u);
}

}  // namespace
}  // namespace quillet::organize
