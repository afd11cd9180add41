// Paper size and margins. A first pass checks every page and works out where
// its visible area goes; only then does a second pass write, so a refused
// request leaves the document as it was.

#include "organize/paper_size.hpp"

#include <fmt/format.h>

#include <cmath>
#include <set>

#include "cos/document.hpp"
#include "organize/boxes.hpp"
#include "organize/pages.hpp"

namespace quillet::organize::paper_size {

namespace {

using cos::Array;
using cos::Dictionary;
using cos::Document;
using cos::Object;
using cos::ObjectId;

// The refusals that the two operations word differently.
struct Texts {
  std::string_view no_page;
  std::string_view user_unit;
  std::string_view bad_visible;
  std::string_view annots_not_array;
  std::string_view too_many_annots;
  std::string_view direct_annot;
  std::string_view annot_twice;
  std::string_view content_reference;
  std::string_view content_kind;
};

constexpr Texts kResizeTexts{
    "page dictionary is missing",
    "Pages with non-default UserUnit cannot be resized safely yet",
    "source page has an invalid visible rectangle",
    "Invalid page /Annots array",
    "Too many annotations on one page to resize safely",
    "Direct annotation objects are not supported",
    "An annotation occurs on multiple selected pages; resize cancelled",
    "the page content reference is not a stream or stream array",
    "unsupported page content type",
};

constexpr Texts kMarginTexts{
    "Missing page dictionary",
    "Pages with non-default UserUnit cannot be adjusted safely",
    "Invalid page CropBox",
    "Invalid page annotations array",
    "Too many page annotations to adjust safely",
    "Direct annotations are unsupported",
    "Annotation occurs on multiple selected pages",
    "Page contents reference is not a stream or array",
    "Unsupported page contents",
};

Error refused(std::string_view text) { return Error::refused(std::string(text)); }

// Where one page's old visible area lands on its new page.
struct ContentFit {
  ObjectId page;
  double page_width = 0, page_height = 0;
  double scale = 1;
  double offset_x = 0, offset_y = 0;
  double scaled_width = 0, scaled_height = 0;
  double translate_x = 0, translate_y = 0;
  std::optional<Object> contents;
  std::vector<std::pair<ObjectId, Replacements>> annotations;
};

// The checks and geometry every page of both operations shares: the page
// object, its user unit and its visible area.
struct PageCheck {
  Dictionary dict;
  organize::Rect visible;
};

Result<PageCheck> check_page(const Document& doc, const PageEntry& entry, const organize::Rect& crop,
                             const Texts& texts) {
  cos::ObjectRef object = doc.get_object(entry.id.num);
  const Dictionary* dict = object->dict_or_stream_dict();
  if (dict == nullptr) return fail(refused(texts.no_page));
  if (const Object* unit = dict->get("UserUnit")) {
    const std::optional<double> value = doc.resolve(*unit)->as_number();
    if (!value || std::fabs(*value - 1) > 1e-9) return fail(refused(texts.user_unit));
  }
  const double cw = crop.x1 - crop.x0, ch = crop.y1 - crop.y0;
  if (!(cw > 0) || !(ch > 0) || !std::isfinite(cw) || !std::isfinite(ch)) return fail(refused(texts.bad_visible));
  return PageCheck{*dict, crop};
}

// The annotation updates of one page; `seen` spans every page of the call.
Result<void> collect_annotations(const Document& doc, const Dictionary& page, ContentFit& fit, std::set<ObjectId>& seen,
                                 const Texts& texts) {
  const Object* annots = page.get("Annots");
  if (annots == nullptr) return {};
  cos::ObjectRef list = doc.resolve(*annots);
  const Array* array = list->as_array();
  if (array == nullptr) return fail(refused(texts.annots_not_array));
  if (array->size() > kMaxAnnotationsPerPage) return fail(refused(texts.too_many_annots));
  for (const Object& element : *array) {
    auto id = element.as_reference();
    if (!id) return fail(refused(texts.direct_annot));
    if (!seen.insert(*id).second) return fail(refused(texts.annot_twice));
    auto replacements = transform_annotation(doc, *id, fit.scale, fit.translate_x, fit.translate_y);
    if (!replacements) return fail(replacements.error());
    fit.annotations.emplace_back(*id, std::move(*replacements));
  }
  return {};
}

void place(ContentFit& fit, const organize::Rect& visible, double s, double offset_x, double offset_y) {
  const double cw = visible.x1 - visible.x0, ch = visible.y1 - visible.y0;
  fit.scale = s;
  fit.offset_x = offset_x;
  fit.offset_y = offset_y;
  fit.translate_x = offset_x - visible.x0 * s;
  fit.translate_y = offset_y - visible.y0 * s;
  fit.scaled_width = cw * s;
  fit.scaled_height = ch * s;
}

// Two new streams around the old content: a clip and the placement before
// it, the restore after it; then the boxes start at the origin and the
// annotations follow.
Result<void> write_page(Document& doc, const ContentFit& fit, const Texts& texts) {
  auto n = [](double v) { return fmt::format("{:.9f}", v); };
  const std::string s = fmt::format("{:.12f}", fit.scale);
  const std::string opening = fmt::format("q\n{} {} {} {} re W n\n{} 0 0 {} {} {} cm\n", n(fit.offset_x), n(fit.offset_y),
                                          n(fit.scaled_width), n(fit.scaled_height), s, s, n(fit.translate_x),
                                          n(fit.translate_y));
  const uint32_t open_num = doc.add_object(Object(cos::Stream(Dictionary(), cos::Bytes(opening))));
  const uint32_t close_num = doc.add_object(Object(cos::Stream(Dictionary(), cos::Bytes("\nQ\n"))));

  Array contents{Object::reference(open_num, 0)};
  if (fit.contents && !fit.contents->is_null()) {
    const Object& old = *fit.contents;
    if (const Array* array = old.as_array()) {
      contents.insert(contents.end(), array->begin(), array->end());
    } else if (old.is_stream()) {
      contents.push_back(Object::reference(doc.add_object(old), 0));
    } else if (auto id = old.as_reference()) {
      cos::ObjectRef target = doc.get_object(id->num);
      if (target->is_stream()) {
        contents.push_back(old);
      } else if (const Array* array = target->as_array()) {
        contents.insert(contents.end(), array->begin(), array->end());
      } else {
        return fail(refused(texts.content_reference));
      }
    } else {
      return fail(refused(texts.content_kind));
    }
  }
  contents.push_back(Object::reference(close_num, 0));

  const Object box(Array{Object::integer(0), Object::integer(0), Object::real(fit.page_width),
                         Object::real(fit.page_height)});
  auto written = update_dictionary(doc, fit.page, [&](Dictionary& d) {
    d.insert("MediaBox", box);
    d.insert("CropBox", box);
    d.remove("BleedBox");
    d.remove("TrimBox");
    d.remove("ArtBox");
    d.insert("Contents", Object(std::move(contents)));
  });
  if (!written) return written;
  for (const auto& [id, replacements] : fit.annotations) {
    auto updated = update_dictionary(doc, id, [&](Dictionary& d) {
      for (const auto& [key, value] : replacements) d.insert(key, value);
    });
    if (!updated) return updated;
  }
  return {};
}

struct Pages {
  std::vector<PageEntry> list;
  std::vector<boxes::PageBoxes> boxes;
};

Result<Pages> read_pages(const Document& doc, std::span<const uint64_t> indices) {
  auto list = collect_pages(doc);
  if (!list) return fail(list.error());
  if (auto checked = check_page_indices(indices, list->size()); !checked) return fail(checked.error());
  auto all = boxes::page_boxes(doc);
  if (!all) return fail(all.error());
  return Pages{std::move(*list), std::move(*all)};
}

Result<void> write_all(Document& doc, const std::vector<ContentFit>& fits, const Texts& texts) {
  for (const ContentFit& fit : fits) {
    if (auto written = write_page(doc, fit, texts); !written) return written;
  }
  return {};
}

std::optional<Object> contents_of(const Dictionary& page) {
  if (const Object* contents = page.get("Contents")) return *contents;
  return std::nullopt;
}

}  // namespace

Result<void> resize_pages(Document& doc, std::span<const uint64_t> pages, double width, double height,
                          bool fit_content) {
  auto in_range = [](double v) { return std::isfinite(v) && v >= kMinPaperSide && v <= kMaxPaperSide; };
  if (!in_range(width) || !in_range(height)) {
    return fail(refused("paper width and height must be between 1 and 14400 PDF points"));
  }
  auto read = read_pages(doc, pages);
  if (!read) return fail(read.error());
  const Texts& texts = kResizeTexts;
  std::vector<ContentFit> fits;
  std::set<ObjectId> seen;
  for (uint64_t index : pages) {
    const PageEntry& entry = read->list[index];
    auto page = check_page(doc, entry, read->boxes[index].crop, texts);
    if (!page) return fail(page.error());
    const double cw = page->visible.x1 - page->visible.x0, ch = page->visible.y1 - page->visible.y0;
    auto rotation = page_rotation(doc, index);
    if (!rotation) return fail(rotation.error());
    const bool turned = *rotation == 90 || *rotation == 270;
    const double w = turned ? height : width, h = turned ? width : height;
    if (std::fabs(w - cw) < 0.01 && std::fabs(h - ch) < 0.01) continue;
    double s = 1;
    if (fit_content) {
      s = std::min(w / cw, h / ch);
    } else if (cw > w + 0.5 || ch > h + 0.5) {
      return fail(refused(
          "The new paper is smaller than the current page. No change was made to avoid shrinking or clipping. "
          "Choose a larger paper or enable 'Fit content to paper'."));
    }
    ContentFit fit;
    fit.page = entry.id;
    fit.page_width = w;
    fit.page_height = h;
    place(fit, page->visible, s, (w - cw * s) * 0.5, (h - ch * s) * 0.5);
    if (auto collected = collect_annotations(doc, page->dict, fit, seen, texts); !collected) {
      return fail(collected.error());
    }
    fit.contents = contents_of(page->dict);
    fits.push_back(std::move(fit));
  }
  return write_all(doc, fits, texts);
}

Result<void> adjust_margins(Document& doc, std::span<const uint64_t> pages, double top, double bottom, double inner,
                            double outer, bool two_sided) {
  for (double margin : {top, bottom, inner, outer}) {
    if (!std::isfinite(margin) || margin < 0 || margin > kMaxMargin) {
      return fail(refused("Page margins must be finite, non-negative PDF points"));
    }
  }
  auto read = read_pages(doc, pages);
  if (!read) return fail(read.error());
  const Texts& texts = kMarginTexts;
  std::vector<ContentFit> fits;
  std::set<ObjectId> seen;
  for (uint64_t index : pages) {
    const PageEntry& entry = read->list[index];
    auto page = check_page(doc, entry, read->boxes[index].crop, texts);
    if (!page) return fail(page.error());
    const double cw = page->visible.x1 - page->visible.x0, ch = page->visible.y1 - page->visible.y0;
    auto rotation = page_rotation(doc, index);
    if (!rotation) return fail(rotation.error());
    double in = inner, out = outer;
    if (two_sided && index % 2 == 1) std::swap(in, out);
    double left, right, low, high;
    switch (*rotation) {
      case 0:
        left = in, right = out, low = bottom, high = top;
        break;
      case 90:
        left = top, right = bottom, low = in, high = out;
        break;
      case 180:
        left = out, right = in, low = top, high = bottom;
        break;
      case 270:
        left = bottom, right = top, low = out, high = in;
        break;
      default:
        return fail(refused("Unsupported page rotation"));
    }
    const double aw = cw - left - right, ah = ch - low - high;
    if (aw <= 1 || ah <= 1) return fail(refused("Margins exceed the available page dimensions"));
    const double s = std::min(aw / cw, ah / ch);
    ContentFit fit;
    fit.page = entry.id;
    fit.page_width = cw;
    fit.page_height = ch;
    place(fit, page->visible, s, left + (aw - cw * s) * 0.5, low + (ah - ch * s) * 0.5);
    if (auto collected = collect_annotations(doc, page->dict, fit, seen, texts); !collected) {
      return fail(collected.error());
    }
    fit.contents = contents_of(page->dict);
    fits.push_back(std::move(fit));
  }
  return write_all(doc, fits, texts);
}

}  // namespace quillet::organize::paper_size
