#pragma once
// Link annotations: adding, changing, deleting and removing links, the
// listing the interface shows, and the links made from web and e-mail
// addresses found in page text. Links get no appearance stream: viewers draw
// them from their border style, colour and highlight mode.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "annot/annot.hpp"
#include "cos/object.hpp"

namespace quillet::cos {
class Document;
}

namespace quillet::annot::links {

// ---- messages and limits ---------------------------------------------------

inline constexpr std::string_view kNotFiniteArea = "the link area must have finite coordinates";
inline constexpr std::string_view kBadAreaSize = "the link area is too small or too large";
inline constexpr std::string_view kChooseTarget = "choose a page or a web address";
inline constexpr std::string_view kEmptyAddress = "type the web address first";
inline constexpr std::string_view kInlineLink = "an inline link can't be edited";
inline constexpr std::string_view kNotALink = "that annotation isn't a link";

// The texts of listed targets that can't be shown as a page or an address.
inline constexpr std::string_view kNamedDestination = "named destination";
inline constexpr std::string_view kNoAction = "no action";
inline constexpr std::string_view kAddressTooLong = "web address too long";

// A link area is at least this wide and high, in points.
inline constexpr double kMinLinkSide = 2.0;
// Border widths written are clamped to this range.
inline constexpr double kMinBorderWidth = 0.5;
inline constexpr double kMaxBorderWidth = 12.0;
// Web-address text one listing copies in all.
inline constexpr uint64_t kListingAddressBudget = 16 * 1024 * 1024;

// E-mail addresses: the longest local part, domain label and domain.
inline constexpr size_t kMaxLocalPart = 64;
inline constexpr size_t kMaxDomainLabel = 63;
inline constexpr size_t kMaxDomain = 253;

// ---- types -----------------------------------------------------------------

// Where a link goes.
struct LinkTarget {
  // A page of this document, from 0: written as Dest [page /Fit].
  struct Page {
    uint64_t index;
    friend bool operator==(const Page&, const Page&) = default;
  };
  // Written as a URI action, percent-encoded.
  struct WebAddress {
    std::string address;
    friend bool operator==(const WebAddress&, const WebAddress&) = default;
  };
  // A stored target this program does not write (named destinations, other
  // actions), described for the interface: never written.
  struct Other {
    std::string description;
    friend bool operator==(const Other&, const Other&) = default;
  };

  std::variant<Page, WebAddress, Other> value;

  static LinkTarget page(uint64_t index) { return LinkTarget{Page{index}}; }
  static LinkTarget web_address(std::string address) { return LinkTarget{WebAddress{std::move(address)}}; }
  static LinkTarget other(std::string description) { return LinkTarget{Other{std::move(description)}}; }

  friend bool operator==(const LinkTarget&, const LinkTarget&) = default;
};

// The highlight mode, H.
enum class LinkHighlight : uint8_t { None = 0, Invert = 1, Outline = 2, Push = 3 };

// The look of a link.
struct LinkStyle {
  Rgb colour{0, 0, 1};  // meant in 0 to 1
  double width = 1;     // border width in points
  LinkHighlight highlight = LinkHighlight::Invert;
  bool visible = true;     // false writes width 0
  bool dashed = false;     // wins over underline
  bool underline = false;  // the border drawn as an underline
  friend bool operator==(const LinkStyle&, const LinkStyle&) = default;
};

// One link as the listing gives it.
struct LinkInfo {
  uint64_t page = 0;
  uint64_t index = 0;  // position in the page's /Annots, every entry counted
  std::optional<cos::ObjectId> id;  // present when the entry is a reference
  Box rect{};                       // normalised
  LinkTarget target;
  LinkStyle style;
  friend bool operator==(const LinkInfo&, const LinkInfo&) = default;
};

// ---- writing ---------------------------------------------------------------

// Adds a link to the page; the position of its entry in the page's /Annots.
Result<uint64_t> add_link(cos::Document& doc, uint64_t page, const Rect& rect, const LinkTarget& target,
                          const LinkStyle& style);

// Changes what is given and keeps the rest.
Result<void> change_link(cos::Document& doc, uint64_t page, uint64_t index, const std::optional<Rect>& rect,
                         const std::optional<LinkTarget>& target, const std::optional<LinkStyle>& style);

// Removes the link's entry from its page; the link object stays, unreferenced.
Result<void> delete_link(cos::Document& doc, uint64_t page, uint64_t index);

// Removes every link of the listed pages (all pages when none); how many were
// removed. Indices that name no page are ignored.
Result<uint64_t> remove_all_links(cos::Document& doc, const std::optional<std::vector<uint64_t>>& pages);

// Every link of every page, in page order and /Annots order. Never fails: what
// can't be read is skipped.
std::vector<LinkInfo> list_links(const cos::Document& doc);

// The area normalised, or the refusal of a non-finite, too small or
// overflowing one.
Result<Box> check_link_area(const Rect& rect);

// A new link dictionary as an object of its own (generation 0); the page's
// /Annots is not touched.
Result<cos::ObjectId> new_link_dictionary(cos::Document& doc, cos::ObjectId page, const Rect& rect,
                                          const LinkTarget& target, const LinkStyle& style);

// Writes BS (replacing it whole), C and H, and removes Border.
void apply_link_style(cos::Dictionary& dict, const LinkStyle& style);
// Writes Dest or A; an Other target writes nothing.
Result<void> apply_link_target(const cos::Document& doc, cos::Dictionary& dict, const LinkTarget& target);

struct LinkRef {
  cos::ObjectId page;
  cos::ObjectId link;
  friend bool operator==(const LinkRef&, const LinkRef&) = default;
};
// The page and link objects at (page, position in /Annots), for a change.
Result<LinkRef> find_link(const cos::Document& doc, uint64_t page, uint64_t index);

// The numbers of an array (a reference followed, element references
// followed), others left out; empty for anything but an array.
std::vector<double> read_numbers(const cos::Document& doc, const cos::Object* object);

// The address as stored in a URI action: printable ASCII other than space
// passes (so does "%": an encoded address is not encoded again), every other
// byte of its UTF-8 form becomes %XX.
std::string encode_uri(std::string_view address);

// ---- links from addresses in the text --------------------------------------

// One address found in a page's characters.
struct WebAddressMatch {
  size_t start = 0;  // first character
  size_t end = 0;    // one past the last
  std::string address;  // what the link opens ("http://" before "www.", "mailto:" before e-mail)
  friend bool operator==(const WebAddressMatch&, const WebAddressMatch&) = default;
};

// One address to turn into links: one link per rectangle.
struct WebLinkRequest {
  uint64_t page = 0;
  std::vector<Rect> rects;
  std::string address;
  friend bool operator==(const WebLinkRequest&, const WebLinkRequest&) = default;
};

// The web and e-mail addresses in the characters (white space and breaks
// given as spaces), in order; they never overlap.
std::vector<WebAddressMatch> find_web_addresses(std::u32string_view chars);

// Checks every request first, then adds one link per rectangle and writes each
// page's /Annots once; the number of links made.
Result<uint64_t> create_links_from_text(cos::Document& doc, std::span<const WebLinkRequest> requests,
                                        const LinkStyle& style);

}  // namespace quillet::annot::links
