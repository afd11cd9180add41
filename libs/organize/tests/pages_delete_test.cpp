// Deleting pages: the tree, form widgets, destinations that led to the pages,
// and the freed page objects.

#include <gtest/gtest.h>

#include "organize/labels.hpp"
#include "organize/pages.hpp"
#include "pages_fixture.hpp"

namespace quillet::organize {
namespace {

using cos::Array;
using cos::Dictionary;
using cos::Object;
using cos::ObjectId;
using namespace testing;

Object ref(ObjectId id) { return Object(id); }
Object ref(uint32_t num) { return Object::reference(num, 0); }
Object str(const char* text) { return Object::string(text); }

void set_catalog_key(cos::Document& doc, const char* key, Object value) {
  Dictionary catalog = object_dict(doc, root_num(doc));
  catalog.insert(key, std::move(value));
  doc.set_object(root_num(doc), 0, Object(catalog));
}

void add_annots(cos::Document& doc, ObjectId page, Array annots) {
  Dictionary d = object_dict(doc, page.num);
  d.insert("Annots", Object(std::move(annots)));
  doc.set_object(page.num, page.gen, Object(d));
}

TEST(DeletePages, RemovesPagesAndFreesTheirObjects) {
  cos::Document doc = flat_document(5);
  const auto pages = *collect_pages(doc);
  ASSERT_TRUE(delete_pages(doc, std::vector<uint64_t>{3, 1, 3}));
  EXPECT_EQ(page_tags(doc), "0 2 4");
  for (uint64_t i : {1, 3}) {
    EXPECT_TRUE(doc.get_object(pages[i].id.num)->is_null());
    EXPECT_EQ(doc.generation(pages[i].id.num), 1);
  }
}

TEST(DeletePages, RefusesToLeaveNoPage) {
  cos::Document doc = flat_document(2);
  const auto before = overlay(doc);
  EXPECT_EQ(delete_pages(doc, std::vector<uint64_t>{0, 1}).error().message(),
            "a document must keep at least one page");
  EXPECT_EQ(delete_pages(doc, std::vector<uint64_t>{2}).error(), Error::page_out_of_range(2));
  EXPECT_EQ(overlay(doc), before);

  ASSERT_TRUE(delete_pages(doc, {}));
  EXPECT_EQ(page_tags(doc), "0 1");
}

TEST(DeletePages, UnlinksWidgetsAndFieldsLeftWithoutKids) {
  cos::Document doc = flat_document(3);
  const auto pages = *collect_pages(doc);
  // Fields: top "a" -> "b" -> widget w1 (page 1); top "c" with widgets w2
  // (page 1) and w3 (page 2); widget w4 is its own top field on page 1.
  const uint32_t a = doc.add_dictionary(dict({{"T", str("a")}}));
  const uint32_t b = doc.add_dictionary(dict({{"T", str("b")}, {"Parent", ref(a)}}));
  const uint32_t w1 = doc.add_dictionary(dict({{"Subtype", Object::name("Widget")}, {"Parent", ref(b)}}));
  const uint32_t c = doc.add_dictionary(dict({{"T", str("c")}}));
  const uint32_t w2 = doc.add_dictionary(dict({{"Subtype", Object::name("Widget")}, {"Parent", ref(c)}}));
  const uint32_t w3 = doc.add_dictionary(dict({{"Subtype", Object::name("Widget")}, {"Parent", ref(c)}}));
  const uint32_t w4 = doc.add_dictionary(dict({{"Subtype", Object::name("Widget")}, {"T", str("d")}}));
  doc.set_object(a, 0, Object(dict({{"T", str("a")}, {"Kids", Object(Array{ref(b)})}})));
  doc.set_object(b, 0, Object(dict({{"T", str("b")}, {"Parent", ref(a)}, {"Kids", Object(Array{ref(w1)})}})));
  doc.set_object(c, 0, Object(dict({{"T", str("c")}, {"Kids", Object(Array{ref(w2), ref(w3)})}})));
  const uint32_t form = doc.add_dictionary(dict({{"Fields", Object(Array{ref(a), ref(c), ref(w4)})}}));
  set_catalog_key(doc, "AcroForm", ref(form));
  add_annots(doc, pages[1].id, Array{ref(w1), ref(w2), ref(w4)});
  add_annots(doc, pages[2].id, Array{ref(w3)});

  ASSERT_TRUE(delete_pages(doc, std::vector<uint64_t>{1}));
  EXPECT_EQ(*object_dict(doc, form).get("Fields"), Object(Array{ref(c)}));
  EXPECT_EQ(*object_dict(doc, c).get("Kids"), Object(Array{ref(w3)}));
  EXPECT_EQ(*object_dict(doc, b).get("Kids"), Object(Array{}));
  EXPECT_EQ(*object_dict(doc, a).get("Kids"), Object(Array{}));
}

TEST(DeletePages, DirectAcroFormLosesTheTopField) {
  cos::Document doc = flat_document(2);
  const auto pages = *collect_pages(doc);
  const uint32_t w = doc.add_dictionary(dict({{"Subtype", Object::name("Widget")}, {"T", str("x")}}));
  set_catalog_key(doc, "AcroForm", Object(dict({{"Fields", Object(Array{ref(w), ref(w)})}, {"DA", str("/Helv 0 Tf")}})));
  add_annots(doc, pages[0].id, Array{ref(w)});
  ASSERT_TRUE(delete_pages(doc, std::vector<uint64_t>{0}));
  const Dictionary form = *object_dict(doc, root_num(doc)).get("AcroForm")->as_dict();
  EXPECT_EQ(*form.get("Fields"), Object(Array{}));
  EXPECT_TRUE(form.contains("DA"));
}

// Pages 0..3; page 1 is deleted. Named destinations "gone" (page 1) and
// "kept" (page 2) in a name tree of two levels, "old" in the catalog Dests.
struct Destinations {
  cos::Document doc = flat_document(4);
  std::vector<PageEntry> pages = *collect_pages(doc);
  uint32_t leaf, names, outline_gone, outline_kept, outline_named, link_name, link_string, link_kept, link_uri,
      link_gone_on_removed;

