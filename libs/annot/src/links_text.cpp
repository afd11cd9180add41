// Web and e-mail addresses in page text, and the links made from them. The
// detection looks at the characters alone: no list of top-level domains.

#include <unicode/uchar.h>

#include <algorithm>

#include "annot/access.hpp"
#include "annot/links.hpp"
#include "cos/text.hpp"
#include "textutil/utf8.hpp"
#include "textutil/white_space.hpp"

namespace quillet::annot::links {

namespace {

bool ascii_alnum(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool letter_or_digit(char32_t c) {
  if (ascii_alnum(c)) return true;
  const auto u = static_cast<UChar32>(c);
  return u_hasBinaryProperty(u, UCHAR_ALPHABETIC) || u_getIntPropertyValue(u, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool is_stop(char32_t c) {
  switch (c) {
    case '<':
    case '>':
    case '"':
    case '\'':
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
      return true;
    default:
      return false;
  }
}

bool is_trailing_punctuation(char32_t c) {
  return c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?';
}

bool is_local_symbol(char32_t c) { return c == '.' || c == '_' || c == '+' || c == '%' || c == '-'; }
bool is_local_char(char32_t c) { return ascii_alnum(c) || is_local_symbol(c); }
bool is_domain_char(char32_t c) { return ascii_alnum(c) || c == '-' || c == '.'; }

char32_t ascii_lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

bool starts_with_ascii(std::u32string_view chars, size_t p, std::string_view prefix) {
  if (chars.size() - p < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (ascii_lower(chars[p + i]) != static_cast<char32_t>(prefix[i])) return false;
  return true;
}

std::string utf8_of(std::u32string_view chars) {
  std::string out;
  for (const char32_t c : chars) textutil::append_utf8(out, c);
  return out;
}

// The web address starting at p, when one is taken there.
std::optional<WebAddressMatch> web_address_at(std::u32string_view chars, size_t p) {
  if (!starts_with_ascii(chars, p, "http://") && !starts_with_ascii(chars, p, "https://") &&
      !starts_with_ascii(chars, p, "www."))
    return std::nullopt;
  size_t q = p;
  while (q < chars.size() && !textutil::is_white_space(chars[q]) && !is_stop(chars[q])) ++q;
  while (q > p && is_trailing_punctuation(chars[q - 1])) --q;
  const std::u32string_view candidate = chars.substr(p, q - p);
  std::string text = utf8_of(candidate);
  if (text.size() < 7 || candidate.find(U'.') == std::u32string_view::npos) return std::nullopt;
  if (starts_with_ascii(chars, p, "www.")) text = "http://" + text;
  return WebAddressMatch{p, q, std::move(text)};
}

// The domain from its first character to `end`: labels of 1 to 63 ASCII
// letters, digits and hyphens that begin and end with a letter or digit; two
// labels or more; the last at least two long.
bool valid_domain(std::u32string_view domain) {
  if (domain.empty()) return false;
  size_t labels = 0;
  size_t start = 0;
  while (true) {
    const size_t dot = domain.find(U'.', start);
    const size_t end = dot == std::u32string_view::npos ? domain.size() : dot;
    const std::u32string_view label = domain.substr(start, end - start);
    if (label.empty() || label.size() > kMaxDomainLabel) return false;
    if (!ascii_alnum(label.front()) || !ascii_alnum(label.back())) return false;
    ++labels;
    if (dot == std::u32string_view::npos) return labels >= 2 && label.size() >= 2;
    start = dot + 1;
  }
}

// The e-mail address whose local part starts at p, when one is found there.
std::optional<WebAddressMatch> email_at(std::u32string_view chars, size_t p) {
  const size_t n = chars.size();
  if (p > 0) {
    const char32_t before = chars[p - 1];
    if (ascii_alnum(before) || before == '@' || is_local_symbol(before)) return std::nullopt;
  }
  size_t j = p;
  // One character past the limit is enough to refuse.
  while (j < n && j - p <= kMaxLocalPart && is_local_char(chars[j])) ++j;
  if (j - p > kMaxLocalPart) return std::nullopt;
  const std::u32string_view local = chars.substr(p, j - p);
  if (local.empty() || local.front() == '.' || local.back() == '.' || local.find(U"..") != std::u32string_view::npos)
    return std::nullopt;
  if (j >= n || chars[j] != '@') return std::nullopt;
  size_t e = j + 1;
  while (e < n && e - (j + 1) <= kMaxDomain && is_domain_char(chars[e])) ++e;
  if (e - (j + 1) > kMaxDomain) return std::nullopt;
  while (e > j + 1 && chars[e - 1] == '.') --e;
  if (e < n && (ascii_alnum(chars[e]) || chars[e] == '@' || chars[e] == '_')) return std::nullopt;
  if (!valid_domain(chars.substr(j + 1, e - (j + 1)))) return std::nullopt;
  return WebAddressMatch{p, e, "mailto:" + utf8_of(chars.substr(p, e - p))};
}

}  // namespace

std::vector<WebAddressMatch> find_web_addresses(std::u32string_view chars) {
  std::vector<WebAddressMatch> out;
  size_t p = 0;
  while (p < chars.size()) {
    if (p > 0 && letter_or_digit(chars[p - 1])) {
      ++p;
      continue;
    }
    auto found = web_address_at(chars, p);
    if (!found) found = email_at(chars, p);
    if (found) {
      p = found->end;
      out.push_back(std::move(*found));
      continue;
    }
    ++p;
  }
  return out;
}

Result<uint64_t> create_links_from_text(cos::Document& doc, std::span<const WebLinkRequest> requests,
                                        const LinkStyle& style) {
  auto pages = page_ids(doc);
  if (!pages) return fail(pages.error());
  // Every request is checked before anything is written.
  for (const WebLinkRequest& request : requests) {
    if (request.page >= pages->size()) return fail(AnnotError::page_out_of_range(request.page));
    const std::u32string chars = cos::utf8_to_code_points(request.address);
    if (textutil::trim_white_space(chars).empty()) return fail(AnnotError::message(std::string(kEmptyAddress)));
    for (const Rect& rect : request.rects) {
      if (auto area = check_link_area(rect); !area) return fail(area.error());
    }
  }
  // The new references of each page, pages in the order they first appear.
  std::vector<std::pair<cos::ObjectId, std::vector<cos::ObjectId>>> made;
  uint64_t count = 0;
  for (const WebLinkRequest& request : requests) {
    const cos::ObjectId page_id = (*pages)[request.page];
    auto slot = std::find_if(made.begin(), made.end(), [&](const auto& m) { return m.first == page_id; });
    if (slot == made.end()) slot = made.insert(made.end(), {page_id, {}});
    for (const Rect& rect : request.rects) {
      auto link = new_link_dictionary(doc, page_id, rect, LinkTarget::web_address(request.address), style);
      if (!link) return fail(link.error());
      slot->second.push_back(*link);
      ++count;
    }
  }
  for (auto& [page_id, refs] : made) {
    if (refs.empty()) continue;
    std::vector<cos::Object> entries = page_annots(doc, page_id);
    for (const cos::ObjectId ref : refs) entries.emplace_back(ref);
    if (auto written = set_page_annots(doc, page_id, std::move(entries)); !written) return fail(written.error());
  }
  return count;
}

}  // namespace quillet::annot::links
