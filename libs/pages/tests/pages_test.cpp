#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../src/walk.hpp"
#include "cos/document.hpp"
#include "pages/pages.hpp"

using namespace quillet;
using cos::Array;
using cos::Dictionary;
using cos::Object;
using cos::ObjectId;
using pages::PageRef;
using pages::Rect;

namespace {

Object ref(uint32_t num, uint16_t gen = 0) { return Object::reference(num, gen); }
Object name(std::string_view n) { return Object::name(n); }
Object integer(int64_t i) { return Object::integer(i); }
Object real(double d) { return Object::real(d); }
Object array(std::initializer_list<Object> items) { return Object(Array(items)); }
Object nums(std::initializer_list<double> items) {
  Array a;
  for (double d : items) a.push_back(d == std::trunc(d) && std::abs(d) < 1e15 ? integer(int64_t(d)) : real(d));
  return Object(std::move(a));
}
Dictionary dict(std::vector<Dictionary::Entry> entries) {
  Dictionary d;
  for (auto& [key, value] : entries) d.insert(std::move(key), std::move(value));
  return d;
}
Object dobj(std::vector<Dictionary::Entry> entries) { return Object(dict(std::move(entries))); }

// A document whose catalog (object 2) lists `pages_root` as its page tree.
struct TreeDoc {
  cos::Document doc;

  explicit TreeDoc(Object root_node) { doc.set_object(1, 0, std::move(root_node)); }
  TreeDoc() = default;
  void set(uint32_t num, Object o) { doc.set_object(num, 0, std::move(o)); }
  std::vector<ObjectId> ids() const {
    std::vector<ObjectId> out;
    for (const PageRef& p : pages::page_list(doc)) out.push_back(p.id);
    return out;
  }
};

Object pages_node(Object kids, std::vector<Dictionary::Entry> extra = {}) {
  Dictionary d;
  d.insert("Type", name("Pages"));
  d.insert("Kids", std::move(kids));  // not through an initializer list, which would copy it
  for (auto& [key, value] : extra) d.insert(std::move(key), std::move(value));
  return Object(std::move(d));
}
Object page(std::vector<Dictionary::Entry> extra = {}) {
  Dictionary d = dict({{"Type", name("Page")}});
  for (auto& [key, value] : extra) d.insert(std::move(key), std::move(value));
  return Object(std::move(d));
}

std::vector<std::string> keys(const Dictionary& d) {
  std::vector<std::string> out;
  for (const auto& [key, value] : d) out.push_back(key);
  return out;
}

}  // namespace

TEST(PageList, DocumentOrderAndInheritance) {
  // 1: root (Resources, MediaBox as a reference) -> [3, 4, 7]
  // 4: inner node (CropBox, Rotate 90) -> [5, 6]
  TreeDoc t(
      pages_node(array({ref(3), ref(4), ref(7)}), {{"Resources", dobj({{"Font", dobj({})}})}, {"MediaBox", ref(10)}}));
  t.set(3, page({{"Contents", ref(20)}}));
  t.set(4, pages_node(array({ref(5), ref(6)}), {{"CropBox", nums({0, 0, 100, 100})}, {"Rotate", integer(90)}}));
  t.set(5, page({{"Rotate", integer(180)}}));
  t.set(6, page({{"Resources", dobj({{"XObject", dobj({})}})}}));
  t.set(7, page());
  t.set(10, nums({0, 0, 300, 400}));

  const std::vector<PageRef> list = pages::page_list(t.doc);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].id, (ObjectId{3, 0}));
  EXPECT_EQ(list[1].id, (ObjectId{5, 0}));
  EXPECT_EQ(list[2].id, (ObjectId{6, 0}));
  EXPECT_EQ(list[3].id, (ObjectId{7, 0}));

  // Inherited entries are appended after the page's own, in a fixed order,
  // and copied unresolved.
  EXPECT_EQ(keys(list[0].dict), (std::vector<std::string>{"Type", "Contents", "Resources", "MediaBox"}));
  EXPECT_EQ(*list[0].dict.get("MediaBox"), ref(10));
  EXPECT_EQ(*list[0].dict.get("Resources"), dobj({{"Font", dobj({})}}));

  // The nearer node's values win; the page's own values win over both.
  EXPECT_EQ(keys(list[1].dict), (std::vector<std::string>{"Type", "Rotate", "Resources", "MediaBox", "CropBox"}));
  EXPECT_EQ(*list[1].dict.get("Rotate"), integer(180));
  EXPECT_EQ(*list[2].dict.get("Resources"), dobj({{"XObject", dobj({})}}));
  EXPECT_EQ(*list[2].dict.get("Rotate"), integer(90));
  EXPECT_EQ(*list[2].dict.get("CropBox"), nums({0, 0, 100, 100}));

  // Attributes of a sibling subtree do not leak into later pages.
  EXPECT_EQ(keys(list[3].dict), (std::vector<std::string>{"Type", "Resources", "MediaBox"}));

  EXPECT_EQ(pages::crop_box(list[1].dict, t.doc), (Rect{0, 0, 100, 100}));
  EXPECT_EQ(pages::crop_box(list[3].dict, t.doc), (Rect{0, 0, 300, 400}));
}

