// The value copy and the page copy between documents: sharing, cycles, the
// nesting limit, inherited resources, annotations, widgets and fields.

#include <gtest/gtest.h>

#include "import_fixture.hpp"
#include "organize/copy.hpp"
#include "organize/import.hpp"

namespace quillet::organize {
namespace {

using namespace testing;
using cos::Dictionary;
using import::CopyContext;

TEST(ImportValueCopy, SharedObjectsAndCyclesAreCopiedOnce) {
  cos::Document source;
  const uint32_t font = source.add_dictionary(dict({{"Type", name("Font")}}));
  const uint32_t a = source.add_object(Object::null());
  const uint32_t b = source.add_dictionary(dict({{"Other", ref(a)}, {"Font", ref(font)}}));
  source.set_object(a, 0, Object(dict({{"Other", ref(b)}, {"Font", ref(font)}})));

  cos::Document target;
  CopyContext context(source);
  auto ca = import::copy_reference(context, target, {a, 0});
  auto cb = import::copy_reference(context, target, {b, 0});
  ASSERT_TRUE(ca && cb);
  const Dictionary da = object_dict(target, ca->num);
  const Dictionary db = object_dict(target, cb->num);
  EXPECT_EQ(da.get_reference("Other"), *cb);
  EXPECT_EQ(db.get_reference("Other"), *ca);
  EXPECT_EQ(da.get_reference("Font"), db.get_reference("Font"));
  EXPECT_EQ(context.objects.size(), 3u);
}

TEST(ImportValueCopy, NestingLimitIs256Levels) {
  auto nested = [](int levels) {
    Object value = Object::integer(1);
    for (int i = 0; i < levels; ++i) value = Object(cos::Array{std::move(value)});
    return value;
  };
  cos::Document source, target;
  CopyContext context(source);
  EXPECT_TRUE(import::copy_value(context, target, nested(100)));
  EXPECT_TRUE(import::copy_value(context, target, nested(256)));
  auto deep = import::copy_value(context, target, nested(300));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message(), "the pages refer to objects nested more than 256 levels deep");
  EXPECT_EQ(context.depth, 0u);
}

TEST(ImportValueCopy, AnnotationLinksAreCutAndLayersRecorded) {
  cos::Document source;
  const uint32_t layer = source.add_dictionary(dict({{"Type", name("OCG")}, {"Name", str("L")}}));
  const uint32_t annot = source.add_dictionary(dict({{"Type", name("Annot")},
                                                     {"Subtype", name("Link")},
                                                     {"Rect", Object(numbers({0, 0, 1, 1}))},
                                                     {"P", ref(99)},
                                                     {"StructParent", Object::integer(3)},
                                                     {"Dest", ref(77)},
                                                     {"OC", ref(layer)},
                                                     {"A", Object(dict({{"S", name("URI")}}))}}));
  const uint32_t data = add_stream(source, "raw bytes", dict({{"Filter", name("FlateDecode")}, {"OC", ref(layer)}}));
  cos::Document target;
  CopyContext context(source);
  auto copied = import::copy_reference(context, target, {annot, 0});
  auto stream = import::copy_reference(context, target, {data, 0});
  ASSERT_TRUE(copied && stream);
  const Dictionary d = object_dict(target, copied->num);
  EXPECT_FALSE(d.contains("P"));
  EXPECT_FALSE(d.contains("StructParent"));
  EXPECT_EQ(d.get_reference("Dest"), (cos::ObjectId{77, 0}));  // still in the source's numbering
  EXPECT_EQ(context.annotations, std::vector<cos::ObjectId>{*copied});
  ASSERT_EQ(context.ocgs.size(), 1u);
  EXPECT_EQ(context.ocgs[0].source, (cos::ObjectId{layer, 0}));
  auto s = target.get_object(stream->num);
  ASSERT_TRUE(s->as_stream());
  EXPECT_EQ(s->as_stream()->data.bytes(), "raw bytes");
  EXPECT_TRUE(s->as_stream()->dict.get("Filter")->is_name("FlateDecode"));
}

TEST(ImportPageCopy, SharedFontCopiedOnceAndDuplicatesShareContent) {
  uint32_t font = 0;
  cos::Document source = text_document(3, &font);
  cos::Document target = flat_document(1);
  auto r = import::copy_object_graph(target, source, {0, 1, 0}, 99, false);
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->new_pages.size(), 3u);
  EXPECT_NE(r->new_pages[0], r->new_pages[2]);
  EXPECT_EQ(r->pages.at(page_ids(source)[0]), r->new_pages[0]);
  EXPECT_EQ(tags_of(target), "0 0 1 0");
  auto font_of = [&](cos::ObjectId page) {
    return object_dict(target, page.num).get("Resources")->as_dict()->get("Font")->as_dict()->get_reference("F1");
  };
  EXPECT_EQ(font_of(r->new_pages[0]), font_of(r->new_pages[1]));
  EXPECT_EQ(font_of(r->new_pages[0]), r->objects.at({font, 0}));
  EXPECT_EQ(object_dict(target, r->new_pages[0].num).get_reference("Contents"),
            object_dict(target, r->new_pages[2].num).get_reference("Contents"));
}

