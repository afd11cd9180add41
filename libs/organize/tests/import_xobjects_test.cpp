// The XObject analysis behind extraction: forms nested past the scanned
// depth, Type 3 fonts, and the node budget.

#include <gtest/gtest.h>

#include "import_fixture.hpp"
#include "organize/import.hpp"

namespace quillet::organize {
namespace {

using namespace testing;
using cos::Dictionary;
using import::ResourceLocation;
using import::XObjectUsage;

// A form that draws the next one by name; the last draws an image.
uint32_t form_chain(cos::Document& doc, int depth, uint32_t image) {
  uint32_t inner = image;
  std::string next = "Im";
  for (int i = 0; i < depth; ++i) {
    const Dictionary resources = dict({{"XObject", Object(dict({{next, ref(inner)}}))}});
    inner = add_stream(doc, "/" + next + " Do",
                       dict({{"Type", name("XObject")}, {"Subtype", name("Form")}, {"Resources", Object(resources)}}));
    next = "Fm";
  }
  return inner;
}

TEST(ImportXObjectUsage, FormsDeeperThanEightKeepTheirDictionaryWhole) {
  for (int depth : {8, 9}) {
    cos::Document doc;
    const uint32_t image = add_stream(doc, "px", dict({{"Subtype", name("Image")}}));
    const uint32_t top = form_chain(doc, depth, image);
    const uint32_t res = doc.add_dictionary(dict({{"XObject", Object(dict({{"Fm", ref(top)}}))}}));
    XObjectUsage usage(doc);
    usage.scan_content("/Fm Do", object_dict(doc, res), ResourceLocation{0, res, 0}, 0);
    EXPECT_FALSE(usage.exhausted());
    // The innermost form's XObject dictionary lives in its direct resources.
    bool image_dictionary_kept = false;
    for (uint32_t n : doc.object_numbers()) {
      if (usage.kept({2, n, 0})) image_dictionary_kept = true;
    }
    EXPECT_EQ(image_dictionary_kept, depth == 9) << depth;
    EXPECT_EQ(usage.used_names().size(), 9u) << depth;  // the page and the eight scanned forms
  }
}

TEST(ImportXObjectUsage, Type3FontsKeepWhatTheyReach) {
  cos::Document doc;
  const uint32_t glyphs = add_stream(doc, "0 0 d0", dict({}));
  const uint32_t font = doc.add_dictionary(
      dict({{"Type", name("Font")}, {"Subtype", name("Type3")}, {"CharProcs", Object(dict({{"a", ref(glyphs)}}))}}));
  const uint32_t xobjects = doc.add_dictionary(dict({{"Im1", ref(glyphs)}}));
  const Dictionary resources = dict({{"Font", Object(dict({{"T3", ref(font)}}))}, {"XObject", ref(xobjects)}});
  XObjectUsage usage(doc);
  usage.scan_content("/Im1 Do", resources, ResourceLocation{1, 99, 0}, 0);
  EXPECT_TRUE(usage.kept({0, xobjects, 0}));

  Dictionary many;
  for (int i = 0; i < 10001; ++i) many.insert("F" + std::to_string(i), Object::integer(i));
  XObjectUsage big(doc);
  big.scan_type3_fonts(dict({{"Font", Object(many)}}), ResourceLocation{1, 99, 0});
  EXPECT_TRUE(big.exhausted());
  many.remove("F0");
  XObjectUsage fits(doc);
  fits.scan_type3_fonts(dict({{"Font", Object(std::move(many))}}), ResourceLocation{1, 99, 0});
  EXPECT_FALSE(fits.exhausted());
}

TEST(ImportXObjectUsage, WalksStopAtTheBudget) {
  cos::Document doc;
  cos::Array wide;
  for (int i = 0; i < 10000; ++i) wide.push_back(Object::integer(i));
  XObjectUsage usage(doc);
  usage.keep_reachable(Object(std::move(wide)));
  EXPECT_TRUE(usage.exhausted());
  XObjectUsage small(doc);
  small.keep_reachable(Object(cos::Array{Object::integer(1)}));
  EXPECT_FALSE(small.exhausted());
  EXPECT_EQ(small.budget(), kXObjectUsageBudget - 2);
}

}  // namespace
}  // namespace quillet::organize