TEST(PageList, CyclesAndSharedNodes) {
  // Kids point back to the root and to an ancestor; a page is listed twice
  // under the same generation and once more under another one.
  TreeDoc t(pages_node(array({ref(3), ref(4), ref(1), ref(3)})));
  t.set(3, page());
  t.set(4, pages_node(array({ref(1), ref(4), ref(5), ref(3), ref(3, 1)})));
  t.set(5, page());
  EXPECT_EQ(t.ids(), (std::vector<ObjectId>{{3, 0}, {5, 0}, {3, 1}}));
}

TEST(PageList, NodeKinds) {
  // 3: Type /Page with Kids is a page, its kids are not walked.
  // 4: no Type, with Kids: an inner node.  6: no Type, no Kids: a page.
  // 8: a stream page.  9: a stream inner node with a direct Kids array: nothing.
  // 11: Kids given as a reference to an array.
  TreeDoc t(pages_node(array({ref(3), ref(4), ref(8), ref(9), ref(11)})));
  t.set(3, page({{"Kids", array({ref(20)})}}));
  t.set(4, dobj({{"Kids", array({ref(5), ref(6)})}}));
  t.set(5, dobj({{"Type", name("Pages")}, {"Kids", integer(3)}}));
  t.set(6, dobj({{"Rotate", integer(90)}}));
  t.set(8, Object(cos::Stream(dict({{"Type", name("Page")}}), cos::Bytes("data"))));
  t.set(9, Object(cos::Stream(dict({{"Type", name("Pages")}, {"Kids", array({ref(21)})}}), cos::Bytes())));
  t.set(11, dobj({{"Type", name("Pages")}, {"Kids", ref(12)}}));
  t.set(12, array({ref(13)}));
  t.set(13, page());
  t.set(20, page());
  t.set(21, page());

  const std::vector<PageRef> list = pages::page_list(t.doc);
  std::vector<ObjectId> ids;
  for (const PageRef& p : list) ids.push_back(p.id);
  EXPECT_EQ(ids, (std::vector<ObjectId>{{3, 0}, {6, 0}, {8, 0}, {13, 0}}));
  EXPECT_EQ(list[2].dict, dict({{"Type", name("Page")}}));
}

TEST(PageList, BadKidsAreSkipped) {
  // An integer kid, a missing object, a non-dictionary object and a null: the
  // pages around them are still listed.
  TreeDoc t(pages_node(array({integer(7), ref(3), ref(40), Object(), ref(5), ref(6)})));
  t.set(3, page());
  t.set(5, integer(12));
  t.set(6, page());
  EXPECT_EQ(t.ids(), (std::vector<ObjectId>{{3, 0}, {6, 0}}));
}

TEST(PageList, PagesPointingAtAPage) {
  TreeDoc t(page({{"MediaBox", nums({0, 0, 10, 10})}}));
  EXPECT_EQ(t.ids(), (std::vector<ObjectId>{{1, 0}}));
}

TEST(PageList, UnreadableTreeGivesNothing) {
  {
    TreeDoc t;  // a new document: Pages with empty Kids
    EXPECT_TRUE(t.ids().empty());
  }
  {
    TreeDoc t;
    t.doc.trailer.remove("Root");
    EXPECT_TRUE(t.ids().empty());
  }
  {
    TreeDoc t;
    t.doc.trailer.insert("Root", integer(2));
    EXPECT_TRUE(t.ids().empty());
  }
  {
    TreeDoc t(page());
    t.set(2, array({}));  // catalog not a dictionary
    EXPECT_TRUE(t.ids().empty());
  }
  {
    TreeDoc t(page());
    t.set(2, dobj({{"Type", name("Catalog")}, {"Pages", page()}}));  // Pages not a reference
    EXPECT_TRUE(t.ids().empty());
  }
  {
    TreeDoc t(page());
    t.doc.trailer.insert("Root", ref(30));  // missing catalog
    EXPECT_TRUE(t.ids().empty());
  }
  {
    TreeDoc t(page());
    // A catalog that is a stream is used through its dictionary.
    t.set(2, Object(cos::Stream(dict({{"Pages", ref(1)}}), cos::Bytes())));
    EXPECT_EQ(t.ids(), (std::vector<ObjectId>{{1, 0}}));
  }
}