TEST(ImportPageCopy, InheritedResourcesMergeAndPageKeysAreDropped) {
  cos::Document source = flat_document(1);
  const uint32_t root = pages_num(source);
  const auto page = page_ids(source)[0];
  set_entry(source, root, "Resources",
            Object(dict({{"Font", Object(dict({{"F1", Object::integer(10)}, {"F2", Object::integer(20)}}))},
                         {"XObject", Object(dict({{"Im1", Object::integer(30)}}))}})));
  set_entry(source, root, "Rotate", Object::integer(90));
  set_entry(source, page.num, "Resources", Object(dict({{"Font", Object(dict({{"F1", Object::integer(1)}}))}})));
  for (auto key : {"Thumb", "B", "PieceInfo", "StructParents"}) set_entry(source, page.num, key, Object::integer(0));

  cos::Document target;
  auto r = import::copy_object_graph(target, source, {0}, 0, false);
  ASSERT_TRUE(r) << r.error().message();
  const Dictionary copy = object_dict(target, r->new_pages[0].num);
  const Dictionary* res = copy.get("Resources")->as_dict();
  ASSERT_TRUE(res);
  EXPECT_EQ(res->get("Font")->as_dict()->get_integer("F1"), 1);
  EXPECT_EQ(res->get("Font")->as_dict()->get_integer("F2"), 20);
  EXPECT_EQ(res->get("XObject")->as_dict()->get_integer("Im1"), 30);
  EXPECT_EQ(copy.get_integer("Rotate"), 90);
  for (auto key : {"Thumb", "B", "PieceInfo", "StructParents"}) EXPECT_FALSE(copy.contains(key)) << key;
  EXPECT_TRUE(copy.get("Type")->is_name("Page"));
  EXPECT_EQ(copy.get_reference("Parent"), (cos::ObjectId{pages_num(target), 0}));
}

TEST(ImportPageCopy, IndexPastTheEndChangesNothing) {
  cos::Document source = flat_document(3);
  cos::Document target = flat_document(1);
  const auto before = target.object_numbers();
  auto r = import::copy_object_graph(target, source, {0, 3}, 0, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "page 4 does not exist");
  EXPECT_EQ(target.object_numbers(), before);
}

TEST(ImportPageCopy, PositionsAndEmptyList) {
  cos::Document source = flat_document(2);
  cos::Document target = flat_document(2);
  ASSERT_TRUE(import::copy_object_graph(target, source, {1}, 0, false));
  EXPECT_EQ(tags_of(target), "1 0 1");
  ASSERT_TRUE(import::copy_object_graph(target, source, {0}, 1000, false));
  EXPECT_EQ(tags_of(target), "1 0 1 0");
  auto empty = import::copy_object_graph(target, source, {}, 0, false);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->new_pages.empty());
  EXPECT_EQ(tags_of(target), "1 0 1 0");
}

