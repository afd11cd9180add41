#include <algorithm>
#include <cmath>

#include "annot/access.hpp"
#include "annot/appearance.hpp"
#include "annot/create.hpp"
#include "annot/readers.hpp"
#include "annot/style.hpp"
#include "cos/document.hpp"
#include "cos/text.hpp"
#include "fonts/winansi.hpp"
#include "pages/pages.hpp"
#include "textutil/utf8.hpp"
#include "textutil/white_space.hpp"

namespace quillet::annot {

namespace {

// Flags of notes, their pop-ups and file attachments: Print, NoZoom, NoRotate.
constexpr int64_t kIconFlags = 28;
// The pop-up of a new note: this far right of the icon, this wide and high.
constexpr double kPopupGap = 10;
constexpr double kPopupWidth = 200;
constexpr double kPopupHeight = 120;

double unit(double c) { return c >= 0 ? (c <= 1 ? c : 1) : 0; }

bool style_usable(const NewAnnot& annot) {
  for (const double c : annot.colour)
    if (!std::isfinite(c) || std::abs(c) >= kMaxCoordinate) return false;
  return std::isfinite(annot.opacity) && std::isfinite(annot.border_width);
}

// The rotation of the page at the index in the page list, 0 when not there.
int page_rotation(const cos::Document& doc, uint64_t page) {
  const std::vector<pages::PageRef> list = pages::page_list(doc);
  return page < list.size() ? pages::rotation(list[page].dict, doc) : 0;
}

cos::Object text(std::string_view utf8) { return cos::Object(cos::encode_text_string(utf8)); }

double text_size(double size) {
  if (!(size > 0) || !std::isfinite(size)) return kDefaultTextSize;
  return std::clamp(size, kMinTextSize, kMaxTextSize);
}

std::string trimmed(std::string_view utf8) {
  const std::u32string chars = cos::utf8_to_code_points(utf8);
  std::string out;
  for (char32_t c : textutil::trim_white_space(chars)) textutil::append_utf8(out, c);
  return out;
}

cos::Object point_reals(std::span<const Point> points) { return real_array(flatten_points(points)); }

// DA, Q, the fill colour as C, BS, then the rich text of a text box,
// typewriter text or callout.
void add_text_keys(cos::Dictionary& dict, const NewAnnot& annot) {
  const double size = text_size(annot.kind.font_size);
  const Rgb colour{unit(annot.colour[0]), unit(annot.colour[1]), unit(annot.colour[2])};
  dict.insert("DA", cos::Object::string(free_text_da(colour, size)));
  dict.insert("Q", cos::Object::integer(0));
  if (annot.fill_colour) dict.insert("C", colour_array(*annot.fill_colour));
  set_solid_border(dict, annot.border_width);
  set_rich_text(dict);
}

// The middle of the box edge the callout's leader meets, seen from the knee.
Point callout_end(const Box& box, Point knee) {
  const double mid_x = (box[0] + box[2]) / 2, mid_y = (box[1] + box[3]) / 2;
  if (knee.x < box[0]) return Point{box[0], mid_y};
  if (knee.x > box[2]) return Point{box[2], mid_y};
  return Point{mid_x, knee.y > box[3] ? box[3] : box[1]};
}

// The embedded file and its file specification; the specification's number.
uint32_t add_attached_file(cos::Document& doc, const std::string& name, const cos::SharedBytes& data,
                           const EditStamp& stamp) {
  const std::string_view bytes = data ? std::string_view(*data) : std::string_view();
  cos::Dictionary params;
  params.insert("Size", cos::Object::integer(static_cast<int64_t>(bytes.size())));
  if (stamp.date) params.insert("ModDate", cos::Object::string(*stamp.date));
  cos::Dictionary file;
  file.insert("Type", cos::Object::name("EmbeddedFile"));
  file.insert("Params", cos::Object(std::move(params)));
  const uint32_t embedded = doc.add_object(cos::Object(cos::Stream::new_flate(std::move(file), bytes)));
  cos::Dictionary ef;
  ef.insert("F", cos::Object::reference(embedded, 0));
  ef.insert("UF", cos::Object::reference(embedded, 0));
  cos::Dictionary spec;
  spec.insert("Type", cos::Object::name("Filespec"));
  spec.insert("F", text(name));
  spec.insert("UF", text(name));
  spec.insert("EF", cos::Object(std::move(ef)));
  return doc.add_dictionary(std::move(spec));
}

bool rotated(int rotation) { return rotation == 90 || rotation == 180 || rotation == 270; }

}  // namespace

std::string_view subtype_of(const AnnotKind& kind) {
  static constexpr std::string_view kMarkups[] = {"Highlight", "Underline", "StrikeOut", "Squiggly"};
  switch (kind.tag) {
    case AnnotTag::Note:
      return "Text";
    case AnnotTag::TextMarkup:
      return kMarkups[kind.sub_index < MarkupKind::kCount ? kind.sub_index : 0];
    case AnnotTag::Rectangle:
      return "Square";
    case AnnotTag::Oval:
      return "Circle";
    case AnnotTag::Line:
      return "Line";
    case AnnotTag::Pencil:
    case AnnotTag::DrawnSignature:
      return "Ink";
    case AnnotTag::TextBox:
    case AnnotTag::Typewriter:
    case AnnotTag::Callout:
      return "FreeText";
    case AnnotTag::FillSignMark:
    case AnnotTag::StandardStamp:
    case AnnotTag::TypedSignature:
    case AnnotTag::PictureStamp:
      return "Stamp";
    case AnnotTag::Redact:
      return "Redact";
    case AnnotTag::Polygon:
      return "Polygon";
    case AnnotTag::PolyLine:
      return "PolyLine";
    case AnnotTag::Caret:
      return "Caret";
    case AnnotTag::FileAttachment:
      return "FileAttachment";
  }
  return "Text";
}

std::string_view subject_of(const AnnotKind& kind) {
  static constexpr std::string_view kMarkups[] = {"Highlight", "Underline", "Strikethrough", "Squiggly"};
  switch (kind.tag) {
    case AnnotTag::Note:
      return "Sticky Note";
    case AnnotTag::TextMarkup:
      return kMarkups[kind.sub_index < MarkupKind::kCount ? kind.sub_index : 0];
    case AnnotTag::Rectangle:
      return "Rectangle";
    case AnnotTag::Oval:
      return "Oval";
    case AnnotTag::Line:
      return kind.sub_index == LineEnding::None && kind.line_end == LineEnding::OpenArrow ? "Arrow" : "Line";
    case AnnotTag::Pencil:
      return "Pencil";
    case AnnotTag::TextBox:
      return "Text Box";
    case AnnotTag::Typewriter:
      return "Typewriter";
    case AnnotTag::FillSignMark:
      return FillSignMark::subject(kind.sub_index);
    case AnnotTag::DrawnSignature:
    case AnnotTag::TypedSignature:
      return "Signature";
    case AnnotTag::StandardStamp:
      return StandardStamp::is_sign_here(kind.sub_index) ? "Sign Here"
             : StandardStamp::is_dynamic(kind.sub_index) ? "Dynamic stamp"
                                                          : "Stamp";
    case AnnotTag::PictureStamp:
      return "Stamp";
    case AnnotTag::Redact:
      return "Redact";
    case AnnotTag::Polygon:
      return kind.sub_index != 0 ? "Cloud" : "Polygon";
    case AnnotTag::PolyLine:
      return "Polygonal Line";
    case AnnotTag::Callout:
      return "Callout";
    case AnnotTag::Caret:
      return "Inserted Text";
    case AnnotTag::FileAttachment:
      return "File Attachment";
  }
  return "";
}

cos::Object colour_array(const Rgb& colour) {
  return real_array(std::array<double, 3>{unit(colour[0]), unit(colour[1]), unit(colour[2])});
}

void set_solid_border(cos::Dictionary& dict, double width) {
  cos::Dictionary bs;
  bs.insert("W", cos::Object::real(width > 0 ? width : 0));
  bs.insert("S", cos::Object::name("S"));
  dict.insert("BS", cos::Object(std::move(bs)));
}

cos::Object line_ending_pair(uint8_t start, uint8_t end) {
  return cos::Object(cos::Array{cos::Object::name(LineEnding::name(start)), cos::Object::name(LineEnding::name(end))});
}

Result<void> link_popup(cos::Document& doc, uint32_t annotation, uint32_t popup) {
  const cos::ObjectRef object = doc.get_object(annotation);
  if (!object || !object->dict_or_stream_dict())
    return fail(AnnotError::document(cos::Error::not_dictionary(cos::ObjectId{annotation, 0})));
  cos::Object changed = *object;
  changed.dict_or_stream_dict()->insert("Popup", cos::Object::reference(popup, 0));
  doc.set_object(annotation, 0, std::move(changed));
  return {};
}

std::string letters_and_digits_only(std::string_view text) {
  std::string out;
  for (const char c : text)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out.push_back(c);
  return out;
}

Result<cos::Dictionary> new_annotation_dict(cos::Document& doc, const NewAnnot& annot, const EditStamp& stamp,
                                            cos::ObjectId page, const Box& rect) {
  const AnnotKind& kind = annot.kind;
  // A file needs a name before anything is built or added.
  std::string file_name;
  if (kind.tag == AnnotTag::FileAttachment) {
    file_name = trimmed(kind.text);
    if (file_name.empty()) return fail(AnnotError::message("the attached file needs a name"));
  }

  cos::Dictionary dict = base_annotation_dict(subtype_of(kind), rect, page, annot.contents, annot.author, stamp);
  dict.insert("Subj", text(subject_of(kind)));
  const double opacity = std::clamp(annot.opacity, 0.0, 1.0);
  if (opacity < 1) dict.insert("CA", cos::Object::real(opacity));

  const auto colour = [&] { dict.insert("C", colour_array(annot.colour)); };
  const auto fill = [&] {
    if (annot.fill_colour) dict.insert("IC", colour_array(*annot.fill_colour));
  };
  const auto border = [&] { set_solid_border(dict, annot.border_width); };
  const auto endings = [&] {
    if (kind.sub_index != LineEnding::None || kind.line_end != LineEnding::None)
      dict.insert("LE", line_ending_pair(kind.sub_index, kind.line_end));
  };
  const auto point = [&](size_t i) { return i < kind.points.size() ? kind.points[i] : Point{}; };

  switch (kind.tag) {
    case AnnotTag::Note:
      colour();
      dict.insert("Name", cos::Object::name(note_icon_name(kind.sub_index)));
      dict.insert("F", cos::Object::integer(kIconFlags));
      dict.insert("Open", cos::Object::boolean(false));
      break;
    case AnnotTag::TextMarkup:
      colour();
      dict.insert("QuadPoints", real_array(flatten_quads(kind.quads)));
      break;
    case AnnotTag::Rectangle:
    case AnnotTag::Oval:
      colour();
      fill();
      border();
      break;
    case AnnotTag::Line: {
      colour();
      const Point a = point(0), b = point(1);
      dict.insert("L", real_array(std::array<double, 4>{a.x, a.y, b.x, b.y}));
      endings();
      border();
      break;
    }
    case AnnotTag::Pencil:
    case AnnotTag::DrawnSignature:
      colour();
      dict.insert("InkList", cos::Object(collect_ink_list(kind.strokes)));
      border();
      break;
    case AnnotTag::Polygon:
      colour();
      fill();
      dict.insert("Vertices", point_reals(kind.points));
      if (kind.sub_index != 0) {
        dict.insert("IT", cos::Object::name("PolygonCloud"));
        cos::Dictionary effect;
        effect.insert("S", cos::Object::name("C"));
        effect.insert("I", cos::Object::integer(1));
        dict.insert("BE", cos::Object(std::move(effect)));
      }
      border();
      break;
    case AnnotTag::PolyLine:
      colour();
      dict.insert("Vertices", point_reals(kind.points));
      endings();
      border();
      break;
    case AnnotTag::Caret:
      colour();
      dict.insert("Sy", cos::Object::name("None"));
      break;
    case AnnotTag::TextBox:
    case AnnotTag::Typewriter: {
      if (kind.tag == AnnotTag::Typewriter) dict.insert("IT", cos::Object::name("FreeTextTypeWriter"));
      add_text_keys(dict, annot);
      if (const int rotation = page_rotation(doc, annot.page); rotated(rotation))
        dict.insert("QLTextRotate", cos::Object::integer(rotation));
      if (kind.tag == AnnotTag::Typewriter) dict.insert("QLFillSign", cos::Object::boolean(true));
      break;
    }
    case AnnotTag::Callout: {
      dict.insert("IT", cos::Object::name("FreeTextCallout"));
      const Rect& r = *kind.rect;  // checked by geometry_bounds
      const Box box{std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1), std::max(r.y0, r.y1)};
      const Point knee = point(0), anchor = point(1);
      const Point end = callout_end(box, knee);
      dict.insert("CL", real_array(std::array<double, 6>{anchor.x, anchor.y, knee.x, knee.y, end.x, end.y}));
      dict.insert("LE", cos::Object::name(LineEnding::name(kind.sub_index)));
      dict.insert("RD", real_array(std::array<double, 4>{box[0] - rect[0], box[1] - rect[1], rect[2] - box[2],
                                                         rect[3] - box[3]}));
      add_text_keys(dict, annot);
      break;
    }
    case AnnotTag::Redact: {
      colour();
      dict.insert("IC", colour_array(annot.fill_colour.value_or(Rgb{0, 0, 0})));
      dict.insert("QuadPoints", real_array(flatten_quads(kind.quads)));
      if (!kind.text.empty()) {
        dict.insert("OverlayText", text(kind.text));
        const double size = kind.font_size > 0 ? std::min(kind.font_size, kMaxTextSize) : 0;
        const Rgb& c = kind.text_colour;
        dict.insert("DA", cos::Object::string(fmt_num(unit(c[0])) + ' ' + fmt_num(unit(c[1])) + ' ' +
                                              fmt_num(unit(c[2])) + " rg /" +
                                              std::string(OverlayFont::name(kind.overlay_font)) + ' ' + fmt_num(size) +
                                              " Tf"));
        dict.insert("Q", cos::Object::integer(std::min<uint8_t>(kind.alignment, 2)));
        if (kind.repeat == 1) dict.insert("Repeat", cos::Object::boolean(true));
      }
      break;
    }
    case AnnotTag::FillSignMark: {
      colour();
      dict.insert("Name", cos::Object::name(FillSignMark::name(kind.sub_index)));
      border();
      if (const int rotation = page_rotation(doc, annot.page); rotated(rotation))
        dict.insert("QLStampRotate", cos::Object::integer(rotation));
      dict.insert("QLFillSign", cos::Object::boolean(true));
      break;
    }
    case AnnotTag::StandardStamp: {
      colour();
      dict.insert("Name", cos::Object::name(StandardStamp::name(kind.sub_index)));
      dict.insert("QLStamp", cos::Object::boolean(true));
      if (kind.by_line) dict.insert("QLByLine", text(*kind.by_line));
      if (const int rotation = page_rotation(doc, annot.page); rotated(rotation))
        dict.insert("QLStampRotate", cos::Object::integer(rotation));
      break;
    }
    case AnnotTag::TypedSignature:
      colour();
      dict.insert("Name", cos::Object::name("QLTypedSignature"));
      dict.insert("QLOutline", cos::Object(collect_outline_arrays(kind.strokes)));
      dict.insert("QLFillSign", cos::Object::boolean(true));
      break;
    case AnnotTag::PictureStamp: {
      const std::string custom = letters_and_digits_only(kind.text);
      const bool image_signature = kind.sub_index != 0;
      dict.insert("Name", cos::Object::name("QLCustom" + custom));
      if (kind.image) dict.insert("QLPicture", cos::Object(*kind.image));
      dict.insert("QLPictureImage", cos::Object::boolean(image_signature));
      dict.insert("QLPictureSize",
                  real_array(std::array<double, 2>{kind.picture_size.x, kind.picture_size.y}));
      if (image_signature && (custom == "Initials" || custom == "Signature")) {
        if (const int rotation = page_rotation(doc, annot.page); rotation != 0)
          dict.insert("QLPictureRotate", cos::Object::integer(rotation));
      }
      if (kind.sub_index == 1 && (kind.text == "Initials" || kind.text == "Signature"))
        dict.insert("QLFillSign", cos::Object::boolean(true));
      break;
    }
    case AnnotTag::FileAttachment: {
      colour();
      dict.insert("Name", cos::Object::name(AttachmentIcon::name(kind.sub_index)));
      dict.insert("F", cos::Object::integer(kIconFlags));
      const uint32_t spec = add_attached_file(doc, file_name, kind.data, stamp);
      dict.insert("FS", cos::Object::reference(spec, 0));
      if (annot.contents.empty()) dict.insert("Contents", text(file_name));
      break;
    }
  }
  return dict;
}

