#include <gtest/gtest.h>

#include "annot/access.hpp"
#include "annot/create.hpp"
#include "cos/document.hpp"
#include "cos/text.hpp"

namespace quillet::annot {
namespace {

using cos::Object;

cos::Object reals(std::initializer_list<double> v) {
  cos::Array a;
  for (double d : v) a.push_back(Object::real(d));
  return Object(std::move(a));
}

// One page per rotation; the second page lists its annotations in an array object.
cos::Document doc_with_pages(std::initializer_list<int> rotations) {
  cos::Document doc;
  cos::Array kids;
  for (const int rotation : rotations) {
    cos::Dictionary page;
    page.insert("Type", Object::name("Page"));
    page.insert("Parent", Object::reference(1, 0));
    page.insert("MediaBox", reals({0, 0, 612, 792}));
    page.insert("Rotate", Object::integer(rotation));
    if (kids.size() == 1) page.insert("Annots", Object::reference(doc.add_object(Object(cos::Array{})), 0));
    kids.push_back(Object::reference(doc.add_dictionary(std::move(page)), 0));
  }
  cos::Dictionary root = object_dictionary(doc, {1, 0});
  root.insert("Count", Object::integer(static_cast<int64_t>(kids.size())));
  root.insert("Kids", Object(std::move(kids)));
  doc.set_object(1, 0, Object(std::move(root)));
  return doc;
}

NewAnnot request(AnnotTag tag, uint64_t page = 0) {
  NewAnnot annot;
  annot.page = page;
  annot.kind.tag = tag;
  annot.colour = {0.2, 0.4, 0.6};
  return annot;
}

// A request of every kind the program makes, with usable geometry.
std::vector<NewAnnot> every_kind(uint64_t page, uint32_t image) {
  std::vector<NewAnnot> all;
  const Rect box{100, 100, 220, 160};
  const Quad quad{100, 400, 200, 400, 100, 380, 200, 380};
  for (uint8_t i = 0; i < NoteIcon::kCount; ++i) {
    NewAnnot a = request(AnnotTag::Note, page);
    a.kind.sub_index = i;
    a.kind.points = {{50, 700}};
    all.push_back(a);
  }
  for (uint8_t i = 0; i < MarkupKind::kCount; ++i) {
    NewAnnot a = request(AnnotTag::TextMarkup, page);
    a.kind.sub_index = i;
    a.kind.quads = {quad};
    all.push_back(a);
  }
  for (const AnnotTag tag : {AnnotTag::Rectangle, AnnotTag::Oval, AnnotTag::TextBox, AnnotTag::Typewriter,
                             AnnotTag::Caret}) {
    NewAnnot a = request(tag, page);
    a.kind.rect = box;
    a.kind.font_size = 11;
    a.contents = "Hello\nworld";
    a.fill_colour = Rgb{1, 1, 0.8};
    all.push_back(a);
  }
  for (uint8_t i = 0; i < LineEnding::kCount; ++i) {
    NewAnnot line = request(AnnotTag::Line, page);
    line.kind.sub_index = i;
    line.kind.line_end = static_cast<uint8_t>(LineEnding::kCount - 1 - i);
    line.kind.points = {{100, 500}, {300, 560}};
    all.push_back(line);
    NewAnnot poly = request(AnnotTag::PolyLine, page);
    poly.kind.sub_index = i;
    poly.kind.points = {{100, 300}, {150, 350}, {200, 300}};
    all.push_back(poly);
  }
  for (const AnnotTag tag : {AnnotTag::Pencil, AnnotTag::DrawnSignature}) {
    NewAnnot a = request(tag, page);
    a.kind.strokes = {{{100, 100}, {120, 130}, {140, 90}, {160, 120}}, {{200, 200}}};
    all.push_back(a);
  }
  for (uint8_t cloud : {0, 1}) {
    NewAnnot a = request(AnnotTag::Polygon, page);
    a.kind.sub_index = cloud;
    a.kind.points = {{300, 300}, {400, 300}, {350, 380}};
    all.push_back(a);
  }
  for (uint8_t i = 0; i < FillSignMark::kCount; ++i) {
    NewAnnot a = request(AnnotTag::FillSignMark, page);
    a.kind.sub_index = i;
    a.kind.rect = Rect{100, 100, 120, 120};
    all.push_back(a);
  }
  for (uint8_t i = 0; i < StandardStamp::kCount; ++i) {
    NewAnnot a = request(AnnotTag::StandardStamp, page);
    a.kind.sub_index = i;
    const auto size = StandardStamp::default_size(i);
    a.kind.rect = Rect{100, 600, 100 + size.width, 600 + size.height};
    if (StandardStamp::is_dynamic(i)) a.kind.by_line = "By Ann";
    all.push_back(a);
  }
  NewAnnot typed = request(AnnotTag::TypedSignature, page);
  typed.kind.rect = box;
  typed.kind.strokes = {{{100, 100}, {150, 150}, {200, 100}}};
  all.push_back(typed);
  for (uint8_t flag : {0, 1}) {
    NewAnnot picture = request(AnnotTag::PictureStamp, page);
    picture.kind.sub_index = flag;
    picture.kind.rect = box;
    picture.kind.image = cos::ObjectId{image, 0};
    picture.kind.picture_size = {2, 2};
    picture.kind.text = flag ? "Signature" : "Logo";
    all.push_back(picture);
  }
  NewAnnot redact = request(AnnotTag::Redact, page);
  redact.kind.quads = {quad};
  redact.kind.text = "REDACTED";
  redact.kind.font_size = 10;
  all.push_back(redact);
  NewAnnot callout = request(AnnotTag::Callout, page);
  callout.kind.rect = box;
  callout.kind.points = {{60, 200}, {40, 240}};
  callout.kind.sub_index = LineEnding::ClosedArrow;
  callout.contents = "Look";
  all.push_back(callout);
  for (uint8_t i = 0; i < AttachmentIcon::kCount; ++i) {
    NewAnnot file = request(AnnotTag::FileAttachment, page);
    file.kind.sub_index = i;
    file.kind.points = {{500, 700}};
    file.kind.text = "notes.txt";
    file.kind.data = std::make_shared<const std::string>("some notes");
    all.push_back(file);
  }
  return all;
}

uint32_t add_image(cos::Document& doc) {
  cos::Dictionary image;
  image.insert("Type", Object::name("XObject"));
  image.insert("Subtype", Object::name("Image"));
  image.insert("Width", Object::integer(2));
  image.insert("Height", Object::integer(2));
  image.insert("ColorSpace", Object::name("DeviceGray"));
  image.insert("BitsPerComponent", Object::integer(8));
  return doc.add_object(Object(cos::Stream(std::move(image), std::string("\x00\xff\xff\x00", 4))));
}

TEST(CoreAdd, NoteWithItsPopup) {
  cos::Document doc = doc_with_pages({0});
  NewAnnot note = request(AnnotTag::Note);
  note.kind.points = {{100, 700}};
  ASSERT_EQ(add_annotation(doc, note, EditStamp{"n1", std::nullopt}).value(), 0u);
  EXPECT_EQ(add_annotation(doc, note, EditStamp{}).value(), 2u);

  const cos::ObjectId page = page_ids(doc).value()[0];
  const std::vector<Object> entries = page_annots(doc, page);
  ASSERT_EQ(entries.size(), 4u);
  const cos::ObjectId note_id = *entries[0].as_reference();
  const cos::Dictionary dict = object_dictionary(doc, note_id);
  EXPECT_EQ(*dict.get("Rect"), reals({100, 680, 120, 700}));
  EXPECT_EQ(dict.get_reference("Popup"), entries[1].as_reference());
  EXPECT_TRUE(dict.get("AP")->as_dict()->contains("N"));
  const cos::Dictionary popup = object_dictionary(doc, *entries[1].as_reference());
  EXPECT_EQ(*popup.get("Rect"), reals({130, 580, 330, 700}));
  EXPECT_EQ(popup.get_reference("Parent"), note_id);
  EXPECT_EQ(*popup.get("Open"), Object::boolean(false));
  EXPECT_EQ(popup.get_integer("F"), 28);
  EXPECT_FALSE(popup.contains("AP"));
}

TEST(CoreAdd, EveryKindOnEveryRotationIsDrawnAndListed) {
  cos::Document doc = doc_with_pages({0, 90, 180, 270});
  const uint32_t image = add_image(doc);
  const std::vector<cos::ObjectId> pages = page_ids(doc).value();
  for (uint64_t page = 0; page < pages.size(); ++page) {
    for (const NewAnnot& annot : every_kind(page, image)) {
      const size_t before = page_annots(doc, pages[page]).size();
      const auto index = add_annotation(doc, annot, EditStamp{"name", "D:20261217120000Z"});
      ASSERT_TRUE(index) << static_cast<int>(annot.kind.tag) << " sub " << +annot.kind.sub_index << ": "
                         << error_text(index.error());
      EXPECT_EQ(*index, before);
      const std::vector<Object> entries = page_annots(doc, pages[page]);
      EXPECT_EQ(entries.size(), before + (annot.kind.tag == AnnotTag::Note ? 2 : 1));
      const cos::Dictionary dict = object_dictionary(doc, *entries[*index].as_reference());
      const auto normal = dict.get("AP")->as_dict()->get_reference("N");
      ASSERT_TRUE(normal);
      EXPECT_TRUE(doc.get_object(normal->num)->is_stream());
      EXPECT_EQ(dict.get_reference("P"), pages[page]);
      EXPECT_EQ(*dict.get("NM"), Object::string("name"));
    }
  }
  // The second page's annotations went into its array object.
  EXPECT_TRUE(object_dictionary(doc, pages[1]).get_reference("Annots"));
  EXPECT_TRUE(object_dictionary(doc, pages[0]).get("Annots")->is_array());
}

TEST(CoreAdd, UndrawableTextIsRecordedNotRefused) {
  cos::Document doc = doc_with_pages({0});
  NewAnnot box = request(AnnotTag::TextBox);
  box.kind.rect = Rect{0, 0, 100, 50};
  box.contents = "\u03b1\u03b2";
  const uint64_t index = add_annotation(doc, box, EditStamp{}).value();
  const cos::Dictionary dict = object_dictionary(doc, *page_annots(doc, page_ids(doc).value()[0])[index].as_reference());
  EXPECT_EQ(*dict.get("QLUndrawn"), Object(cos::encode_text_string("\u03b1")));
}

}  // namespace
}  // namespace quillet::annot
