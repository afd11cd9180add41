#pragma once
// Web and e-mail addresses that a document asks to open (a link, a button, a
// script). Only http, https and mailto addresses pass, and only after these
// checks; the interface then asks the user. Nothing here opens, fetches or
// resolves anything: the URL parser and IDNA run on the text alone.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::engine {

// Longer addresses (in Unicode scalar values, after trimming) are refused.
inline constexpr size_t kMaxLinkAddressCharacters = 2048;
// How often the text after "mailto:" is percent-decoded to look for hidden
// instructions; the look after the last decoding decides.
inline constexpr int kMaxMailtoDecodings = 8;

// Why an address is refused.
class LinkRefusal {
 public:
  enum class Kind : uint8_t {
    Empty = 0,
    TooLong = 1,
    HiddenCharacters = 2,
    Incomplete = 3,
    SchemeNotAllowed = 4,
    AttachesFile = 5,
    EncodedText = 6,
  };

  explicit LinkRefusal(Kind kind) : kind_(kind) {}
  static LinkRefusal too_long(size_t characters) {
    LinkRefusal r(Kind::TooLong);
    r.characters_ = characters;
    return r;
  }
  // The scheme in lower case.
  static LinkRefusal scheme_not_allowed(std::string scheme) {
    LinkRefusal r(Kind::SchemeNotAllowed);
    r.scheme_ = std::move(scheme);
    return r;
  }

  Kind kind() const { return kind_; }
  size_t characters() const { return characters_; }
  const std::string& scheme() const { return scheme_; }
  // Lower case, no final full stop: it goes inside a sentence.
  std::string message() const;

  friend bool operator==(const LinkRefusal&, const LinkRefusal&) = default;

 private:
  Kind kind_;
  size_t characters_ = 0;
  std::string scheme_;
};

// What the prompt for a web address shows.
struct WebHostInfo {
  // As the URL parser writes it: a domain in lower-case ASCII (xn-- labels
  // for other alphabets), IPv4 dotted, IPv6 in square brackets.
  std::string host;
  // Some label begins with xn--.
  bool internationalized = false;
  // A label mixes alphabets in a way that can imitate another name, or the
  // name does not decode.
  bool mixed_scripts = false;

  friend bool operator==(const WebHostInfo&, const WebHostInfo&) = default;
};

// The address (UTF-8) -> the address to open (trimmed of white space at both
// ends, otherwise unchanged), or why it is refused.
std::expected<std::string, LinkRefusal> check_link_address(std::string_view address);

// The host of an http or https address and its warnings; nothing when the
// address has no usable web host.
std::optional<WebHostInfo> web_host_info(std::string_view address);

// The text after "mailto:" -> accepted, or AttachesFile or EncodedText.
std::expected<void, LinkRefusal> check_mailto(std::string_view rest);

// The authority of an http or https address written with "//": from there to
// the first '/', '?', '#' or backslash.
std::optional<std::string_view> url_authority(std::string_view address);

// The host part of that authority: after the last '@', before the port; an
// IPv6 host with its square brackets.
std::optional<std::string_view> url_host(std::string_view address);

// The same checks under the names some callers use.
inline std::expected<std::string, LinkRefusal> screen_address(std::string_view address) {
  return check_link_address(address);
}
inline std::optional<WebHostInfo> check_web_address(std::string_view address) { return web_host_info(address); }

}  // namespace quillet::engine
