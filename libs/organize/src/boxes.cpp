// Page boxes: their effective values, and one box set or removed per page.

#include "organize/boxes.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "cos/document.hpp"
#include "organize/pages.hpp"

namespace quillet::organize::boxes {

namespace {

using cos::Dictionary;
using cos::Document;
using cos::Object;
using cos::ObjectId;

constexpr organize::Rect kLetter{0, 0, 612, 792};

organize::Rect intersect(const organize::Rect& a, const organize::Rect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

Object rect_object(const organize::Rect& r) {
  return Object(cos::Array{Object::real(r.x0), Object::real(r.y0), Object::real(r.x1), Object::real(r.y1)});
}

// The page's own value of a key, else the inherited one.
const Object* own_or_inherited(const Dictionary& page, const Dictionary& inherited, std::string_view key) {
  if (const Object* own = page.get(key)) return own;
  return inherited.get(key);
}

}  // namespace

std::string_view key_of(PageBox box) {
  switch (box) {
    case PageBox::MediaBox:
      return "MediaBox";
    case PageBox::CropBox:
      return "CropBox";
    case PageBox::BleedBox:
      return "BleedBox";
    case PageBox::TrimBox:
      return "TrimBox";
    case PageBox::ArtBox:
      return "ArtBox";
  }
  return "CropBox";
}

std::optional<organize::Rect> read_rect(const Object* value, const Document& doc) {
  if (value == nullptr) return std::nullopt;
  cos::ObjectRef held = doc.resolve(*value);
  const cos::Array* array = held->as_array();
  if (array == nullptr) return std::nullopt;
  double n[4];
  size_t count = 0;
  for (const Object& element : *array) {
    const Object* item = &element;
    cos::ObjectRef resolved;
    if (element.is_reference()) {
      resolved = doc.resolve(element);
      item = resolved.get();
    }
    const std::optional<double> number = item->as_number();
    if (!number) continue;
    if (count == 4 || !std::isfinite(*number)) return std::nullopt;
    n[count++] = *number;
  }
  if (count != 4) return std::nullopt;
  return organize::Rect{std::min(n[0], n[2]), std::min(n[1], n[3]), std::max(n[0], n[2]), std::max(n[1], n[3])};
}

Result<std::vector<PageBoxes>> page_boxes(const Document& doc) {
  auto list = collect_pages(doc);
  if (!list) return fail(list.error());
  std::vector<PageBoxes> result;
  result.reserve(list->size());
  const Dictionary empty;
  for (const PageEntry& entry : *list) {
    cos::ObjectRef object = doc.get_object(entry.id.num);
    const Dictionary* own = object->dict_or_stream_dict();
    const Dictionary& page = own ? *own : empty;
    PageBoxes boxes;
    boxes.media = read_rect(own_or_inherited(page, entry.inherited, "MediaBox"), doc).value_or(kLetter);
    const auto crop = read_rect(own_or_inherited(page, entry.inherited, "CropBox"), doc);
    boxes.crop = crop ? intersect(*crop, boxes.media) : boxes.media;
    auto cut = [&](std::string_view key) {
      const auto box = read_rect(page.get(key), doc);
      return box ? intersect(*box, boxes.media) : boxes.crop;
    };
    boxes.bleed = cut("BleedBox");
    boxes.trim = cut("TrimBox");
    boxes.art = cut("ArtBox");
    result.push_back(boxes);
  }
  return result;
}

Result<void> set_page_boxes(Document& doc, std::span<const uint64_t> pages, PageBox box, const BoxChange& change) {
  auto list = collect_pages(doc);
  if (!list) return fail(list.error());
  if (auto checked = check_page_indices(pages, list->size()); !checked) return fail(checked.error());
  auto all = page_boxes(doc);
  if (!all) return fail(all.error());
  const bool remove = std::holds_alternative<BoxChange::Remove>(change.value);
  if (box == PageBox::MediaBox && remove) return fail(Error::refused("the media box can't be removed"));
  const std::string_view key = key_of(box);

  struct Record {
    ObjectId id;
    std::optional<organize::Rect> rect;  // none: remove
    organize::Rect media;
    bool inherited = false;
  };
  std::vector<Record> records;
  for (uint64_t index : pages) {
    const PageEntry& entry = (*list)[index];
    const organize::Rect media = (*all)[index].media;
    Record record{entry.id, std::nullopt, media, entry.inherited.contains(key)};
    if (const auto* r = std::get_if<BoxChange::Rect>(&change.value)) {
      for (double v : {r->x0, r->y0, r->x1, r->y1}) {
        if (!std::isfinite(v)) return fail(Error::refused("the rectangle is not a number"));
      }
      organize::Rect rect{std::min(r->x0, r->x1), std::min(r->y0, r->y1), std::max(r->x0, r->x1),
                          std::max(r->y0, r->y1)};
      if (box != PageBox::MediaBox) rect = intersect(rect, media);
      record.rect = rect;
    } else if (const auto* m = std::get_if<BoxChange::Margins>(&change.value)) {
      for (double v : {m->left, m->bottom, m->right, m->top}) {
        if (!std::isfinite(v) || v < 0) return fail(Error::refused("margins must be zero or more"));
      }
      record.rect = organize::Rect{media.x0 + m->left, media.y0 + m->bottom, media.x1 - m->right, media.y1 - m->top};
    }
    if (record.rect && (record.rect->x1 - record.rect->x0 < 1 || record.rect->y1 - record.rect->y0 < 1)) {
      return fail(Error::refused(fmt::format("page {} would be smaller than a point", index + 1)));
    }
    records.push_back(record);
  }

  for (const Record& record : records) {
    auto written = update_dictionary(doc, record.id, [&](Dictionary& d) {
      if (record.rect) {
        d.insert(cos::Bytes(key), rect_object(*record.rect));
      } else if (record.inherited) {
        // A crop box of an ancestor would otherwise show through.
        d.insert(cos::Bytes(key), rect_object(record.media));
      } else {
        d.remove(key);
      }
    });
    if (!written) return written;
  }
  return {};
}

}  // namespace quillet::organize::boxes
