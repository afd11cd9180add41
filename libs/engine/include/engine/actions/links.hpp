#pragma once
// The payloads of the link actions: adding, changing and removing links, and
// links made from web addresses found in the text. Targets, looks and the
// requests for links from addresses are the annotation library's own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "annot/links.hpp"
#include "engine/actions/common.hpp"

namespace quillet::engine {

// Where a link goes: a page, a web address, or (for a change) a stored target
// kept as it is.
using LinkTarget = annot::links::LinkTarget;
// Colour, width, highlight mode, visible, dashed and underline.
using LinkStyle = annot::links::LinkStyle;
using LinkHighlight = annot::links::LinkHighlight;
// One web address found on a page, with the rectangles its links cover.
using WebLinkRequest = annot::links::WebLinkRequest;

// The refusals of a removal or a creation that would change nothing.
inline constexpr std::string_view kNoLinksToRemove = "there are no links to remove";
inline constexpr std::string_view kNoWebAddressesFound = "no web addresses were found";

// Action inherits this holder, so each payload is named Action::AddLink etc.
struct LinkPayloads {
  struct AddLink {
    LinkTarget target;
    LinkStyle style;
    uint64_t page = 0;
    Rect rect;
  };
  struct ChangeLinkProperties {
    std::optional<LinkTarget> target;  // absent: the link keeps its target
    LinkStyle style;
    uint64_t page = 0;
    uint64_t link = 0;  // position in the page's /Annots
  };
  struct DeleteLink {
    uint64_t page = 0;
    uint64_t link = 0;
  };
  struct RemoveAllLinks {
    std::optional<PageList> pages;  // absent: every page
  };
  struct CreateLinks {
    std::vector<WebLinkRequest> addresses;
    LinkStyle style;
  };
};

}  // namespace quillet::engine
