#pragma once
// The five page boxes: reading their effective values, and setting one box
// on a set of pages from a rectangle or from margins, or removing it.

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "cos/object.hpp"
#include "organize/organize.hpp"

namespace quillet::cos {
class Document;
}

namespace quillet::organize::boxes {

enum class PageBox : uint8_t { MediaBox = 0, CropBox = 1, BleedBox = 2, TrimBox = 3, ArtBox = 4 };

// The page-dictionary key of the box.
std::string_view key_of(PageBox box);

// The change to one box.
struct BoxChange {
  // Take the box away.
  struct Remove {
    friend bool operator==(const Remove&, const Remove&) = default;
  };
  // Any two opposite corners, in any order.
  struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
  };
  // Distances inward from the media box's edges.
  struct Margins {
    double left = 0, bottom = 0, right = 0, top = 0;
    friend bool operator==(const Margins&, const Margins&) = default;
  };
  std::variant<Remove, Rect, Margins> value;
  friend bool operator==(const BoxChange&, const BoxChange&) = default;
};

// One box of a set of pages, as one undoable step.
struct PageBoxEdit {
  std::vector<uint64_t> pages;  // in the order given; duplicates allowed
  PageBox box = PageBox::CropBox;
  BoxChange change;
  friend bool operator==(const PageBoxEdit&, const PageBoxEdit&) = default;
};

// The effective boxes of one page.
struct PageBoxes {
  organize::Rect media, crop, bleed, trim, art;
  friend bool operator==(const PageBoxes&, const PageBoxes&) = default;
};

// Exactly four finite numbers (a reference resolved, each element through a
// reference, other elements passed over), normalised; none otherwise.
std::optional<organize::Rect> read_rect(const cos::Object* value, const cos::Document& doc);

// Every page's boxes in page order. The crop box is cut to the media box;
// bleed, trim and art boxes (never inherited) are cut to the media box and
// default to the crop box. An intersection may come back empty (x0 > x1).
Result<std::vector<PageBoxes>> page_boxes(const cos::Document& doc);

// Sets or removes one box on the listed pages. Every page is checked before
// the first is written.
Result<void> set_page_boxes(cos::Document& doc, std::span<const uint64_t> pages, PageBox box,
                            const BoxChange& change);
inline Result<void> set_page_boxes(cos::Document& doc, const PageBoxEdit& edit) {
  return set_page_boxes(doc, edit.pages, edit.box, edit.change);
}

}  // namespace quillet::organize::boxes