// A source with a link on page 0 to page 1 (explicit), one to page 2 through
// a GoTo action, and one with a URI action.
cos::Document linked_document() {
  cos::Document doc = flat_document(3);
  const auto pages = page_ids(doc);
  auto link = [&](const char* key, Object value) {
    return ref(doc.add_dictionary(dict({{"Type", name("Annot")},
                                        {"Subtype", name("Link")},
                                        {"Rect", Object(numbers({0, 0, 10, 10}))},
                                        {key, std::move(value)}})));
  };
  Object explicit_link = link("Dest", Object(cos::Array{Object(pages[1]), name("Fit")}));
  Object goto_link =
      link("A", Object(dict({{"S", name("GoTo")}, {"D", Object(cos::Array{Object(pages[2]), name("Fit")})}})));
  Object uri_link = link("A", Object(dict({{"S", name("URI")}, {"URI", str("https://example.com")}})));
  set_entry(doc, pages[0].num, "Annots",
            Object(cos::Array{explicit_link, goto_link, uri_link}));
  return doc;
}

TEST(ImportPageCopy, LinkTargetsFollowTheCopiedPages) {
  cos::Document source = linked_document();
  for (bool with_targets : {true, false}) {
    cos::Document target;
    std::vector<uint64_t> wanted = with_targets ? std::vector<uint64_t>{0, 1, 2} : std::vector<uint64_t>{0};
    auto r = import::copy_object_graph(target, source, wanted, 0, false);
    ASSERT_TRUE(r) << r.error().message();
    const cos::Array annots = *object_dict(target, r->new_pages[0].num).get("Annots")->as_array();
    ASSERT_EQ(annots.size(), 3u);
    const Dictionary explicit_link = object_dict(target, annots[0].as_reference()->num);
    const Dictionary goto_link = object_dict(target, annots[1].as_reference()->num);
    const Dictionary uri_link = object_dict(target, annots[2].as_reference()->num);
    EXPECT_EQ(explicit_link.get_reference("P"), r->new_pages[0]);
    if (with_targets) {
      EXPECT_EQ((*explicit_link.get("Dest")->as_array())[0].as_reference(), r->new_pages[1]);
      const Dictionary* action = goto_link.get("A")->as_dict();
      ASSERT_TRUE(action);
      EXPECT_EQ(action->len(), 2u);
      EXPECT_EQ((*action->get("D")->as_array())[0].as_reference(), r->new_pages[2]);
    } else {
      EXPECT_FALSE(explicit_link.contains("Dest"));
      EXPECT_FALSE(goto_link.contains("A"));
    }
    EXPECT_EQ(uri_link.get("A")->as_dict()->get("URI")->as_string()->bytes, "https://example.com");
  }
}

// One page with a text field whose only widget is merged with it, and a note.
cos::Document field_document(const char* field_name) {
  cos::Document doc = flat_document(1);
  const auto page = page_ids(doc)[0];
  const uint32_t widget = doc.add_dictionary(dict({{"Type", name("Annot")},
                                                   {"Subtype", name("Widget")},
                                                   {"Rect", Object(numbers({0, 0, 50, 20}))},
                                                   {"FT", name("Tx")},
                                                   {"T", str(field_name)},
                                                   {"V", str("value")},
                                                   {"MK", Object(dict({}))},
                                                   {"AA", Object(dict({{"K", Object::integer(1)},
                                                                       {"E", Object::integer(2)}}))}}));
  const uint32_t note = doc.add_dictionary(
      dict({{"Type", name("Annot")}, {"Subtype", name("Text")}, {"Rect", Object(numbers({0, 0, 5, 5}))}}));
  set_entry(doc, page.num, "Annots", Object(cos::Array{ref(widget), ref(note)}));
  set_entry(doc, root_num(doc), "AcroForm", Object(dict({{"Fields", Object(cos::Array{ref(widget)})}})));
  return doc;
}

