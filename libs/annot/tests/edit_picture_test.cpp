#include <gtest/gtest.h>

#include <fmt/format.h>

#include "annot/edit.hpp"
#include "edit_fixture.hpp"

namespace quillet::annot {
namespace {

using testing::Fixture;
using testing::pdf;

struct PictureStamp {
  Fixture f;
  uint32_t form = 0;
  cos::ObjectId stamp;
  PictureStamp() {
    const uint32_t image = f.doc.add_object(pdf("<< /Type /XObject /Subtype /Image >>"));
    form = f.doc.add_object(cos::Object(cos::Stream(pdf_dict_of("<< /Subtype /Form /BBox [0 0 1 1] >>"), "")));
    stamp = f.add(
        0, fmt::format("<< /Subtype /Stamp /Rect [0 0 50 50] /QLPicture {} 0 R /AP << /N {} 0 R >> >>", image, form));
  }
  static cos::Dictionary pdf_dict_of(std::string_view text) { return testing::pdf_dict(text); }
  cos::Object matrix() const {
    const cos::Object stream = f.object({form, 0});
    const cos::Object* m = stream.as_stream()->dict.get("Matrix");
    return m ? *m : cos::Object();
  }
};

TEST(OrientPictureStamp, SetsTheQuarterTurnInsteadOfAddingIt) {
  PictureStamp p;
  ASSERT_TRUE(orient_picture_stamp(p.f.doc, 0, 0, 90));
  ASSERT_TRUE(orient_picture_stamp(p.f.doc, 0, 0, 90));
  EXPECT_EQ(p.matrix(), pdf("[0.0 1.0 -1.0 0.0 0.0 0.0]"));
  ASSERT_TRUE(orient_picture_stamp(p.f.doc, 0, 0, 180));
  EXPECT_EQ(p.matrix(), pdf("[-1.0 0.0 0.0 -1.0 0.0 0.0]"));
  ASSERT_TRUE(orient_picture_stamp(p.f.doc, 0, 0, 270));
  EXPECT_EQ(p.matrix(), pdf("[0.0 -1.0 1.0 0.0 0.0 0.0]"));
}

TEST(OrientPictureStamp, OtherAnglesChangeNothingWhateverTheAddress) {
  PictureStamp p;
  const auto before = testing::written(p.f.doc);
  EXPECT_TRUE(orient_picture_stamp(p.f.doc, 7, 3, 0));
  EXPECT_TRUE(orient_picture_stamp(p.f.doc, 0, 0, 45));
  EXPECT_EQ(testing::written(p.f.doc), before);
}

TEST(OrientPictureStamp, RefusesWhatIsNoPictureStampWithAStreamAppearance) {
  PictureStamp p;
  Fixture& f = p.f;
  f.add(0, "<< /Subtype /Stamp /Rect [0 0 9 9] >>");
  f.add(0, "<< /Subtype /Square /Rect [0 0 9 9] /QLPicture 1 0 R >>");
  f.add(0, "<< /Subtype /Stamp /QLPicture 1 0 R /AP << /N << /On 1 0 R >> >> >>");
  f.add(0, "<< /Subtype /Stamp /QLPicture 1 0 R >>");
  f.add(0, fmt::format("<< /Subtype /Stamp /QLPicture 1 0 R /AP << /N {} 0 R >> >>", f.pages[0].num));
  const char* expected[] = {
      "only a picture stamp can be oriented",
      "only a picture stamp can be oriented",
      "the stamp has no normal appearance",
      "the stamp has no normal appearance",
      "the stamp's normal appearance is not a stream",
  };
  for (uint64_t i = 0; i < 5; ++i) {
    auto turned = orient_picture_stamp(f.doc, 0, i + 1, 90);
    ASSERT_FALSE(turned) << i;
    EXPECT_EQ(error_text(turned.error()), expected[i]);
  }
  EXPECT_EQ(error_text(orient_picture_stamp(f.doc, 1, 0, 90).error()), "page 2 does not exist");
}

TEST(SignaturePicture, OnlyImageSignaturesWithAPictureReference) {
  Fixture f;
  f.add(0, "<< /Subtype /Stamp /Name /QLCustomSignature /QLPictureImage true /QLPicture 9 0 R >>");
  f.add(0, "<< /Subtype /Stamp /Name /QLCustomInitials /QLPictureImage true /QLPicture 8 0 R >>");
  f.add(0, "<< /Subtype /Stamp /Name /QLCustomSignature /QLPicture 9 0 R >>");
  f.add(0, "<< /Subtype /Stamp /Name /QLCustomSignature /QLPictureImage false /QLPicture 9 0 R >>");
  f.add(0, "<< /Subtype /Stamp /Name /QLCustomSignature /QLPictureImage true /QLPicture << >> >>");
  f.add(0, "<< /Subtype /Stamp /Name /Approved /QLPictureImage true /QLPicture 9 0 R >>");
  const std::optional<cos::ObjectId> expected[] = {
      cos::ObjectId{9, 0}, cos::ObjectId{8, 0}, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
  };
  for (uint64_t i = 0; i < 6; ++i) {
    auto picture = signature_picture_at(f.doc, 0, i);
    ASSERT_TRUE(picture) << i;
    EXPECT_EQ(*picture, expected[i]) << i;
  }
  EXPECT_EQ(error_text(signature_picture_at(f.doc, 0, 6).error()), "there is no comment 7 on page 1");
}

TEST(PictureRotation, ReducedToAQuarterTurn) {
  Fixture f;
  const struct {
    const char* value;
    uint64_t degrees;
  } cases[] = {{"-90", 270}, {"450", 90}, {"100", 90}, {"89.5", 0}, {"180.0", 180}, {"(90)", 0}, {"-720", 0}};
  for (const auto& c : cases) f.add(0, fmt::format("<< /Subtype /Stamp /QLPictureRotate {} >>", c.value));
  f.add(0, "<< /Subtype /Stamp >>");
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(*picture_rotation_at(f.doc, 0, i), cases[i].degrees) << i;
  EXPECT_EQ(*picture_rotation_at(f.doc, 0, std::size(cases)), 0u);
}

TEST(FillSignItems, OnlyVisibleOnesCount) {
  Fixture f(2);
  EXPECT_FALSE(has_fill_sign_items(f.doc));
  f.add(0, "<< /Subtype /Square >>");
  f.add(0, "<< /Subtype /Stamp /Name /QLCheck /F 6 >>");
  f.add(1, "<< /Subtype /FreeText /IT /FreeTextTypeWriter /F 36.0 >>");
  EXPECT_FALSE(has_fill_sign_items(f.doc));
  f.add(1, "<< /Subtype /Ink /Subj (Signature) /F 4 >>");
  EXPECT_TRUE(has_fill_sign_items(f.doc));

  cos::Document no_tree;
  no_tree.trailer = cos::Dictionary();
  EXPECT_FALSE(has_fill_sign_items(no_tree));
}

}  // namespace
}  // namespace quillet::annot
