#include <fmt/format.h>
#include <gtest/gtest.h>

#include "annot/comments.hpp"
#include "annot/create.hpp"
#include "annot/stamps.hpp"
#include "annot/style.hpp"
#include "comment_support.hpp"

namespace quillet::annot {
namespace {

using namespace testing;

AnnotKind kind(AnnotTag tag, uint8_t sub = 0) {
  AnnotKind k;
  k.tag = tag;
  k.sub_index = sub;
  return k;
}

AnnotKind boxed(AnnotTag tag, uint8_t sub = 0) {
  AnnotKind k = kind(tag, sub);
  k.rect = Rect{100, 100, 220, 160};
  return k;
}

AnnotKind pointed(AnnotTag tag, std::vector<Point> points, uint8_t sub = 0, uint8_t end = 0) {
  AnnotKind k = kind(tag, sub);
  k.points = std::move(points);
  k.line_end = end;
  return k;
}

// One request of every kind and sub-kind the program creates.
std::vector<AnnotKind> every_kind(cos::ObjectId image) {
  std::vector<AnnotKind> kinds;
  for (uint8_t icon = 0; icon < NoteIcon::kCount; ++icon) kinds.push_back(pointed(AnnotTag::Note, {{50, 700}}, icon));
  for (uint8_t markup = 0; markup < MarkupKind::kCount; ++markup) {
    AnnotKind k = kind(AnnotTag::TextMarkup, markup);
    k.quads = {Quad{100, 520, 200, 520, 100, 500, 200, 500}};
    kinds.push_back(k);
  }
  kinds.push_back(boxed(AnnotTag::Rectangle));
  kinds.push_back(boxed(AnnotTag::Oval));
  for (uint8_t ending = 0; ending < LineEnding::kCount; ++ending)
    kinds.push_back(pointed(AnnotTag::Line, {{100, 300}, {250, 340}}, ending, ending));
  AnnotKind pencil = kind(AnnotTag::Pencil);
  pencil.strokes = {{{10, 10}, {20, 30}, {40, 35}}, {{50, 50}}};
  kinds.push_back(pencil);
  AnnotKind text_box = boxed(AnnotTag::TextBox);
  text_box.font_size = 12;
  kinds.push_back(text_box);
  AnnotKind typewriter = boxed(AnnotTag::Typewriter);
  typewriter.font_size = 12;
  kinds.push_back(typewriter);
  for (uint8_t mark = 0; mark < FillSignMark::kCount; ++mark) kinds.push_back(boxed(AnnotTag::FillSignMark, mark));
  AnnotKind drawn = kind(AnnotTag::DrawnSignature);
  drawn.strokes = {{{10, 10}, {30, 20}, {50, 12}}};
  kinds.push_back(drawn);
  for (uint8_t stamp = 0; stamp < StandardStamp::kCount; ++stamp)
    kinds.push_back(boxed(AnnotTag::StandardStamp, stamp));
  AnnotKind typed = boxed(AnnotTag::TypedSignature);
  typed.strokes = {{{100, 100}, {120, 100}, {110, 120}}};
  kinds.push_back(typed);
  AnnotKind picture = boxed(AnnotTag::PictureStamp);
  picture.image = image;
  picture.picture_size = {1, 1};
  picture.text = "Logo";
  kinds.push_back(picture);
  AnnotKind redact = kind(AnnotTag::Redact);
  redact.quads = {Quad{100, 520, 200, 520, 100, 500, 200, 500}};
  kinds.push_back(redact);
  kinds.push_back(pointed(AnnotTag::Polygon, {{10, 10}, {100, 10}, {50, 90}}));
  kinds.push_back(pointed(AnnotTag::Polygon, {{10, 10}, {100, 10}, {50, 90}}, 1));
  kinds.push_back(pointed(AnnotTag::PolyLine, {{10, 10}, {100, 10}, {50, 90}}, LineEnding::Circle, LineEnding::Slash));
  AnnotKind callout = boxed(AnnotTag::Callout, LineEnding::OpenArrow);
  callout.points = {{60, 200}, {30, 240}};
  callout.font_size = 12;
  kinds.push_back(callout);
  kinds.push_back(boxed(AnnotTag::Caret));
  for (uint8_t icon = 0; icon < AttachmentIcon::kCount; ++icon) {
    AnnotKind file = pointed(AnnotTag::FileAttachment, {{300, 700}}, icon);
    file.text = "notes.txt";
    kinds.push_back(file);
  }
  return kinds;
}

// Every comment the program makes can be read back, restyled and filled
// where its kind takes a fill, on pages of every rotation.
TEST(MadeKinds, EveryKindIsRestylable) {
  for (int rotation : {0, 90, 180, 270}) {
    Pdf pdf;
    if (rotation) {
      cos::Dictionary page = pdf.page(0);
      page.insert("Rotate", cos::Object::integer(rotation));
      pdf.doc.set_object(pdf.pages[0].num, 0, cos::Object(page));
    }
    const uint32_t image = pdf.doc.add_object(
        cos::Object(cos::Stream(dict({{"Type", name("XObject")},
                                      {"Subtype", name("Image")},
                                      {"Width", cos::Object::integer(1)},
                                      {"Height", cos::Object::integer(1)},
                                      {"ColorSpace", name("DeviceRGB")},
                                      {"BitsPerComponent", cos::Object::integer(8)}}),
                                cos::Bytes("\xff\x00\x00", 3))));
    for (const AnnotKind& k : every_kind({image, 0})) {
      NewAnnot request;
      request.kind = k;
      request.colour = {0.2, 0.4, 0.6};
      request.contents = "hello";
      request.author = "Ann";
      const std::string label = fmt::format("rotation {} tag {} sub {}", rotation, static_cast<int>(k.tag),
                                            k.sub_index);
      const auto index = add_annotation(pdf.doc, request, EditStamp{"n", "D:2026"});
      ASSERT_TRUE(index) << label << ": " << error_text(index.error());
      const auto props = comment_props(pdf.doc, 0, *index);
      ASSERT_TRUE(props) << label;
      EXPECT_TRUE(props->restylable) << label << " " << props->subtype;

      StyleRequest style;
      style.index = *index;
      style.opacity = 0.5;
      style.colour = Rgb{1, 0, 0};
      if (props->border_width) style.border_width = 2;
      const auto restyled = change_properties(pdf.doc, style);
      EXPECT_TRUE(restyled) << label << ": " << (restyled ? "" : error_text(restyled.error()));
      if (props->can_fill) {
        FillRequest fill;
        fill.index = *index;
        fill.colour = Rgb{0, 1, 0};
        const auto filled = set_fill_colour(pdf.doc, fill);
        EXPECT_TRUE(filled) << label << ": " << (filled ? "" : error_text(filled.error()));
      }
    }
  }
}

}  // namespace
}  // namespace quillet::annot
