#include "annot/create.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "annot/access.hpp"
#include "cos/document.hpp"
#include "cos/text.hpp"

namespace quillet::annot {
namespace {

using cos::Object;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

cos::Object reals(std::initializer_list<double> v) {
  cos::Array a;
  for (double d : v) a.push_back(Object::real(d));
  return Object(std::move(a));
}

// A document of pages with these rotations.
cos::Document doc_with_pages(std::initializer_list<int> rotations) {
  cos::Document doc;
  cos::Array kids;
  for (const int rotation : rotations) {
    cos::Dictionary page;
    page.insert("Type", Object::name("Page"));
    page.insert("Parent", Object::reference(1, 0));
    page.insert("MediaBox", reals({0, 0, 612, 792}));
    if (rotation) page.insert("Rotate", Object::integer(rotation));
    kids.push_back(Object::reference(doc.add_dictionary(std::move(page)), 0));
  }
  cos::Dictionary root = object_dictionary(doc, {1, 0});
  root.insert("Count", Object::integer(static_cast<int64_t>(kids.size())));
  root.insert("Kids", Object(std::move(kids)));
  doc.set_object(1, 0, Object(std::move(root)));
  return doc;
}

AnnotKind kind_of(AnnotTag tag) {
  AnnotKind kind;
  kind.tag = tag;
  return kind;
}

AnnotKind rect_kind(AnnotTag tag, Rect rect) {
  AnnotKind kind = kind_of(tag);
  kind.rect = rect;
  return kind;
}

AnnotKind points_kind(AnnotTag tag, std::vector<Point> points, uint8_t sub = 0, uint8_t end = 0) {
  AnnotKind kind = kind_of(tag);
  kind.points = std::move(points);
  kind.sub_index = sub;
  kind.line_end = end;
  return kind;
}

std::string geometry_text(const AnnotKind& kind, double width) {
  const auto box = geometry_bounds(kind, width);
  if (!box) return error_text(box.error());
  return fmt_num((*box)[0]) + ' ' + fmt_num((*box)[1]) + ' ' + fmt_num((*box)[2]) + ' ' + fmt_num((*box)[3]);
}

TEST(CoreGeometry, RectanglesOfEveryKindAndTheirRefusals) {
  AnnotKind markup = kind_of(AnnotTag::TextMarkup);
  AnnotKind far_markup = markup;
  far_markup.quads = {Quad{0, 0, 1e8, 0, 0, 10, 10, 10}};
  markup.quads = {Quad{10, 20, 30, 20, 10, 5, 30, 5}, Quad{0, 50, 5, 50, 0, 40, 5, 40}};
  AnnotKind drawing = kind_of(AnnotTag::Pencil);
  AnnotKind one_point = drawing;
  one_point.strokes = {{}, {{10, 10}}};
  drawing.strokes = {{}, {}};
  AnnotKind callout = rect_kind(AnnotTag::Callout, Rect{100, 100, 200, 150});
  callout.points = {{50, 200}, {20, 220}};
  AnnotKind bad_callout = callout;
  bad_callout.points.pop_back();

  const struct {
    AnnotKind kind;
    double width;
    const char* text;
  } cases[] = {
      {points_kind(AnnotTag::Note, {{100, 700}}), 1, "100 680 120 700"},
      {points_kind(AnnotTag::FileAttachment, {{kNaN, 700}}), 1, "invalid position"},
      {rect_kind(AnnotTag::Rectangle, Rect{200, 300, 100, 100}), 1, "100 100 200 300"},
      {rect_kind(AnnotTag::Oval, Rect{0, 0, 0.5, 10}), 1, "invalid rectangle (too small)"},
      {rect_kind(AnnotTag::TextBox, Rect{0, 0, 1, 1}), 1, "0 0 1 1"},
      {rect_kind(AnnotTag::StandardStamp, Rect{0, 0, 1e7, 10}), 1, "invalid rectangle (too small)"},
      {kind_of(AnnotTag::Typewriter), 1, "invalid rectangle (too small)"},
      {rect_kind(AnnotTag::PictureStamp, Rect{0, 0, 0.2, 0.2}), 1, "0 0 0.2 0.2"},
      {rect_kind(AnnotTag::PictureStamp, Rect{5, 0, 5, 10}), 1, "invalid rectangle (empty)"},
      {rect_kind(AnnotTag::Caret, Rect{0, 0, 10, 0.5}), 1, "invalid caret"},
      {points_kind(AnnotTag::Line, {{0, 0}, {0.6, 0.6}}), 1, "invalid line (too short)"},
      {points_kind(AnnotTag::Line, {{10, 10}, {110, 10}}), 2, "8 8 112 12"},
      {points_kind(AnnotTag::Line, {{10, 10}, {110, 10}}, 0, LineEnding::OpenArrow), 2, "-4 -4 124 24"},
      {points_kind(AnnotTag::Line, {{10, 10}, {110, 10}}), -3, "9 9 111 11"},
      {points_kind(AnnotTag::Line, {{10, 10}, {110, 10}}), kNaN, "9 9 111 11"},
      {points_kind(AnnotTag::PolyLine, {{0, 0}, {50, 0}}), 0, "-1 -1 51 1"},
      {points_kind(AnnotTag::PolyLine, {{0, 0}, {0.5, 0.5}}), 0, "invalid connected lines (they need two points)"},
      {points_kind(AnnotTag::Polygon, {{0, 0}, {10, 0}, {20, 0}}), 1, "invalid polygon (it needs three points)"},
      {points_kind(AnnotTag::Polygon, {{0, 0}, {10, 0}, {10, 10}}, 1), 1, "-12.75 -12.75 22.75 22.75"},
      {points_kind(AnnotTag::Polygon, {{0, 0}, {10, 0}, {10, kInf}}), 1, "invalid polygon (it needs three points)"},
      {drawing, 1, "invalid drawing (no points)"},
      {kind_of(AnnotTag::DrawnSignature), 1, "invalid drawing (no points)"},
      {one_point, 2, "8 8 12 12"},
      {markup, 1, "0 5 30 50"},
      {far_markup, 1, "invalid text area (no quadrilaterals)"},
      {kind_of(AnnotTag::Redact), 1, "invalid text area (no quadrilaterals)"},
      {callout, 0, "13 100 200 227"},
      {bad_callout, 0, "invalid callout"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(geometry_text(cases[i].kind, cases[i].width), cases[i].text) << i;
}

TEST(CoreGeometry, SmoothedStrokesWidenTheDrawingBox) {
  AnnotKind drawing = kind_of(AnnotTag::Pencil);
  // The spline through a sharp turn overshoots the points' own box.
  drawing.strokes = {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}};
  const Box box = geometry_bounds(drawing, 0).value();
  EXPECT_LT(box[1], -1);
  EXPECT_GT(box[2], 101);
  drawing.strokes = {{{0, 0}, {100, 0}}};
  EXPECT_EQ(geometry_bounds(drawing, 0).value(), (Box{-1, -1, 101, 1}));
}

NewAnnot request(AnnotKind kind, uint64_t page = 0) {
  NewAnnot annot;
  annot.page = page;
  annot.kind = std::move(kind);
  annot.colour = {1, 0, 0};
  return annot;
}

TEST(CoreAdd, RefusalsComeInOrderAndAddNothing) {
  cos::Document doc = doc_with_pages({0});
  const uint32_t next = doc.next_number;
  NewAnnot bad_style = request(rect_kind(AnnotTag::Rectangle, Rect{0, 0, 0, 0}), 1);
  bad_style.colour[1] = kInf;
  EXPECT_EQ(error_text(add_annotation(doc, bad_style, {}).error()), "page 2 does not exist");
  bad_style.page = 0;
  EXPECT_EQ(error_text(add_annotation(doc, bad_style, {}).error()), "invalid style");
  NewAnnot big_colour = request(rect_kind(AnnotTag::Rectangle, Rect{0, 0, 0, 0}));
  big_colour.colour[0] = 1e7;
  EXPECT_EQ(error_text(add_annotation(doc, big_colour, {}).error()), "invalid style");
  NewAnnot nan_width = request(rect_kind(AnnotTag::Rectangle, Rect{0, 0, 10, 10}));
  nan_width.border_width = kNaN;
  EXPECT_EQ(error_text(add_annotation(doc, nan_width, {}).error()), "invalid style");
  EXPECT_EQ(error_text(add_annotation(doc, request(rect_kind(AnnotTag::Rectangle, Rect{0, 0, 0, 0})), {}).error()),
            "invalid rectangle (too small)");

  AnnotKind file = points_kind(AnnotTag::FileAttachment, {{10, 10}});
  file.text = " \u3000 ";
  EXPECT_EQ(error_text(add_annotation(doc, request(file), {}).error()), "the attached file needs a name");

  AnnotKind redact = kind_of(AnnotTag::Redact);
  redact.quads = {Quad{0, 10, 10, 10, 0, 0, 10, 0}};
  redact.text = "x\u4e2d";
  EXPECT_EQ(error_text(add_annotation(doc, request(redact), {}).error()),
            "the standard fonts can't draw \"\u4e2d\" (U+4E2D) in the redaction's overlay text; only Western "
            "European characters can be written there for now");
  EXPECT_EQ(doc.next_number, next);

  cos::Document no_tree;
  no_tree.trailer.remove("Root");
  EXPECT_EQ(error_text(add_annotation(no_tree, request(kind_of(AnnotTag::Note)), {}).error()),
            "the document has no page tree");
}

std::vector<std::string> keys_of(const cos::Dictionary& dict) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : dict) keys.push_back(key);
  return keys;
}

cos::Dictionary built(cos::Document& doc, const NewAnnot& annot, const EditStamp& stamp = {}) {
  const Box rect = geometry_bounds(annot.kind, annot.border_width).value();
  const auto page = page_ids(doc).value().at(annot.page);
  return new_annotation_dict(doc, annot, stamp, page, rect).value();
}

std::string text_of(const cos::Dictionary& dict, std::string_view key) {
  const cos::Object* value = dict.get(key);
  return value && value->as_string() ? cos::decode_text_string(value->as_string()->bytes) : std::string("-");
}

TEST(CoreNewDict, RectangleKeysColoursAndOpacity) {
  cos::Document doc = doc_with_pages({0});
  NewAnnot annot = request(rect_kind(AnnotTag::Rectangle, Rect{0, 0, 10, 10}));
  annot.author = "Ann";
  annot.fill_colour = Rgb{2, -1, 0.5};
  annot.colour = {3, 0, 0};
  annot.opacity = 0.5;
  annot.border_width = -2;
  const cos::Dictionary dict = built(doc, annot, EditStamp{"nm", "D:2026"});
  EXPECT_EQ(keys_of(dict), (std::vector<std::string>{"Type", "Subtype", "Rect", "Contents", "T", "M", "CreationDate",
                                                     "NM", "P", "F", "Subj", "CA", "C", "IC", "BS"}));
  EXPECT_EQ(*dict.get("C"), reals({1, 0, 0}));
  EXPECT_EQ(*dict.get("IC"), reals({1, 0, 0.5}));
  EXPECT_EQ(*dict.get("CA"), Object::real(0.5));
  EXPECT_EQ(*dict.get("BS"), Object(cos::Dictionary({{"W", Object::real(0)}, {"S", Object::name("S")}})));
  EXPECT_EQ(text_of(dict, "Subj"), "Rectangle");

  annot.opacity = 1.7;
  EXPECT_FALSE(built(doc, annot).contains("CA"));
  annot.opacity = -0.2;
  EXPECT_EQ(*built(doc, annot).get("CA"), Object::real(0));
}

TEST(CoreNewDict, LinesPolygonsNotesAndMarkups) {
  cos::Document doc = doc_with_pages({0});
  const auto line = [&](uint8_t start, uint8_t end) {
    return built(doc, request(points_kind(AnnotTag::Line, {{0, 0}, {100, 0}}, start, end)));
  };
  const cos::Dictionary arrow = line(LineEnding::None, LineEnding::OpenArrow);
  EXPECT_EQ(text_of(arrow, "Subj"), "Arrow");
  EXPECT_EQ(*arrow.get("LE"), Object(cos::Array{Object::name("None"), Object::name("OpenArrow")}));
  EXPECT_EQ(*arrow.get("L"), reals({0, 0, 100, 0}));
  EXPECT_EQ(text_of(line(LineEnding::OpenArrow, LineEnding::None), "Subj"), "Line");
  EXPECT_FALSE(line(0, 0).contains("LE"));

  const cos::Dictionary cloud = built(doc, request(points_kind(AnnotTag::Polygon, {{0, 0}, {10, 0}, {10, 10}}, 1)));
  EXPECT_EQ(text_of(cloud, "Subj"), "Cloud");
  EXPECT_EQ(cloud.get_name("IT"), "PolygonCloud");
  EXPECT_EQ(*cloud.get("Vertices"), reals({0, 0, 10, 0, 10, 10}));
  const cos::Dictionary plain = built(doc, request(points_kind(AnnotTag::Polygon, {{0, 0}, {10, 0}, {10, 10}})));
  EXPECT_EQ(text_of(plain, "Subj"), "Polygon");
  EXPECT_FALSE(plain.contains("IT") || plain.contains("BE"));

  const cos::Dictionary note = built(doc, request(points_kind(AnnotTag::Note, {{100, 700}}, NoteIcon::Key)));
  EXPECT_EQ(keys_of(note), (std::vector<std::string>{"Type", "Subtype", "Rect", "Contents", "P", "F", "Subj", "C",
                                                     "Name", "Open"}));
  EXPECT_EQ(note.get_integer("F"), 28);
  EXPECT_EQ(note.get_name("Name"), "Key");
  EXPECT_EQ(*note.get("Rect"), reals({100, 680, 120, 700}));
  EXPECT_EQ(*note.get("Contents"), Object::string(""));

  AnnotKind squiggly = kind_of(AnnotTag::TextMarkup);
  squiggly.sub_index = MarkupKind::StrikeOut;
  squiggly.quads = {Quad{0, 10, 10, 10, 0, 0, 10, 0}};
  const cos::Dictionary markup = built(doc, request(squiggly));
  EXPECT_EQ(markup.get_name("Subtype"), "StrikeOut");
  EXPECT_EQ(text_of(markup, "Subj"), "Strikethrough");
  EXPECT_EQ(*markup.get("QuadPoints"), reals({0, 10, 10, 10, 0, 0, 10, 0}));

  const cos::Dictionary caret = built(doc, request(rect_kind(AnnotTag::Caret, Rect{0, 0, 10, 10})));
  EXPECT_EQ(caret.get_name("Sy"), "None");
  EXPECT_EQ(text_of(caret, "Subj"), "Inserted Text");
}

TEST(CoreNewDict, TextBoxesCalloutsAndRedactions) {
  cos::Document doc = doc_with_pages({0, 90});
  const auto box_da = [&](double size) {
    AnnotKind kind = rect_kind(AnnotTag::TextBox, Rect{0, 0, 100, 50});
    kind.font_size = size;
    NewAnnot annot = request(kind);
    annot.colour = {0, 0, 1};
    return text_of(built(doc, annot), "DA");
  };
  EXPECT_EQ(box_da(12), "0 0 1 rg /Helv 12 Tf");
  EXPECT_EQ(box_da(0.5), "0 0 1 rg /Helv 1 Tf");
  EXPECT_EQ(box_da(900), "0 0 1 rg /Helv 400 Tf");
  EXPECT_EQ(box_da(-3), "0 0 1 rg /Helv 12 Tf");
  EXPECT_EQ(box_da(kNaN), "0 0 1 rg /Helv 12 Tf");
  EXPECT_EQ(box_da(10.25), "0 0 1 rg /Helv 10.25 Tf");

  const cos::Dictionary box = built(doc, request(rect_kind(AnnotTag::TextBox, Rect{0, 0, 100, 50})));
  EXPECT_EQ(box.get_integer("Q"), 0);
  EXPECT_FALSE(box.contains("C") || box.contains("QLTextRotate") || box.contains("QLFillSign"));
  EXPECT_TRUE(box.contains("BS"));

  const cos::Dictionary typewriter = built(doc, request(rect_kind(AnnotTag::Typewriter, Rect{0, 0, 100, 50}), 1));
  EXPECT_EQ(typewriter.get_name("IT"), "FreeTextTypeWriter");
  EXPECT_EQ(typewriter.get_integer("QLTextRotate"), 90);
  EXPECT_EQ(*typewriter.get("QLFillSign"), Object::boolean(true));
  EXPECT_TRUE(is_fill_sign(doc, typewriter));

  const auto callout_cl = [&](Point knee) {
    AnnotKind kind = rect_kind(AnnotTag::Callout, Rect{200, 150, 100, 100});
    kind.points = {knee, {20, 220}};
    const cos::Dictionary dict = built(doc, request(kind));
    EXPECT_EQ(dict.get_name("LE"), "None");
    EXPECT_FALSE(dict.contains("QLTextRotate"));
    const auto cl = dict.get("CL")->as_array();
    return std::make_pair((*cl)[4].as_number().value(), (*cl)[5].as_number().value());
  };
  EXPECT_EQ(callout_cl({50, 200}), std::make_pair(100.0, 125.0));
  EXPECT_EQ(callout_cl({250, 200}), std::make_pair(200.0, 125.0));
  EXPECT_EQ(callout_cl({150, 300}), std::make_pair(150.0, 150.0));
  EXPECT_EQ(callout_cl({150, 120}), std::make_pair(150.0, 100.0));
  AnnotKind callout = rect_kind(AnnotTag::Callout, Rect{100, 100, 200, 150});
  callout.points = {{50, 200}, {20, 220}};
  NewAnnot with_border = request(callout);
  with_border.border_width = 0;
  const cos::Dictionary dict = built(doc, with_border);
  EXPECT_EQ(*dict.get("CL"), reals({20, 220, 50, 200, 100, 125}));
  EXPECT_EQ(*dict.get("RD"), reals({87, 0, 0, 77}));  // Rect 13 100 200 227
  EXPECT_EQ(dict.get_name("IT"), "FreeTextCallout");

  AnnotKind redact = kind_of(AnnotTag::Redact);
  redact.quads = {Quad{0, 10, 10, 10, 0, 0, 10, 0}};
  const cos::Dictionary bare = built(doc, request(redact));
  EXPECT_EQ(keys_of(bare), (std::vector<std::string>{"Type", "Subtype", "Rect", "Contents", "P", "F", "Subj", "C",
                                                     "IC", "QuadPoints"}));
  EXPECT_EQ(*bare.get("IC"), reals({0, 0, 0}));
  redact.text = "  ";
  redact.font_size = 0;
  redact.alignment = 7;
  redact.overlay_font = OverlayFont::Cour;
  redact.text_colour = {0.5, 2, 0};
  redact.repeat = 1;
  const cos::Dictionary overlay = built(doc, request(redact));
  EXPECT_EQ(text_of(overlay, "OverlayText"), "  ");
  EXPECT_EQ(text_of(overlay, "DA"), "0.5 1 0 rg /Cour 0 Tf");
  EXPECT_EQ(overlay.get_integer("Q"), 2);
  EXPECT_EQ(*overlay.get("Repeat"), Object::boolean(true));
}

TEST(CoreNewDict, StampsSignaturesAndAttachments) {
  cos::Document doc = doc_with_pages({0, 180, 270});
  AnnotKind picture = rect_kind(AnnotTag::PictureStamp, Rect{0, 0, 10, 10});
  picture.sub_index = 1;
  picture.text = "Sig-nature!";
  picture.image = cos::ObjectId{40, 0};
  picture.picture_size = {300, 100};
  const cos::Dictionary signature = built(doc, request(picture, 1));
  EXPECT_EQ(signature.get_name("Name"), "QLCustomSignature");
  EXPECT_EQ(signature.get_integer("QLPictureRotate"), 180);
  EXPECT_FALSE(signature.contains("QLFillSign"));
  EXPECT_FALSE(signature.contains("C") || signature.contains("BS"));
  EXPECT_EQ(*signature.get("QLPicture"), Object::reference(40, 0));
  EXPECT_EQ(*signature.get("QLPictureSize"), reals({300, 100}));
  picture.text = "Signature";
  EXPECT_EQ(*built(doc, request(picture, 1)).get("QLFillSign"), Object::boolean(true));
  picture.sub_index = 0;
  picture.text = "Company logo";
  const cos::Dictionary logo = built(doc, request(picture, 1));
  EXPECT_EQ(logo.get_name("Name"), "QLCustomCompanylogo");
  EXPECT_EQ(*logo.get("QLPictureImage"), Object::boolean(false));
  EXPECT_FALSE(logo.contains("QLPictureRotate") || logo.contains("QLFillSign"));

  AnnotKind stamp = rect_kind(AnnotTag::StandardStamp, Rect{0, 0, 100, 30});
  stamp.sub_index = StandardStamp::SignHere;
  const cos::Dictionary sign_here = built(doc, request(stamp, 2));
  EXPECT_EQ(sign_here.get_name("Name"), "QLSignHere");
  EXPECT_EQ(text_of(sign_here, "Subj"), "Sign Here");
  EXPECT_EQ(*sign_here.get("QLStamp"), Object::boolean(true));
  EXPECT_EQ(sign_here.get_integer("QLStampRotate"), 270);
  EXPECT_FALSE(sign_here.contains("QLByLine") || sign_here.contains("BS") || sign_here.contains("QLFillSign"));
  stamp.sub_index = StandardStamp::DynRevised;
  stamp.by_line = "";
  const cos::Dictionary dynamic = built(doc, request(stamp));
  EXPECT_EQ(text_of(dynamic, "Subj"), "Dynamic stamp");
  EXPECT_EQ(text_of(dynamic, "QLByLine"), "");

  AnnotKind dot = rect_kind(AnnotTag::FillSignMark, Rect{0, 0, 10, 10});
  dot.sub_index = FillSignMark::Dot;
  const cos::Dictionary mark = built(doc, request(dot));
  EXPECT_EQ(keys_of(mark), (std::vector<std::string>{"Type", "Subtype", "Rect", "Contents", "P", "F", "Subj", "C",
                                                     "Name", "BS", "QLFillSign"}));
  EXPECT_EQ(mark.get_name("Name"), "QLDot");
  EXPECT_EQ(text_of(mark, "Subj"), "Dot");

  AnnotKind typed = rect_kind(AnnotTag::TypedSignature, Rect{0, 0, 10, 10});
  typed.strokes = {{{0, 0}, {1, 1}}, {{0, 0}, {1, 0}, {1, 1}}};
  const cos::Dictionary outline = built(doc, request(typed));
  EXPECT_EQ(*outline.get("QLOutline"), Object(cos::Array{reals({0, 0, 1, 0, 1, 1})}));
  EXPECT_EQ(outline.get_name("Name"), "QLTypedSignature");

  AnnotKind file = points_kind(AnnotTag::FileAttachment, {{10, 100}}, AttachmentIcon::Tag);
  file.text = "  report.txt ";
  const cos::Dictionary attachment = built(doc, request(file));
  EXPECT_EQ(text_of(attachment, "Contents"), "report.txt");
  EXPECT_EQ(attachment.index_of("Contents"), 3u);
  EXPECT_EQ(attachment.get_integer("F"), 28);
  EXPECT_EQ(attachment.get_name("Name"), "Tag");
  const cos::Dictionary spec = object_dictionary(doc, attachment.get_reference("FS").value());
  EXPECT_EQ(text_of(spec, "F"), "report.txt");
  EXPECT_EQ(text_of(spec, "UF"), "report.txt");
  const cos::ObjectId embedded = spec.get("EF")->as_dict()->get_reference("F").value();
  const cos::Stream* data = doc.get_object(embedded.num)->as_stream();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->dict.get("Params")->as_dict()->get_integer("Size"), 0);
  EXPECT_EQ(data->decode().value(), "");

  NewAnnot described = request(file);
  described.contents = "see attached";
  file.data = std::make_shared<const std::string>("hello");
  described.kind.data = file.data;
  const cos::Dictionary with_text = built(doc, described, EditStamp{"", "D:2026"});
  EXPECT_EQ(text_of(with_text, "Contents"), "see attached");
  const cos::Dictionary spec2 = object_dictionary(doc, with_text.get_reference("FS").value());
  const cos::Stream* data2 =
      doc.get_object(spec2.get("EF")->as_dict()->get_reference("UF").value().num)->as_stream();
  EXPECT_EQ(data2->decode().value(), "hello");
  EXPECT_EQ(*data2->dict.get("Params")->as_dict()->get("ModDate"), Object::string("D:2026"));
}

}  // namespace
}  // namespace quillet::annot