TEST(ImportPageCopy, MergedFieldWidgetIsSplitAndSharedByDuplicates) {
  cos::Document source = field_document("Name");
  cos::Document target;
  auto r = import::copy_object_graph(target, source, {0, 0}, 0, false);
  ASSERT_TRUE(r) << r.error().message();
  const cos::Array first = *object_dict(target, r->new_pages[0].num).get("Annots")->as_array();
  const cos::Array second = *object_dict(target, r->new_pages[1].num).get("Annots")->as_array();
  const Dictionary w1 = object_dict(target, first[0].as_reference()->num);
  const Dictionary w2 = object_dict(target, second[0].as_reference()->num);
  ASSERT_TRUE(w1.get_reference("Parent") && w2.get_reference("Parent"));
  EXPECT_EQ(w1.get_reference("Parent"), w2.get_reference("Parent"));
  EXPECT_FALSE(w1.contains("FT"));
  EXPECT_TRUE(w1.contains("MK"));
  EXPECT_EQ(w1.get("AA")->as_dict()->len(), 1u);
  EXPECT_EQ(w1.get_reference("P"), r->new_pages[0]);
  EXPECT_EQ(w2.get_reference("P"), r->new_pages[1]);
  const Dictionary field = object_dict(target, w1.get_reference("Parent")->num);
  EXPECT_EQ(field.get("T")->as_string()->bytes, "Name");
  EXPECT_TRUE(field.contains("FT") && field.contains("V"));
  EXPECT_TRUE(field.get("AA")->as_dict()->contains("K"));
  EXPECT_EQ(field.get("Kids")->as_array()->size(), 2u);
  // The notes are separate objects; the form lists the one field.
  EXPECT_NE(first[1].as_reference(), second[1].as_reference());
  const Dictionary acro = object_dict(target, object_dict(target, root_num(target)).get_reference("AcroForm")->num);
  ASSERT_EQ(acro.get("Fields")->as_array()->size(), 1u);
  EXPECT_EQ((*acro.get("Fields")->as_array())[0].as_reference(), w1.get_reference("Parent"));
}

TEST(ImportFields, ClashingNamesGetCountedSuffixes) {
  cos::Document target = field_document("Name");
  cos::Document source = field_document("Name");
  auto first = import::copy_object_graph(target, source, {0}, 1, false);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->field_renames.size(), 1u);
  EXPECT_EQ(first->field_renames[0], (FieldRename{"Name", "Name-1"}));
  auto second = import::copy_object_graph(target, source, {0}, 2, false);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->field_renames, (std::vector<FieldRename>{{"Name", "Name-2"}}));
  auto kept = import::copy_object_graph(target, source, {0}, 3, true);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->field_renames.empty());
  // Every copy is registered.
  const Dictionary acro = object_dict(target, object_dict(target, root_num(target)).get_reference("AcroForm")->num);
  EXPECT_EQ(acro.get("Fields")->as_array()->size(), 4u);
}

TEST(ImportFields, CollectFieldNamesPlansAcrossDocuments) {
  cos::Document a = field_document("Total");
  cos::Document b = field_document("Total");
  cos::Document c = field_document("total");
  auto plans = import::collect_field_names({&a, &b, &c});
  ASSERT_EQ(plans.size(), 3u);
  EXPECT_TRUE(plans[0].empty());
  EXPECT_EQ(plans[1], (std::vector<FieldRename>{{"Total", "Total-1"}}));
  EXPECT_TRUE(plans[2].empty());
}

