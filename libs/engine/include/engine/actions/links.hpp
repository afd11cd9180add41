#pragma once
// The payloads of the link actions: adding, changing and removing links, and
// links made from web addresses found in the text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/actions/common.hpp"

namespace quillet::engine {

// Where a link goes.
struct LinkTarget {
  enum class Kind : uint8_t { Page = 0, Uri = 1, NamedDestination = 2, File = 3 };
  Kind kind = Kind::Page;
  uint64_t page = 0;
  std::optional<double> x, y, zoom;
  std::string text;  // address, destination name or file specification
};

struct LinkAppearance {
  double border_width = 0;
  Rgb colour{0, 0, 1};
  uint8_t border_style = 0;
  uint8_t highlight = 0;
};

// A web address found in the text of a page.
struct FoundAddress {
  uint64_t page = 0;
  std::string text;
  std::vector<Rect> rects;
};

// Action inherits this holder, so each payload is named Action::AddLink etc.
struct LinkPayloads {
  struct AddLink {
    uint64_t page = 0;
    Rect rect;
    LinkTarget target;
    LinkAppearance appearance;
  };
  struct ChangeLinkProperties {
    uint64_t page = 0;
    uint64_t link = 0;
    std::optional<LinkTarget> target;
    std::optional<LinkAppearance> appearance;
    std::optional<double> border_width;
    std::optional<uint8_t> highlight;
  };
  struct DeleteLink {
    uint64_t page = 0;
    uint64_t link = 0;
  };
  struct RemoveAllLinks {
    std::optional<PageList> pages;  // absent: every page
  };
  struct CreateLinks {
    std::vector<FoundAddress> addresses;
    LinkAppearance settings;
  };
};

}  // namespace quillet::engine
