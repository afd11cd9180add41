#pragma once
// The part of the URL Standard's parser that the link-address checks need:
// the scheme of an absolute URL, and the authority and host of http, https,
// ws, wss and ftp URLs (domains through UTS #46 IDNA, IPv4 in all its number
// forms, IPv6) and of URLs with other schemes (opaque hosts). Paths, queries
// and fragments are not kept: the parser never fails on them. file: URLs are
// not parsed (their host rules differ, and no link opens them).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::engine::detail {

struct ParsedUrl {
  std::string scheme;               // lower case, without the colon
  std::optional<std::string> host;  // serialised; none for a URL without one
};

// Nothing when the parser fails on the text (or for a file: URL).
std::optional<ParsedUrl> parse_url(std::string_view input);

// The host parser: the serialised host, or nothing on failure. `special` is
// whether the URL's scheme is one of the special ones (domains, IPv4); other
// schemes have opaque hosts.
std::optional<std::string> parse_host(std::string_view input, bool special);

// UTS #46 ToASCII as the URL Standard runs it for hosts (nontransitional,
// CheckBidi and CheckJoiners on, CheckHyphens, STD3 rules and DNS lengths
// off), then its refusal of empty results and forbidden domain code points.
std::optional<std::string> domain_to_ascii(std::string_view domain);

// UTS #46 ToUnicode with the same options; nothing when it reports an error.
std::optional<std::string> domain_to_unicode(std::string_view domain);

// Every %XX becomes its byte; other '%' stay.
std::string percent_decode(std::string_view input);

// The labels of a dotted name, empty ones included.
std::vector<std::string_view> split_dots(std::string_view text);

}  // namespace quillet::engine::detail