TEST(ImportFields, CombineRenamesAgainstEverySourceBefore) {
  cos::Document a = field_document("Name");
  cos::Document b = field_document("Name");
  // A widget without FT is no field of its own, yet its name is taken.
  cos::Document bare = field_document("Name-2");
  const auto widget = *object_dict(bare, page_ids(bare)[0].num).get("Annots")->as_array()->at(0).as_reference();
  Dictionary trimmed = object_dict(bare, widget.num);
  trimmed.remove("FT");
  bare.set_object(widget.num, widget.gen, Object(std::move(trimmed)));
  cos::Document c = field_document("Name-1");
  auto r = import::combine_documents(
      {{"a", &a, 0, std::nullopt}, {"b", &b, 1, std::nullopt}, {"bare", &bare, 2, std::nullopt},
       {"c", &c, 3, std::nullopt}, {"a again", &a, 4, std::nullopt}},
      false);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->field_renames,
            (std::vector<FieldRename>{{"Name", "Name-1"}, {"Name-1", "Name-1-1"}, {"Name", "Name-3"}}));
}

TEST(ImportLayers, CopiedLayersJoinTheTargetsConfiguration) {
  cos::Document source = flat_document(1);
  const auto page = page_ids(source)[0];
  const uint32_t on = source.add_dictionary(dict({{"Type", name("OCG")}, {"Name", str("On")}}));
  const uint32_t off = source.add_dictionary(dict({{"Type", name("OCG")}, {"Name", str("Off")}}));
  set_entry(source, page.num, "Resources",
            Object(dict({{"Properties", Object(dict({{"a", ref(on)}, {"b", ref(off)}}))}})));
  set_entry(source, root_num(source), "OCProperties",
            Object(dict({{"OCGs", Object(cos::Array{ref(on), ref(off)})},
                         {"D", Object(dict({{"OFF", Object(cos::Array{ref(off)})}}))}})));
  cos::Document target = flat_document(1);
  auto r = import::copy_object_graph(target, source, {0}, 1, false);
  ASSERT_TRUE(r);
  const Dictionary props = *object_dict(target, root_num(target)).get("OCProperties")->as_dict();
  const Dictionary d = *props.get("D")->as_dict();
  EXPECT_EQ(props.get("OCGs")->as_array()->size(), 2u);
  EXPECT_EQ(d.get("Order")->as_array()->size(), 2u);
  EXPECT_EQ((*d.get("ON")->as_array())[0].as_reference(), r->objects.at({on, 0}));
  EXPECT_EQ((*d.get("OFF")->as_array())[0].as_reference(), r->objects.at({off, 0}));
}

TEST(ImportPageForm, RotatedCropBoxGivesMatrixAndSize) {
  cos::Document source = text_document(1);
  const auto page = page_ids(source)[0];
  set_entry(source, page.num, "CropBox", Object(numbers({10, 20, 310, 420})));
  set_entry(source, page.num, "Rotate", Object::integer(90));
  cos::Document target;
  auto form = page_to_form_xobject(target, source, 0);
  ASSERT_TRUE(form) << form.error().message();
  EXPECT_EQ(form->width, 400);
  EXPECT_EQ(form->height, 300);
  auto obj = target.get_object(form->id.num);
  ASSERT_TRUE(obj->as_stream());
  const Dictionary& d = obj->as_stream()->dict;
  cos::Array expected;
  for (double v : {0.0, -1.0, 1.0, 0.0, -20.0, 310.0}) expected.push_back(Object::real(v));
  EXPECT_EQ(*d.get("Matrix")->as_array(), expected);
  EXPECT_TRUE(d.get("Resources")->as_dict()->contains("Font"));
  auto decoded = obj->as_stream()->decode();
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, "BT /F1 12 Tf (0) Tj ET\n");
  EXPECT_EQ(page_to_form_xobject(target, source, 1).error().message(), "page 2 does not exist");
}

}  // namespace
}  // namespace quillet::organize