TEST(PageList, SharedKidsArrayIsWalkedOnce) {
  // Many inner nodes name one large Kids array by reference. It is walked
  // once (its page is listed once); walking it per node would take
  // nodes x length steps.
  Array big(200'000, integer(0));
  big.push_back(ref(3));
  Array nodes;
  for (uint32_t n = 10; n < 5010; ++n) nodes.push_back(ref(n));
  TreeDoc t(pages_node(Object(std::move(nodes))));
  t.set(3, page());
  t.set(9, Object(std::move(big)));
  for (uint32_t n = 10; n < 5010; ++n) t.set(n, dobj({{"Type", name("Pages")}, {"Kids", ref(9)}}));
  EXPECT_EQ(t.ids(), (std::vector<ObjectId>{{3, 0}}));
}

TEST(PageList, ReferenceLimitEndsTheList) {
  // The root is the first reference followed, then two kids that lead nowhere
  // (a missing object and an integer), then pages. Duplicates are not
  // followed and do not count.
  TreeDoc t(pages_node(array({ref(40), ref(9), ref(3), ref(3), ref(4), ref(5)})));
  for (uint32_t n = 3; n <= 5; ++n) t.set(n, page());
  t.set(9, integer(1));
  const auto ids = [&](uint64_t max_references) {
    std::vector<ObjectId> out;
    for (const PageRef& p : pages::detail::page_list(t.doc, {.max_references = max_references})) out.push_back(p.id);
    return out;
  };
  EXPECT_EQ(ids(0), (std::vector<ObjectId>{}));
  EXPECT_EQ(ids(3), (std::vector<ObjectId>{}));
  EXPECT_EQ(ids(4), (std::vector<ObjectId>{{3, 0}}));
  EXPECT_EQ(ids(5), (std::vector<ObjectId>{{3, 0}, {4, 0}}));
  EXPECT_EQ(ids(6), (std::vector<ObjectId>{{3, 0}, {4, 0}, {5, 0}}));
}

TEST(PageList, MillionReferencesAtMost) {
  // A tree of 1,000,001 nodes: the root, 999,998 kids that lead nowhere
  // (object 5 is an integer; the generations keep the references distinct),
  // page 3 as reference 1,000,000 and page 4 beyond the limit.
  Array kids;
  const uint64_t fillers = pages::kMaxFollowedReferences - 2;
  kids.reserve(fillers + 2);
  for (uint64_t i = 0; i < fillers; ++i) {
    kids.push_back(ref(static_cast<uint32_t>(100 + i / 65536), static_cast<uint16_t>(i % 65536)));
  }
  kids.push_back(ref(3));
  kids.push_back(ref(4));
  TreeDoc t(pages_node(Object(std::move(kids))));
  t.set(3, page());
  t.set(4, page());
  for (uint32_t n = 100; n < 100 + fillers / 65536 + 1; ++n) t.set(n, integer(5));
  EXPECT_EQ(t.ids(), (std::vector<ObjectId>{{3, 0}}));
}

TEST(PageList, DeepInheritedValueEndsTheList) {
  Object deep = integer(1);
  for (int i = 0; i < 300; ++i) deep = Object(Array{std::move(deep)});
  TreeDoc t(pages_node(array({ref(3), ref(4), ref(5)}), {{"Resources", std::move(deep)}}));
  t.set(3, page({{"Resources", dobj({})}}));
  t.set(4, page());
  t.set(5, page({{"Resources", dobj({})}}));
  EXPECT_EQ(t.ids(), (std::vector<ObjectId>{{3, 0}}));
}

TEST(PageList, CopyBudgetEndsTheList) {
  // Every page inherits a 2,400-byte string; its own dictionary is charged too.
  TreeDoc t(
      pages_node(array({ref(3), ref(4), ref(5), ref(6)}), {{"Resources", Object::string(cos::Bytes(2400, 'x'))}}));
  for (uint32_t n = 3; n <= 6; ++n) t.set(n, page());
  const uint64_t per_page = pages::value_cost(page()) + pages::value_cost(Object::string(cos::Bytes(2400, 'x')));
  struct Case {
    uint64_t budget;
    size_t pages;
  } cases[] = {
      {0, 0}, {per_page - 1, 0}, {per_page, 1}, {3 * per_page - 1, 2}, {3 * per_page, 3}, {10 * per_page, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pages::detail::page_list(t.doc, {.copy_budget = c.budget}).size(), c.pages) << c.budget;
  }
}

TEST(PageList, CopyBudgetCoversRepeatedPages) {
  // One large page object listed under many generations is copied once per
  // listing; the copies stop at the budget instead of growing without bound.
  Array kids;
  for (uint32_t g = 0; g < 1000; ++g) kids.push_back(ref(3, static_cast<uint16_t>(g)));
  TreeDoc t(pages_node(Object(std::move(kids))));
  t.set(3, page({{"Big", Object::string(cos::Bytes(1000, 'x'))}}));
  const uint64_t per_page = pages::value_cost(*t.doc.get_object(3));
  EXPECT_EQ(pages::detail::page_list(t.doc, {.copy_budget = 100'000}).size(), 100'000 / per_page);
}

TEST(PageGeometry, ValueCost) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  EXPECT_EQ(pages::value_cost(Object()), 56u);
  EXPECT_EQ(pages::value_cost(Object::boolean(true)), 56u);
  EXPECT_EQ(pages::value_cost(integer(5)), 56u);
  EXPECT_EQ(pages::value_cost(real(1.5)), 56u);
  EXPECT_EQ(pages::value_cost(ref(4)), 56u);
  EXPECT_EQ(pages::value_cost(Object::string("abc")), 59u);
  EXPECT_EQ(pages::value_cost(name("Font")), 60u);
  EXPECT_EQ(pages::value_cost(array({integer(1), name("A")})), 56u + 56u + 57u);
  EXPECT_EQ(pages::value_cost(dobj({{"Ab", integer(1)}})), 56u + 2u + 56u);
  EXPECT_EQ(pages::value_cost(Object(cos::Stream(dict({{"Ab", integer(1)}}), cos::Bytes(1000, 'x')))), 56u + 2u + 56u);
  EXPECT_EQ(pages::value_cost(integer(1), 256), 56u);
  EXPECT_EQ(pages::value_cost(integer(1), 257), kMax);
  Object deep = integer(1);
  for (int i = 0; i < 256; ++i) deep = Object(Array{std::move(deep)});
  EXPECT_EQ(pages::value_cost(deep), 257u * 56u);
  deep = Object(Array{std::move(deep)});
  EXPECT_EQ(pages::value_cost(deep), kMax);
}

TEST(PageGeometry, ReadRect) {
  TreeDoc t;
  t.set(10, nums({0, 0, 612, 792}));
  t.set(11, real(100.5));
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Object value;
    std::optional<Rect> expected;
  } cases[] = {
      {nums({0, 0, 612, 792}), Rect{0, 0, 612, 792}},
      {nums({612, 792, 0, 0}), Rect{0, 0, 612, 792}},
      {nums({10.5, 800, 20, -5}), Rect{10.5, -5, 20, 800}},
      {nums({0, 0, 612}), std::nullopt},
      {nums({0, 0, 612, 792, 0}), std::nullopt},
      {array({integer(0), integer(0), name("X"), integer(612), integer(792)}), Rect{0, 0, 612, 792}},
      {array({integer(0), integer(0), ref(11), integer(792)}), Rect{0, 0, 100.5, 792}},
      {array({integer(0), integer(0), ref(50), integer(612), integer(792)}), Rect{0, 0, 612, 792}},
      {array({integer(0), integer(0), real(inf), integer(792)}), std::nullopt},
      {array({integer(0), integer(0), real(nan), integer(792)}), std::nullopt},
      {ref(10), Rect{0, 0, 612, 792}},
      {ref(50), std::nullopt},
      {dobj({}), std::nullopt},
      {integer(4), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pages::read_rect(&c.value, t.doc), c.expected) << &c - cases;
  EXPECT_EQ(pages::read_rect(nullptr, t.doc), std::nullopt);

  // Junk around the numbers is skipped only up to a bounded array length.
  Array longest(pages::kMaxRectElements - 4, name("X"));
  for (int n : {0, 0, 612, 792}) longest.push_back(integer(n));
  const Object fits(longest);
  EXPECT_EQ(pages::read_rect(&fits, t.doc), (Rect{0, 0, 612, 792}));
  longest.insert(longest.begin(), ref(50));
  const Object too_long(std::move(longest));
  EXPECT_EQ(pages::read_rect(&too_long, t.doc), std::nullopt);
}

TEST(PageGeometry, CropBox) {
  TreeDoc t;
  struct Case {
    std::vector<Dictionary::Entry> page;
    Rect expected;
  } cases[] = {
      {{}, Rect{0, 0, 612, 792}},
      {{{"MediaBox", nums({0, 0, 612})}}, Rect{0, 0, 612, 792}},
      {{{"MediaBox", nums({0, 0, 200, 300})}}, Rect{0, 0, 200, 300}},
      {{{"CropBox", nums({10, 20, 100, 200})}}, Rect{10, 20, 100, 200}},
      {{{"MediaBox", nums({0, 0, 200, 300})}, {"CropBox", nums({-50, 100, 150, 900})}}, Rect{0, 100, 150, 300}},
      {{{"CropBox", nums({700, 0, 800, 100})}}, Rect{0, 0, 612, 792}},  // no overlap
      {{{"CropBox", nums({612, 0, 700, 100})}}, Rect{0, 0, 612, 792}},  // touching only
      {{{"CropBox", name("Bad")}}, Rect{0, 0, 612, 792}},
  };
  for (auto& c : cases) EXPECT_EQ(pages::crop_box(dict(std::move(c.page)), t.doc), c.expected) << &c - cases;
}

TEST(PageGeometry, RotationAndUserUnit) {
  TreeDoc t;
  t.set(10, integer(-90));
  struct RotateCase {
    std::optional<Object> value;
    int expected;
  } rotations[] = {
      {std::nullopt, 0},
      {integer(0), 0},
      {integer(90), 90},
      {integer(-90), 270},
      {integer(45), 0},
      {integer(450), 90},
      {integer(-720), 0},
      {real(90.0), 90},
      {real(90.5), 0},
      {real(-270.0), 90},
      {real(1e300), 0},
      {ref(10), 270},
      {ref(50), 0},
      {name("R90"), 0},
      {Object::string("90"), 0},
      {integer(std::numeric_limits<int64_t>::min()), 0},
  };
  for (const auto& c : rotations) {
    Dictionary d;
    if (c.value) d.insert("Rotate", *c.value);
    EXPECT_EQ(pages::rotation(d, t.doc), c.expected) << &c - rotations;
  }
  // 2^63 - 1 (what a huge real clamps to) is 7 modulo 360, so not a right angle.
  EXPECT_EQ(std::numeric_limits<int64_t>::max() % 360, 7);

  t.set(11, real(2.5));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct UnitCase {
    std::optional<Object> value;
    double expected;
  } units[] = {
      {std::nullopt, 1}, {integer(2), 2},
      {real(0.5), 1},    {integer(0), 1},
      {integer(-3), 1},  {integer(100000), 75000},
      {real(nan), 1},    {ref(11), 2.5},
      {name("X"), 1},    {real(std::numeric_limits<double>::infinity()), 75000},
  };
  for (const auto& c : units) {
    Dictionary d;
    if (c.value) d.insert("UserUnit", *c.value);
    EXPECT_EQ(pages::user_unit(d, t.doc), c.expected) << &c - units;
  }
}

TEST(PageGeometry, SizeAndMatrix) {
  TreeDoc t;
  struct Case {
    std::vector<Dictionary::Entry> page;
    pages::PageSize size;
    pages::Matrix matrix;
  } cases[] = {
      {{{"MediaBox", nums({0, 0, 612, 792})}}, {612, 792}, {1, 0, 0, 1, 0, 0}},
      {{{"MediaBox", nums({0, 0, 612, 792})}, {"Rotate", integer(90)}}, {792, 612}, {0, 1, -1, 0, 612, 0}},
      {{{"MediaBox", nums({10, 20, 110, 220})}, {"Rotate", integer(180)}}, {100, 200}, {-1, 0, 0, -1, 110, 220}},
      {{{"MediaBox", nums({10, 20, 110, 220})}, {"Rotate", integer(270)}}, {200, 100}, {0, -1, 1, 0, 10, 220}},
      {{{"MediaBox", nums({0, 0, 100, 200})}, {"CropBox", nums({10, 10, 50, 60})}, {"UserUnit", integer(2)}},
       {80, 100},
       {0.5, 0, 0, 0.5, 10, 10}},
      {{{"MediaBox", nums({0, 0, 100, 200})}, {"Rotate", integer(90)}, {"UserUnit", integer(4)}},
       {800, 400},
       {0, 0.25, -0.25, 0, 100, 0}},
  };
  for (auto& c : cases) {
    const Dictionary d = dict(std::move(c.page));
    EXPECT_EQ(pages::page_size(d, t.doc), c.size) << &c - cases;
    EXPECT_EQ(pages::page_matrix(d, t.doc), c.matrix) << &c - cases;
  }
}