  Destinations() {
    auto dest = [&](int page) { return Object(Array{ref(pages[page].id), Object::name("Fit")}); };
    leaf = doc.add_dictionary(dict({{"Names", Object(Array{str("gone"), dest(1), str("kept"), dest(2), str("odd")})}}));
    names = doc.add_dictionary(dict({{"Dests", Object(dict({{"Kids", Object(Array{ref(leaf), ref(leaf)})}}))}}));
    set_catalog_key(doc, "Names", ref(names));
    set_catalog_key(doc, "Dests", Object(dict({{"old", Object(dict({{"D", dest(1)}}))}, {"new", dest(3)}})));
    set_catalog_key(doc, "OpenAction", dest(1));

    const uint32_t outlines = doc.add_dictionary(Dictionary());
    outline_gone = doc.add_dictionary(dict({{"Title", str("gone")}, {"Dest", dest(1)}}));
    outline_kept = doc.add_dictionary(dict({{"Title", str("kept")}, {"Dest", dest(0)}}));
    outline_named = doc.add_dictionary(
        dict({{"Title", str("named")}, {"A", Object(dict({{"S", Object::name("GoTo")}, {"D", str("gone")}}))}}));
    doc.set_object(outline_gone, 0, Object(dict({{"Title", str("gone")}, {"Dest", dest(1)}, {"Next", ref(outline_kept)},
                                                 {"First", ref(outline_named)}})));
    // The kept item's Next leads back to the first item: the chain ends there.
    doc.set_object(outline_kept, 0,
                   Object(dict({{"Title", str("kept")}, {"Dest", dest(0)}, {"Next", ref(outline_gone)}})));
    doc.set_object(outlines, 0, Object(dict({{"First", ref(outline_gone)}})));
    set_catalog_key(doc, "Outlines", ref(outlines));

    link_name = doc.add_dictionary(dict({{"Subtype", Object::name("Link")}, {"Dest", Object::name("old")}}));
    link_string = doc.add_dictionary(dict({{"Subtype", Object::name("Link")}, {"Dest", str("gone")}}));
    link_kept = doc.add_dictionary(dict({{"Subtype", Object::name("Link")}, {"Dest", str("kept")}}));
    link_uri = doc.add_dictionary(dict(
        {{"Subtype", Object::name("Link")},
         {"A", Object(dict({{"S", Object::name("GoToR")}, {"D", dest(1)}}))},
         {"Dest", Object(Array{Object::integer(1), Object::name("Fit")})}}));
    link_gone_on_removed = doc.add_dictionary(dict({{"Subtype", Object::name("Link")}, {"Dest", dest(1)}}));
    add_annots(doc, pages[0].id, Array{ref(link_name), ref(link_string), ref(link_kept), ref(link_uri)});
    add_annots(doc, pages[1].id, Array{ref(link_gone_on_removed)});
  }
};

TEST(DeletePages, DestinationsLeadingToRemovedPagesGo) {
  Destinations d;
  ASSERT_TRUE(delete_pages(d.doc, std::vector<uint64_t>{1}));

  // Named destinations: the pair leading to the removed page leaves, the
  // odd last element stays; the shared leaf is pruned once.
  EXPECT_EQ(*object_dict(d.doc, d.leaf).get("Names"),
            Object(Array{str("kept"), Object(Array{ref(d.pages[2].id), Object::name("Fit")}), str("odd")}));
  const Dictionary catalog = object_dict(d.doc, root_num(d.doc));
  const Dictionary& dests = *catalog.get("Dests")->as_dict();
  EXPECT_FALSE(dests.contains("old"));
  EXPECT_TRUE(dests.contains("new"));
  EXPECT_FALSE(catalog.contains("OpenAction"));

  // Bookmarks stay with their titles, without destinations that lead nowhere.
  EXPECT_FALSE(object_dict(d.doc, d.outline_gone).contains("Dest"));
  EXPECT_TRUE(object_dict(d.doc, d.outline_gone).contains("Title"));
  EXPECT_TRUE(object_dict(d.doc, d.outline_kept).contains("Dest"));
  EXPECT_FALSE(object_dict(d.doc, d.outline_named).contains("A"));

  // Links by removed name (as a name or a string) lose Dest; others stay.
  EXPECT_FALSE(object_dict(d.doc, d.link_name).contains("Dest"));
  EXPECT_FALSE(object_dict(d.doc, d.link_string).contains("Dest"));
  EXPECT_TRUE(object_dict(d.doc, d.link_kept).contains("Dest"));
  EXPECT_TRUE(object_dict(d.doc, d.link_uri).contains("A"));
  EXPECT_TRUE(object_dict(d.doc, d.link_uri).contains("Dest"));
  // Links on the removed page itself are not looked at.
  EXPECT_TRUE(object_dict(d.doc, d.link_gone_on_removed).contains("Dest"));
}

TEST(DeletePages, BookmarksUnderADirectOutlineDictionaryLoseTheirDestination) {
  Destinations d;
  const Dictionary outlines = object_dict(d.doc, object_dict(d.doc, root_num(d.doc)).get_reference("Outlines")->num);
  set_catalog_key(d.doc, "Outlines", Object(outlines));
  ASSERT_TRUE(delete_pages(d.doc, std::vector<uint64_t>{1}));
  EXPECT_FALSE(object_dict(d.doc, d.outline_gone).contains("Dest"));
  EXPECT_TRUE(object_dict(d.doc, d.outline_kept).contains("Dest"));
  EXPECT_FALSE(object_dict(d.doc, d.outline_named).contains("A"));
}

TEST(DeletePages, OpenActionOnARemainingPageStays) {
  Destinations d;
  set_catalog_key(d.doc, "OpenAction",
                  Object(dict({{"S", Object::name("GoTo")}, {"D", Object(Array{ref(d.pages[3].id)})}})));
  ASSERT_TRUE(delete_pages(d.doc, std::vector<uint64_t>{1}));
  EXPECT_TRUE(object_dict(d.doc, root_num(d.doc)).contains("OpenAction"));
}

TEST(DeletePages, LabelRangesMoveBackOverDeletedPages) {
  auto range = [](const char* prefix, uint64_t start, uint32_t first) {
    return PageLabelRange{prefix, start, first, PageLabelStyle::Decimal};
  };
  {
    cos::Document doc = flat_document(9);
    ASSERT_TRUE(write_page_labels(doc, {range("a", 0, 1), range("b", 3, 1), range("c", 6, 7)}));
    ASSERT_TRUE(delete_pages(doc, std::vector<uint64_t>{5, 3, 4}));
    EXPECT_EQ(*page_label_ranges(doc), (std::vector<PageLabelRange>{range("a", 0, 1), range("c", 3, 7)}));
  }
  {
    cos::Document doc = flat_document(6);
    ASSERT_TRUE(write_page_labels(doc, {range("a", 0, 1), range("b", 3, 10)}));
    ASSERT_TRUE(delete_pages(doc, std::vector<uint64_t>{3}));
    EXPECT_EQ(*page_label_ranges(doc), (std::vector<PageLabelRange>{range("a", 0, 1), range("b", 3, 10)}));
    ASSERT_TRUE(delete_pages(doc, std::vector<uint64_t>{0}));
    EXPECT_EQ(*page_label_ranges(doc), (std::vector<PageLabelRange>{range("a", 0, 1), range("b", 2, 10)}));
  }
}

TEST(ArrayWithoutReference, MatchesNumberAndGeneration) {
  const Array array{ref(ObjectId{5, 0}), Object::integer(5), ref(ObjectId{5, 1}), ref(ObjectId{5, 0})};
  EXPECT_EQ(array_without_reference(Object(array), ObjectId{5, 0}),
            (Array{Object::integer(5), ref(ObjectId{5, 1})}));
  EXPECT_FALSE(array_without_reference(Object(array), ObjectId{6, 0}));
  EXPECT_FALSE(array_without_reference(Object::integer(5), ObjectId{5, 0}));
}

}  // namespace
}  // namespace quillet::organize
