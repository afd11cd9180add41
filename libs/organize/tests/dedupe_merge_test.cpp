// Identical-resource merging: what counts as equal, who survives, and what
// is rewritten and deleted.

#include <gtest/gtest.h>

#include "import_fixture.hpp"
#include "organize/dedupe.hpp"

namespace quillet::organize {
namespace {

using namespace testing;
using cos::Dictionary;

std::vector<cos::ObjectId> all_ids(const cos::Document& doc) {
  std::vector<cos::ObjectId> out;
  for (uint32_t n : doc.object_numbers()) out.push_back({n, doc.generation(n)});
  return out;
}

TEST(DedupeEquality, ValuesCompareAsStored) {
  cos::Document doc;
  const uint32_t hundred = doc.add_object(Object::integer(100));
  dedupe::ReplacementMap none;
  const struct {
    Object a, b;
    bool equal;
  } cases[] = {
      {Object::string("AB"), Object::string("AB", true), true},
      {Object::real(0.0), Object::real(-0.0), false},
      {Object::integer(1), Object::real(1.0), false},
      {ref(hundred), Object::integer(100), true},
      {Object(dict({{"A", Object::integer(1)}, {"B", Object::integer(2)}})),
       Object(dict({{"B", Object::integer(2)}, {"A", Object::integer(1)}})), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dedupe::equal_under_map(c.a, c.b, doc, none), c.equal);
    if (c.equal) {
      EXPECT_EQ(dedupe::content_hash(c.a, doc, none), dedupe::content_hash(c.b, doc, none));
    }
  }
}

TEST(DedupeMerge, EqualImagesMergeAndReferencesFollow) {
  cos::Document doc;
  const auto image = [&](const std::string& data, bool reversed, bool flate) {
    Dictionary d = reversed ? dict({{"Subtype", name("Image")}, {"Type", name("XObject")}})
                            : dict({{"Type", name("XObject")}, {"Subtype", name("Image")}});
    if (flate) d.insert("Filter", name("FlateDecode"));
    return add_stream(doc, data, std::move(d));
  };
  const uint32_t a = image("pixels", false, false);
  const uint32_t b = image("pixels", true, false);
  const uint32_t c = image("pixels", false, true);
  const uint32_t user = doc.add_dictionary(dict({{"XObject", Object(dict({{"X", ref(b)}, {"Y", ref(c)}}))}}));
  EXPECT_EQ(dedupe::merge_identical_resources(doc, {}, true), 0u);
  EXPECT_EQ(dedupe::merge_identical_resources(doc, all_ids(doc), false), 1u);
  EXPECT_TRUE(doc.get_object(b)->is_null());
  EXPECT_EQ(doc.generation(b), 1);
  const Dictionary x = *object_dict(doc, user).get("XObject")->as_dict();
  EXPECT_EQ(x.get_reference("X"), (cos::ObjectId{a, 0}));
  EXPECT_EQ(x.get_reference("Y"), (cos::ObjectId{c, 0}));
}

TEST(DedupeMerge, ExistingObjectsSurviveAndMergesClimbPassByPass) {
  cos::Document doc;
  auto font = [&](const char* file_bytes) {
    const uint32_t file = add_stream(doc, file_bytes);
    const uint32_t descriptor = doc.add_dictionary(dict({{"Type", name("FontDescriptor")}, {"FontFile", ref(file)}}));
    return doc.add_dictionary(dict({{"Type", name("Font")}, {"FontDescriptor", ref(descriptor)}}));
  };
  const uint32_t old_font = font("glyphs");
  const uint32_t old_twin = font("glyphs");  // equal, but existing: both stay
  const auto before = doc.object_numbers();
  const uint32_t new_font = font("glyphs");
  const uint32_t page = doc.add_dictionary(
      dict({{"Type", name("Page")}, {"Resources", Object(dict({{"Font", Object(dict({{"F", ref(new_font)}}))}}))}}));
  std::vector<cos::ObjectId> added;
  for (uint32_t n : doc.object_numbers()) {
    if (std::find(before.begin(), before.end(), n) == before.end()) added.push_back({n, 0});
  }
  EXPECT_EQ(dedupe::merge_identical_resources(doc, added, true), 3u);
  EXPECT_FALSE(doc.get_object(old_twin)->is_null());
  EXPECT_TRUE(doc.get_object(new_font)->is_null());
  const Dictionary p = object_dict(doc, page);
  EXPECT_EQ(p.get("Resources")->as_dict()->get("Font")->as_dict()->get_reference("F"), (cos::ObjectId{old_font, 0}));
}

TEST(DedupeMerge, CandidatesAreResourcesOnly) {
  cos::Document doc;
  const uint32_t a = doc.add_dictionary(dict({{"Kind", name("Plain")}}));
  const uint32_t b = doc.add_dictionary(dict({{"Kind", name("Plain")}}));
  const uint32_t f1 = doc.add_dictionary(dict({{"FunctionType", Object::integer(2)}}));
  const uint32_t f2 = doc.add_dictionary(dict({{"FunctionType", Object::integer(2)}}));
  const uint32_t cs1 = doc.add_object(Object(cos::Array{name("DeviceRGB")}));
  const uint32_t cs2 = doc.add_object(Object(cos::Array{name("DeviceRGB")}));
  EXPECT_EQ(dedupe::merge_identical_resources(doc, all_ids(doc), false), 1u);
  EXPECT_FALSE(doc.get_object(a)->is_null());
  EXPECT_FALSE(doc.get_object(b)->is_null());
  EXPECT_FALSE(doc.get_object(f1)->is_null());
  EXPECT_TRUE(doc.get_object(f2)->is_null());
  EXPECT_FALSE(doc.get_object(cs2)->is_null());
  (void)cs1;
}

TEST(DedupeContent, PartsAreJoinedWithLineFeedsAndRetainKeys) {
  cos::Document doc;
  const uint32_t a = add_stream(doc, "q");
  const uint32_t b = add_stream(doc, "Q");
  auto bytes = dedupe::page_content_bytes(doc, Object(cos::Array{ref(a), ref(b)}));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, "q\nQ\n");
  EXPECT_EQ(*dedupe::page_content_bytes(doc, Object(cos::Array{})), "");
  Dictionary d = dict({{"Im1", Object::integer(1)}, {"Im2", Object::integer(2)}, {"Im3", Object::integer(3)}});
  EXPECT_EQ(dedupe::retain_keys(d, {"Im2"}), 2u);
  EXPECT_EQ(d.len(), 1u);
}

}  // namespace
}  // namespace quillet::organize
