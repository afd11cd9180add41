#include <gtest/gtest.h>

#include <fmt/format.h>

#include "annot/missing.hpp"
#include "edit_fixture.hpp"

namespace quillet::annot {
namespace {

using testing::Fixture;
using testing::pdf;

// The normal appearance the pass installed in the copy, or none.
std::optional<cos::Stream> normal_of(const cos::Document& copy, cos::ObjectId annot) {
  const cos::Dictionary* dict = copy.get_object(annot.num)->dict_or_stream_dict();
  const cos::Object* ap = dict ? dict->get("AP") : nullptr;
  const cos::Dictionary* states = ap ? ap->as_dict() : nullptr;
  auto n = states ? states->get_reference("N") : std::nullopt;
  if (!n) return std::nullopt;
  const cos::Stream* stream = copy.get_object(n->num)->as_stream();
  if (!stream) return std::nullopt;
  return *stream;
}

std::string content_of(const cos::Stream& stream) { return stream.decode().value_or("(undecodable)"); }

TEST(MissingAppearances, ForeignStampsByTheirStandardName) {
  Fixture f;
  const cos::ObjectId approved = f.add(0, "<< /Subtype /Stamp /Rect [0 0 200 60] /Name /Approved >>");
  const cos::ObjectId blue = f.add(0, "<< /Subtype /Stamp /Rect [0 0 200 60] /Name /Approved /C [0 0 1] >>");
  const cos::ObjectId bad_colour = f.add(0, "<< /Subtype /Stamp /Rect [0 0 200 60] /Name /Approved /C [0 0] >>");
  const cos::ObjectId draft = f.add(0, "<< /Subtype /Stamp /Rect [0 0 200 60] >>");
  AppearanceCache cache;
  auto copy = regenerate_missing_appearances(f.doc, cache);
  ASSERT_TRUE(copy);
  for (auto [id, colour] : {std::pair{approved, "0.13 0.55 0.13"}, std::pair{blue, "0 0 1"},
                            std::pair{bad_colour, "0.13 0.55 0.13"}, std::pair{draft, "0.1 0.3 0.7"}}) {
    auto stream = normal_of(*copy, id);
    ASSERT_TRUE(stream) << id.num;
    EXPECT_NE(content_of(*stream).find(colour), std::string::npos) << id.num << ": " << content_of(*stream);
  }
  EXPECT_EQ(cache.draws, 4u);
  EXPECT_EQ(legacy_stamp_label("NotForPublicRelease")->label, "NOT FOR PUBLIC RELEASE");
  EXPECT_FALSE(legacy_stamp_label("approved"));
}

TEST(MissingAppearances, UnknownStampsGetACrossedGreyBox) {
  Fixture f;
  const cos::ObjectId image = f.add(0, "<< /Subtype /Stamp /Rect [10 20 110 70] /IT /StampImage >>");
  const cos::ObjectId named = f.add(0, "<< /Subtype /Stamp /Rect [110 70 10 20] /Name /SBApproved /CA 0.5 >>");
  auto copy = regenerate_missing_appearances_uncached(f.doc);
  ASSERT_TRUE(copy);
  auto plain = normal_of(*copy, image);
  ASSERT_TRUE(plain);
  EXPECT_EQ(content_of(*plain),
            "0.45 0.45 0.45 RG\n1 w\n10.5 20.5 99 49 re\n10.5 20.5 m 109.5 69.5 l\n10.5 69.5 m 109.5 20.5 l\nS\n");
  EXPECT_EQ(testing::numbers(plain->dict, "BBox"), (std::vector<double>{10, 20, 110, 70}));
  auto translucent = normal_of(*copy, named);
  ASSERT_TRUE(translucent);
  EXPECT_TRUE(content_of(*translucent).starts_with("/GS0 gs\n0.45 0.45 0.45 RG\n"));
  const cos::Object* resources = translucent->dict.get("Resources");
  ASSERT_TRUE(resources && resources->as_dict());
  EXPECT_TRUE(resources->as_dict()->contains("ExtGState"));
}

TEST(MissingAppearances, WhatIsPassedOver) {
  Fixture f;
  f.add(0, "<< /Subtype /Stamp /Rect [0 0 0.5 40] >>");
  // Keys of the program's own stamps the generator can't draw from.
  f.add(0, "<< /Subtype /Stamp /Rect [0 0 50 40] /QLPicture null >>");
  f.add(0, "<< /Subtype /Stamp /Rect [0 0 50 40] /QLOutline 1 >>");
  f.add(0, "<< /Subtype /Stamp /Rect [0 0 50 40] /QLStamp true /Name /Nothing >>");
  f.add(0, "<< /Subtype /Popup /Rect [0 0 50 40] >>");
  f.add(0, "<< /Subtype /Link /Rect [0 0 50 40] >>");
  f.add(0, "<< /Subtype /Widget /Rect [0 0 50 40] >>");
  f.add(0, "<< /Subtype /Stamp /Rect [0 0 50 40] /AP << /N null >> >>");
  f.add(0, "<< /Subtype /Stamp /Rect [0 0 50 40] /AP 1 0 R >>");  // the page tree: not an AP, but has no N
  f.add_direct(0, "<< /Subtype /Stamp /Rect [0 0 50 40] >>");
  AppearanceCache cache;
  // The ninth one is drawn: an AP without N counts as missing.
  auto copy = regenerate_missing_appearances(f.doc, cache);
  ASSERT_TRUE(copy);
  EXPECT_EQ(cache.draws, 1u);
  EXPECT_TRUE(normal_of(*copy, *f.annots(0)[8].as_reference()));

  Fixture none;
  none.add(0, "<< /Subtype /Popup /Rect [0 0 50 40] >>");
  EXPECT_FALSE(regenerate_missing_appearances(none.doc, cache));
}

TEST(MissingAppearances, AnnotationOnTwoPagesIsDrawnOnceAndTheInputStaysAsItWas) {
  Fixture f(2);
  const cos::ObjectId stamp = f.add(0, "<< /Subtype /Stamp /Rect [0 0 50 40] /AP << /D 1 0 R >> >>");
  cos::Array list = f.annots(1);
  list.push_back(cos::Object(stamp));
  f.set_annots(1, list);
  const cos::Document before = f.doc;
  AppearanceCache cache;
  auto copy = regenerate_missing_appearances(f.doc, cache);
  ASSERT_TRUE(copy);
  EXPECT_EQ(cache.draws, 1u);
  EXPECT_EQ(testing::written(f.doc), testing::written(before));
  EXPECT_FALSE(f.dict(stamp).get("AP")->as_dict()->contains("N"));
}

TEST(MissingAppearances, TheCacheSparesTheSecondDrawing) {
  Fixture f;
  f.add(0, "<< /Subtype /Stamp /Rect [0 0 50 40] /Name /Sold >>");
  f.add(0, "<< /Subtype /Stamp /Rect [0 0 50 40] /Name /Whatever >>");
  AppearanceCache cache;
  auto first = regenerate_missing_appearances(f.doc, cache);
  ASSERT_TRUE(first);
  EXPECT_EQ(cache.draws, 2u);
  EXPECT_EQ(cache.entries.size(), 2u);
  uint64_t bytes = 0;
  for (const auto& [id, stream] : cache.entries) bytes += stream.data.size();
  EXPECT_EQ(cache.cached_bytes, bytes);

  auto second = regenerate_missing_appearances(f.doc, cache);
  ASSERT_TRUE(second);
  EXPECT_EQ(cache.hits, 2u);
  EXPECT_EQ(cache.draws, 2u);
  for (size_t i = 0; i < 2; ++i) {
    const cos::ObjectId id = *f.annots(0)[i].as_reference();
    EXPECT_EQ(normal_of(*first, id)->data.bytes(), normal_of(*second, id)->data.bytes());
  }

  // A stream past the byte budget is installed but not kept.
  AppearanceCache full;
  full.cached_bytes = kMaxCachedAppearanceBytes - 1;
  ASSERT_TRUE(regenerate_missing_appearances(f.doc, full));
  EXPECT_EQ(full.draws, 2u);
  EXPECT_TRUE(full.entries.empty());
}

TEST(MissingAppearances, NoPageTreeGivesNothingAndLeavesTheCache) {
  cos::Document doc;
  doc.trailer = cos::Dictionary();
  AppearanceCache cache;
  cache.hits = 7;
  EXPECT_FALSE(regenerate_missing_appearances(doc, cache));
  EXPECT_EQ(cache.hits, 7u);
}

}  // namespace
}  // namespace quillet::annot
