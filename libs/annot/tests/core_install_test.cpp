#include <fmt/core.h>
#include <gtest/gtest.h>

#include "annot/access.hpp"
#include "cos/document.hpp"
#include "cos/text.hpp"
#include "fonts/markers.hpp"

namespace quillet::annot {
namespace {

using cos::Object;

cos::Dictionary dict_of(std::vector<cos::Dictionary::Entry> entries) { return cos::Dictionary(std::move(entries)); }

cos::Object reals(std::initializer_list<double> v) {
  cos::Array a;
  for (double d : v) a.push_back(Object::real(d));
  return Object(std::move(a));
}

cos::Stream form(std::string content) {
  return cos::Stream(dict_of({{"Type", Object::name("XObject")}, {"Subtype", Object::name("Form")}}),
                     std::move(content));
}

cos::ObjectId add(cos::Document& doc, cos::Dictionary dict) { return {doc.add_dictionary(std::move(dict)), 0}; }

TEST(CoreInstall, NoteGetsItsIconBoxAndOnlyTheNewNormalAppearance) {
  cos::Document doc;
  const cos::ObjectId note =
      add(doc, dict_of({{"Subtype", Object::name("Text")},
                        {"Rect", Object(cos::Array{Object::integer(100), Object::integer(100), Object::integer(50),
                                                   Object::integer(200)})},
                        {"AP", Object(dict_of({{"N", Object(cos::Dictionary{})},
                                               {"D", Object(cos::Dictionary{})},
                                               {"R", Object(cos::Dictionary{})},
                                               {"X", Object::integer(1)}}))},
                        {"AS", Object::name("On")},
                        {"QLUndrawn", Object(cos::encode_text_string("\u03b1"))}}));
  ASSERT_TRUE(install_appearance(doc, note.num, 0, object_dictionary(doc, note), form("0 g\n")));
  const cos::Dictionary after = object_dictionary(doc, note);
  EXPECT_EQ(*after.get("Rect"), reals({50, 180, 70, 200}));
  EXPECT_FALSE(after.contains("AS"));
  EXPECT_FALSE(after.contains("QLUndrawn"));  // everything could be drawn
  const cos::Dictionary* ap = after.get("AP")->as_dict();
  ASSERT_NE(ap, nullptr);
  ASSERT_EQ(ap->len(), 2u);
  EXPECT_EQ(*ap->get("X"), Object::integer(1));
  const auto normal = ap->get_reference("N");
  ASSERT_TRUE(normal);
  EXPECT_EQ(doc.get_object(normal->num)->as_stream()->data.bytes(), "0 g\n");
}

TEST(CoreInstall, UnusableIconRectIsKeptAndUndrawableIsRecorded) {
  cos::Document doc;
  for (const Object& rect : {reals({0, 0, 1e7, 20}), reals({0, 0, 20}),
                             reals({0, 0, 20, std::numeric_limits<double>::infinity()})}) {
    const cos::ObjectId file = add(doc, dict_of({{"Subtype", Object::name("FileAttachment")}, {"Rect", rect}}));
    ASSERT_TRUE(install_appearance(doc, file.num, 0, object_dictionary(doc, file), form("")));
    EXPECT_EQ(*object_dictionary(doc, file).get("Rect"), rect);
    EXPECT_TRUE(object_dictionary(doc, file).contains("AP"));
  }
  const cos::ObjectId box =
      add(doc, dict_of({{"Subtype", Object::name("FreeText")}, {"Contents", Object(cos::encode_text_string("a\u03b1"))}}));
  ASSERT_TRUE(install_appearance(doc, box.num, 0, object_dictionary(doc, box), form("")));
  EXPECT_EQ(fonts::undrawn_char(object_dictionary(doc, box)), U'\u03b1');

  const cos::ObjectId number{doc.add_object(Object::integer(3)), 0};
  EXPECT_EQ(error_text(install_appearance(doc, number.num, 0, cos::Dictionary{}, form("")).error()),
            fmt::format("object {} 0 R is not a dictionary", number.num));
}

TEST(CoreRedraw, RefusesToLoseACharacterTheAppearanceStillShows) {
  cos::Document doc;
  const cos::Dictionary text_box = dict_of({{"Subtype", Object::name("FreeText")},
                                            {"Contents", Object(cos::encode_text_string("x\u03b1"))},
                                            {"AP", Object(dict_of({{"N", Object::reference(99, 0)}}))}});
  const auto refused = check_redraw(doc, text_box);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, AnnotError::Kind::Undrawable);
  EXPECT_EQ(error_text(refused.error()),
            "Quillet can't redraw this comment: the standard fonts can't draw \"\u03b1\" (U+03B1) in the comment's "
            "text, which would then show as ? (the comment was left as it is)");

  cos::Dictionary marked = text_box;
  fonts::set_undrawn_char(marked, U'\u03b1');
  EXPECT_TRUE(check_redraw(doc, marked));
  cos::Dictionary no_normal = text_box;
  no_normal.insert("AP", Object(dict_of({{"D", Object::reference(99, 0)}})));
  EXPECT_TRUE(check_redraw(doc, no_normal));
  cos::Dictionary drawable = text_box;
  drawable.insert("Contents", Object::string("plain"));
  EXPECT_TRUE(check_redraw(doc, drawable));
}

TEST(CoreRedraw, UndrawnKindIsRefusedAndTheEarlierDictionaryRestored) {
  cos::Document doc;
  const cos::Dictionary earlier = dict_of({{"Subtype", Object::name("Widget")}, {"F", Object::integer(4)}});
  const cos::ObjectId id = add(doc, earlier);
  cos::Dictionary changed = earlier;
  changed.insert("F", Object::integer(128));
  doc.set_object(id.num, 0, Object(changed));
  const auto redrawn = redraw_or_restore(doc, id, earlier);
  ASSERT_FALSE(redrawn);
  EXPECT_EQ(error_text(redrawn.error()),
            "Widget comments can't be restyled yet (their appearance can't be regenerated)");
  EXPECT_EQ(object_dictionary(doc, id), earlier);
}

TEST(CoreFreshAppearance, PictureStampKeepsItsOrientation) {
  cos::Document doc;
  cos::Stream old = form("");
  old.dict.insert("Matrix", reals({0, 1, -1, 0, 0, 0}));
  const uint32_t old_num = doc.add_object(Object(std::move(old)));
  cos::Dictionary stamp = dict_of({{"Subtype", Object::name("Stamp")},
                                   {"Rect", reals({0, 0, 40, 20})},
                                   {"Name", Object::name("QLCustomLogo")},
                                   {"QLPicture", Object::reference(50, 0)},
                                   {"QLPictureImage", Object::boolean(false)},
                                   {"QLPictureSize", reals({400, 200})},
                                   {"AP", Object(dict_of({{"N", Object::reference(old_num, 0)}}))}});
  const auto drawn = fresh_appearance(doc, stamp);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(*drawn->dict.get("Matrix"), reals({0, 1, -1, 0, 0, 0}));

  // Without an old stream (N missing or a state dictionary) the drawing stands.
  stamp.insert("AP", Object(dict_of({{"N", Object(cos::Dictionary{})}})));
  EXPECT_EQ(fresh_appearance(doc, stamp)->dict.get("Matrix"), nullptr);
  stamp.remove("AP");
  EXPECT_EQ(fresh_appearance(doc, stamp)->dict.get("Matrix"), nullptr);
  EXPECT_EQ(fresh_appearance(doc, dict_of({{"Subtype", Object::name("Widget")}})), std::nullopt);
}

}  // namespace
}  // namespace quillet::annot
