#include "annot/access.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "cos/document.hpp"
#include "cos/text.hpp"

namespace quillet::annot {
namespace {

using cos::Object;

cos::Dictionary dict_of(std::vector<cos::Dictionary::Entry> entries) { return cos::Dictionary(std::move(entries)); }

// The page tree root of a fresh document (object 1).
constexpr cos::ObjectId kPages{1, 0};

// Appends a page to the root's Kids.
cos::ObjectId add_page(cos::Document& doc, cos::Dictionary page = {}) {
  if (!page.contains("Type")) page.insert("Type", Object::name("Page"));
  page.insert("Parent", Object(kPages));
  const cos::ObjectId id{doc.add_dictionary(std::move(page)), 0};
  cos::Dictionary root = object_dictionary(doc, kPages);
  root.get_mut("Kids")->as_array()->push_back(Object(id));
  doc.set_object(kPages.num, 0, Object(std::move(root)));
  return id;
}

void set_kids(cos::Document& doc, cos::ObjectId node, cos::Array kids) {
  cos::Dictionary dict = object_dictionary(doc, node);
  dict.insert("Kids", Object(std::move(kids)));
  doc.set_object(node.num, node.gen, Object(std::move(dict)));
}

std::vector<cos::ObjectId> pages_of(const cos::Document& doc) {
  auto ids = page_ids(doc);
  EXPECT_TRUE(ids.has_value());
  return ids.value_or(std::vector<cos::ObjectId>{});
}

TEST(CorePageIds, MissingTreeIsAnError) {
  cos::Document no_root;
  no_root.trailer.remove("Root");
  EXPECT_EQ(error_text(page_ids(no_root).error()), "the document has no page tree");

  cos::Document direct_pages;
  const cos::ObjectId catalog = *direct_pages.trailer.get_reference("Root");
  direct_pages.set_object(catalog.num, 0, Object(dict_of({{"Pages", Object(cos::Dictionary{})}})));
  EXPECT_EQ(page_ids(direct_pages).error().kind, AnnotError::Kind::NoPageTree);
}

TEST(CorePageIds, EmptyTreeHasNoPagesAndIndexZeroIsOutOfRange) {
  cos::Document doc;
  EXPECT_TRUE(pages_of(doc).empty());
  EXPECT_EQ(error_text(annotation_ref_at(doc, 0, 0).error()), "page 1 does not exist");
}

TEST(CorePageIds, WalkTakesEachNodeOnceInDocumentOrder) {
  cos::Document doc;
  const cos::ObjectId a = add_page(doc);
  const cos::ObjectId inner{doc.add_dictionary(dict_of({{"Type", Object::name("Pages")}})), 0};
  const cos::ObjectId b{doc.add_dictionary(dict_of({{"Type", Object::name("Page")}})), 0};
  // A page typed Page keeps its kids unwalked; a Pages node without Kids is a page.
  const cos::ObjectId typed{doc.add_dictionary(dict_of({{"Type", Object::name("Page")},
                                                        {"Kids", Object(cos::Array{Object(b)})}})),
                            0};
  const cos::ObjectId leaf{doc.add_dictionary(dict_of({{"Type", Object::name("Pages")}})), 0};
  set_kids(doc, inner,
           {Object(b), Object(cos::Dictionary{}), Object::integer(3), Object::reference(999, 0), Object(kPages),
            Object(a), Object(typed), Object(leaf)});
  set_kids(doc, kPages, {Object(a), Object(inner), Object(a)});
  EXPECT_EQ(pages_of(doc), (std::vector<cos::ObjectId>{a, b, typed, leaf}));
}

TEST(CorePageIds, SharedKidsArrayIsWalkedOnceAndPagesCanBeTheRoot) {
  cos::Document doc;
  const cos::ObjectId p{doc.add_dictionary(dict_of({{"Type", Object::name("Page")}})), 0};
  const cos::ObjectId kids{doc.add_object(Object(cos::Array{Object(p)})), 0};
  const cos::ObjectId n1{doc.add_dictionary(dict_of({{"Kids", Object(kids)}})), 0};
  const cos::ObjectId n2{doc.add_dictionary(dict_of({{"Kids", Object(kids)}})), 0};
  set_kids(doc, kPages, {Object(n1), Object(n2)});
  EXPECT_EQ(pages_of(doc), std::vector<cos::ObjectId>{p});

  const cos::ObjectId catalog = *doc.trailer.get_reference("Root");
  doc.set_object(catalog.num, 0, Object(dict_of({{"Pages", Object(p)}})));
  EXPECT_EQ(pages_of(doc), std::vector<cos::ObjectId>{p});
}

TEST(CorePageAnnots, ReadsDirectAndIndirectArraysOnly) {
  cos::Document doc;
  const cos::ObjectId array{doc.add_object(Object(cos::Array{Object::integer(1), Object::reference(7, 0)})), 0};
  const cos::ObjectId dict{doc.add_dictionary(cos::Dictionary{}), 0};
  const cos::ObjectId through = add_page(doc, dict_of({{"Annots", Object(array)}}));
  const cos::ObjectId to_dict = add_page(doc, dict_of({{"Annots", Object(dict)}}));
  const cos::ObjectId is_dict = add_page(doc, dict_of({{"Annots", Object(cos::Dictionary{})}}));
  const cos::ObjectId none = add_page(doc);
  EXPECT_EQ(page_annots(doc, through), (std::vector<Object>{Object::integer(1), Object::reference(7, 0)}));
  EXPECT_TRUE(page_annots(doc, to_dict).empty());
  EXPECT_TRUE(page_annots(doc, is_dict).empty());
  EXPECT_TRUE(page_annots(doc, none).empty());
}

TEST(CoreAnnotationRef, DirectAnnotationBecomesAnObjectOnce) {
  cos::Document doc;
  const cos::ObjectId note{doc.add_dictionary(dict_of({{"Subtype", Object::name("Text")}})), 0};
  const cos::ObjectId page = add_page(
      doc, dict_of({{"Annots", Object(cos::Array{Object(note), Object(dict_of({{"Subtype", Object::name("Square")}}))})}}));
  EXPECT_EQ(annotation_ref_at(doc, 0, 0).value(), (AnnotRef{page, note}));

  const AnnotRef moved = annotation_ref_at(doc, 0, 1).value();
  EXPECT_EQ(moved.page, page);
  EXPECT_EQ(object_dictionary(doc, moved.annot).get_name("Subtype"), "Square");
  EXPECT_EQ(page_annots(doc, page)[1], Object(moved.annot));
  const uint32_t next = doc.next_number;
  EXPECT_EQ(annotation_ref_at(doc, 0, 1).value(), moved);
  EXPECT_EQ(doc.next_number, next);
}

TEST(CoreAnnotationRef, EntriesThatAreNotAnnotationsAreNoComment) {
  cos::Document doc;
  const cos::ObjectId number{doc.add_object(Object::integer(5)), 0};
  add_page(doc);
  add_page(doc, dict_of({{"Annots", Object(cos::Array{Object::reference(999, 0), Object(number),
                                                            Object::name("X")})}}));
  for (uint64_t i : {0, 1, 2, 3}) {
    auto found = annotation_ref_at(doc, 1, i);
    ASSERT_FALSE(found) << i;
    EXPECT_EQ(found.error(), AnnotError::no_comment(1, i));
  }
  EXPECT_EQ(error_text(annotation_ref_at(doc, 1, 3).error()), "there is no comment 4 on page 2");
  EXPECT_EQ(error_text(annotation_ref_at(doc, 2, 0).error()), "page 3 does not exist");
}

TEST(CoreSetPageAnnots, WritesThroughAnIndirectArrayOrIntoThePage) {
  cos::Document doc;
  const cos::ObjectId array{doc.add_object(Object(cos::Array{Object::integer(1)})), 0};
  const cos::ObjectId dict{doc.add_dictionary(cos::Dictionary{}), 0};
  const cos::ObjectId through = add_page(doc, dict_of({{"Annots", Object(array)}}));
  const cos::ObjectId direct = add_page(doc, dict_of({{"Annots", Object(cos::Array{Object::integer(1)})}}));
  const cos::ObjectId to_dict = add_page(doc, dict_of({{"Annots", Object(dict)}, {"Rotate", Object::integer(90)}}));

  ASSERT_TRUE(set_page_annots(doc, through, {}));
  EXPECT_EQ(*doc.get_object(array.num), Object(cos::Array{}));
  EXPECT_EQ(object_dictionary(doc, through).get_reference("Annots"), array);

  ASSERT_TRUE(set_page_annots(doc, direct, {}));
  EXPECT_FALSE(object_dictionary(doc, direct).contains("Annots"));

  ASSERT_TRUE(set_page_annots(doc, to_dict, {Object::integer(2)}));
  const cos::Dictionary written = object_dictionary(doc, to_dict);
  EXPECT_EQ(*written.get("Annots"), Object(cos::Array{Object::integer(2)}));
  EXPECT_EQ(written.index_of("Annots"), 0u);  // replaced in its place

  const cos::ObjectId not_page{doc.add_object(Object::integer(1)), 0};
  EXPECT_EQ(error_text(set_page_annots(doc, not_page, {}).error()),
            fmt::format("object {} 0 R is not a dictionary", not_page.num));
}

TEST(CoreSetPageAnnots, AnArraySharedWithAnotherPageStaysTheirs) {
  cos::Document doc;
  const cos::ObjectId array{doc.add_object(Object(cos::Array{Object::integer(1)})), 0};
  const cos::ObjectId first = add_page(doc, dict_of({{"Annots", Object(array)}}));
  const cos::ObjectId second = add_page(doc, dict_of({{"Annots", Object(array)}}));

  ASSERT_TRUE(set_page_annots(doc, second, {Object::integer(1), Object::integer(2)}));
  EXPECT_EQ(*doc.get_object(array.num), Object(cos::Array{Object::integer(1)}));
  EXPECT_EQ(page_annots(doc, first), std::vector<Object>{Object::integer(1)});
  EXPECT_EQ(*object_dictionary(doc, second).get("Annots"),
            Object(cos::Array{Object::integer(1), Object::integer(2)}));

  // Once nobody else lists it, the array is written through again.
  ASSERT_TRUE(set_page_annots(doc, first, {}));
  EXPECT_EQ(*doc.get_object(array.num), Object(cos::Array{}));
}

TEST(CoreBaseDict, KeysInOrderAndOptionalOnesLeftOut) {
  const cos::ObjectId page{3, 0};
  const cos::Dictionary full =
      base_annotation_dict("Square", {1, 2, 3, 4}, page, "hi", "Ann", EditStamp{"id-1", "D:20260101000000Z"});
  std::vector<std::string> keys;
  for (const auto& [key, value] : full) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Subtype", "Rect", "Contents", "T", "M", "CreationDate", "NM",
                                            "P", "F"}));
  EXPECT_EQ(*full.get("Rect"), real_array(std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(*full.get("M"), Object::string("D:20260101000000Z"));
  EXPECT_EQ(full.get_integer("F"), 4);

  const cos::Dictionary bare = base_annotation_dict("Text", {0, 0, 0, 0}, page, "", "", EditStamp{});
  for (const char* key : {"T", "M", "CreationDate", "NM"}) EXPECT_FALSE(bare.contains(key)) << key;
  EXPECT_EQ(*bare.get("Contents"), Object::string(""));

  cos::Dictionary dict = bare;
  set_modified_date(dict, EditStamp{});
  EXPECT_EQ(dict, bare);
  set_modified_date(dict, EditStamp{"", "D:1"});
  EXPECT_EQ(*dict.get("M"), Object::string("D:1"));
}

TEST(CoreFlags, IntegerOrWholeRealOnly) {
  cos::Document doc;
  const cos::ObjectId indirect{doc.add_object(Object::integer(128)), 0};
  const struct {
    Object f;
    int64_t value;
  } cases[] = {
      {Object::integer(28), 28},
      {Object::real(4.0), 4},
      {Object::real(4.5), 0},
      {Object::string("4"), 0},
      {Object::real(1e300), INT64_MAX},
      {Object::real(-1e300), INT64_MIN},
      {Object::real(std::numeric_limits<double>::quiet_NaN()), 0},
      {Object(indirect), 128},
  };
  for (const auto& c : cases) {
    const cos::ObjectId id{doc.add_dictionary(dict_of({{"F", c.f}})), 0};
    EXPECT_EQ(annotation_flags(doc, id), c.value);
  }
  EXPECT_EQ(annotation_flags(doc, cos::ObjectId{doc.add_dictionary(cos::Dictionary{}), 0}), 0);
  EXPECT_EQ(annotation_flags(doc, indirect), 0);
}

TEST(CoreTextEntry, DecodesAndTrims) {
  cos::Document doc;
  const cos::ObjectId indirect{doc.add_object(Object::string(" x ")), 0};
  const cos::Dictionary dict =
      dict_of({{"S", Object(cos::encode_text_string(std::string("\0 Signature \u3000\0", 17)))},
               {"N", Object::name("A\xff")},
               {"E", Object::string(" \t")},
               {"I", Object::integer(1)},
               {"R", Object(indirect)}});
  EXPECT_EQ(text_entry(doc, dict, "S"), "Signature");
  EXPECT_EQ(text_entry(doc, dict, "N"), "A\uFFFD");
  EXPECT_EQ(text_entry(doc, dict, "E"), std::nullopt);
  EXPECT_EQ(text_entry(doc, dict, "I"), std::nullopt);
  EXPECT_EQ(text_entry(doc, dict, "R"), "x");
  EXPECT_EQ(text_entry(doc, dict, "Missing"), std::nullopt);
}

TEST(CoreFillSign, EachRuleAndItsNearMisses) {
  cos::Document doc;
  const cos::ObjectId yes{doc.add_object(Object::boolean(true)), 0};
  const auto stamp = [](const char* name) {
    return dict_of({{"Subtype", Object::name("Stamp")}, {"Name", Object::name(name)}});
  };
  cos::Dictionary initials = stamp("QLCustomInitials");
  initials.insert("QLPictureImage", Object(yes));
  cos::Dictionary logo = stamp("QLCustomSignature");
  logo.insert("QLPictureImage", Object::boolean(false));
  const struct {
    cos::Dictionary dict;
    bool fill_sign;
  } cases[] = {
      {dict_of({{"QLFillSign", Object(yes)}}), true},
      {dict_of({{"QLFillSign", Object::integer(1)}}), false},
      {stamp("QLDot"), true},
      {stamp("QLTypedSignature"), true},
      {stamp("Approved"), false},
      {initials, true},
      {logo, false},
      {dict_of({{"Subtype", Object::name("FreeText")}, {"IT", Object::name("FreeTextTypeWriter")}}), true},
      {dict_of({{"Subtype", Object::name("FreeText")}, {"IT", Object::name("FreeTextTypewriter")}}), false},
      {dict_of({{"Subtype", Object::name("Ink")}, {"Subj", Object::string(" Signature ")}}), true},
      {dict_of({{"Subtype", Object::name("Ink")}, {"Subj", Object::string("signature")}}), false},
      {dict_of({{"Subtype", Object::string("Ink")}, {"Subj", Object::string("Signature")}}), false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(is_fill_sign(doc, cases[i].dict), cases[i].fill_sign) << i;

  EXPECT_FALSE(is_comment_subtype("Popup"));
  EXPECT_FALSE(is_comment_subtype("PrinterMark"));
  EXPECT_TRUE(is_comment_subtype("Text"));
  EXPECT_TRUE(is_comment_subtype(""));
}

TEST(CoreErrors, OneMessagePerVariant) {
  EXPECT_EQ(error_text(AnnotError::no_page_tree()), "the document has no page tree");
  EXPECT_EQ(error_text(AnnotError::page_out_of_range(3)), "page 4 does not exist");
  EXPECT_EQ(error_text(AnnotError::no_comment(0, 2)), "there is no comment 3 on page 1");
  EXPECT_EQ(error_text(AnnotError::message("the comment is locked")), "the comment is locked");
  EXPECT_EQ(error_text(AnnotError::cannot_restyle("Widget")),
            "Widget comments can't be restyled yet (their appearance can't be regenerated)");
  EXPECT_EQ(error_text(AnnotError::undrawable("notice")), "notice");
  EXPECT_EQ(error_text(AnnotError::document(cos::Error::not_dictionary({12, 0}))),
            "object 12 0 R is not a dictionary");
}

}  // namespace
}  // namespace quillet::annot