Result<uint64_t> add_annotation(cos::Document& doc, const NewAnnot& annot, const EditStamp& stamp) {
  auto pages = page_ids(doc);
  if (!pages) return fail(pages.error());
  if (annot.page >= pages->size()) return fail(AnnotError::page_out_of_range(annot.page));
  const cos::ObjectId page = (*pages)[annot.page];
  if (!style_usable(annot)) return fail(AnnotError::message("invalid style"));
  auto rect = geometry_bounds(annot.kind, annot.border_width);
  if (!rect) return fail(rect.error());

  auto dict = new_annotation_dict(doc, annot, stamp, page, *rect);
  if (!dict) return fail(dict.error());
  if (annot.kind.tag == AnnotTag::Redact) {
    if (const auto undrawable = undrawable_text(*dict))
      return fail(AnnotError::undrawable(fonts::undrawable_message(undrawable->place, undrawable->ch)));
  }

  const uint32_t num = doc.add_dictionary(std::move(*dict));
  if (auto drawn = rebuild_appearance(doc, cos::ObjectId{num, 0}); !drawn) return fail(drawn.error());

  std::vector<cos::Object> entries = page_annots(doc, page);
  const uint64_t index = entries.size();
  entries.push_back(cos::Object::reference(num, 0));
  if (annot.kind.tag == AnnotTag::Note) {
    const Box& r = *rect;
    cos::Dictionary popup;
    popup.insert("Type", cos::Object::name("Annot"));
    popup.insert("Subtype", cos::Object::name("Popup"));
    popup.insert("Rect", real_array(std::array<double, 4>{r[2] + kPopupGap, r[3] - kPopupHeight,
                                                          r[2] + kPopupGap + kPopupWidth, r[3]}));
    popup.insert("Parent", cos::Object::reference(num, 0));
    popup.insert("Open", cos::Object::boolean(false));
    popup.insert("F", cos::Object::integer(kIconFlags));
    const uint32_t popup_num = doc.add_dictionary(std::move(popup));
    if (auto linked = link_popup(doc, num, popup_num); !linked) return fail(linked.error());
    entries.push_back(cos::Object::reference(popup_num, 0));
  }
  if (auto written = set_page_annots(doc, page, std::move(entries)); !written) return fail(written.error());
  return index;
}

}  // namespace quillet::annot
