#include "engine/link_address.hpp"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <bitset>
#include <vector>

#include <fmt/core.h>

#include "engine/file_links.hpp"
#include "utf8.hpp"
#include "web_url.hpp"

namespace quillet::engine {

namespace {

std::unexpected<LinkRefusal> refuse(LinkRefusal::Kind kind) { return std::unexpected<LinkRefusal>(LinkRefusal(kind)); }
std::unexpected<LinkRefusal> refuse(LinkRefusal r) { return std::unexpected<LinkRefusal>(std::move(r)); }

using detail::ascii_alpha;
using detail::ascii_digit;
using detail::ascii_lower;

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// One character of possibly malformed UTF-8: a malformed byte stands alone.
struct Character {
  std::optional<char32_t> value;
  size_t begin = 0, end = 0;
};

std::vector<Character> characters(std::string_view text) {
  std::vector<Character> out;
  for (size_t pos = 0; pos < text.size();) {
    Character c;
    c.begin = pos;
    c.value = detail::decode_utf8(text, pos);
    if (!c.value) ++pos;
    c.end = pos;
    out.push_back(c);
  }
  return out;
}

// ---- scripts of a label -----------------------------------------------------

using ScriptSet = std::bitset<512>;

void add(ScriptSet& set, int script) {
  if (script >= 0 && static_cast<size_t>(script) < set.size()) set.set(static_cast<size_t>(script));
}

// The character's Script_Extensions with Han, Bopomofo, kana and Hangul
// standing also for the writing systems they take part in; nothing for
// Common and Inherited characters, which fit every script.
std::optional<ScriptSet> augmented_scripts(char32_t c) {
  UScriptCode scripts[64];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t count = uscript_getScriptExtensions(static_cast<UChar32>(c), scripts, 64, &status);
  if (U_FAILURE(status) || count <= 0) return std::nullopt;
  if (count == 1 && (scripts[0] == USCRIPT_COMMON || scripts[0] == USCRIPT_INHERITED)) return std::nullopt;
  ScriptSet set;
  for (int32_t i = 0; i < count; ++i) {
    add(set, scripts[i]);
    switch (scripts[i]) {
      case USCRIPT_HAN:
        add(set, USCRIPT_HAN_WITH_BOPOMOFO);
        add(set, USCRIPT_JAPANESE);
        add(set, USCRIPT_KOREAN);
        break;
      case USCRIPT_BOPOMOFO:
        add(set, USCRIPT_HAN_WITH_BOPOMOFO);
        break;
      case USCRIPT_HIRAGANA:
      case USCRIPT_KATAKANA:
        add(set, USCRIPT_JAPANESE);
        break;
      case USCRIPT_HANGUL:
        add(set, USCRIPT_KOREAN);
        break;
      default:
        break;
    }
  }
  return set;
}

// Whether one label of a Unicode host could pass for a name in one script.
bool label_passes(std::string_view label) {
  std::vector<ScriptSet> sets;
  for (const auto& c : characters(label)) {
    if (!c.value) return false;
    if (auto set = augmented_scripts(*c.value)) sets.push_back(*set);
  }
  ScriptSet resolved;
  resolved.set();
  for (const auto& set : sets) resolved &= set;
  if (sets.empty() || resolved.any()) return true;

  // Latin beside Chinese, Japanese or Korean writing is ordinary.
  ScriptSet rest;
  rest.set();
  bool any = false;
  for (const auto& set : sets) {
    if (set.test(USCRIPT_LATIN)) continue;
    rest &= set;
    any = true;
  }
  return any && (rest.test(USCRIPT_HAN_WITH_BOPOMOFO) || rest.test(USCRIPT_JAPANESE) || rest.test(USCRIPT_KOREAN));
}

// ---- the text after mailto: --------------------------------------------------

bool word_character(char c) { return ascii_alpha(c) || ascii_digit(c) || c == '_' || c == '-'; }

std::optional<LinkRefusal::Kind> look_at_mailto(std::string_view text) {
  // An encoded word, which some e-mail programs decode into header text.
  if (const size_t open = text.find("=?"); open != std::string_view::npos) {
    if (text.find("?=", open + 2) != std::string_view::npos) return LinkRefusal::Kind::EncodedText;
  }
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    const char next = text[i + 1];
    if (text[i] == '\\' && (next == 'x' || next == 'X' || ascii_digit(next))) return LinkRefusal::Kind::EncodedText;
  }
  // A parameter asking to attach or insert a file: attach=, attachment =, insert=...
  const std::string folded = lower(text);
  for (size_t i = 0; i < folded.size();) {
    if (!word_character(folded[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < folded.size() && word_character(folded[end])) ++end;
    const std::string_view word = std::string_view(folded).substr(i, end - i);
    if (word.size() >= 6 && (word.starts_with("attach") || word.starts_with("insert"))) {
      size_t after = end;
      while (after < folded.size() && (folded[after] == '\t' || folded[after] == ' ' || folded[after] == '"' ||
                                       folded[after] == '\'' || folded[after] == '+')) {
        ++after;
      }
      if (after < folded.size() && folded[after] == '=') return LinkRefusal::Kind::AttachesFile;
    }
    i = end;
  }
  return std::nullopt;
}

// Every %XX becomes its byte; other '%' stay; the bytes are read as UTF-8.
std::string percent_decode_once(std::string_view text) { return detail::lossy_utf8(detail::percent_decode(text)); }

}  // namespace

std::string LinkRefusal::message() const {
  switch (kind_) {
    case Kind::Empty:
      return "the address is empty";
    case Kind::TooLong:
      return fmt::format("the address is {} characters long", characters_);
    case Kind::HiddenCharacters:
      return "the address contains hidden or invisible characters";
    case Kind::Incomplete:
      return "the address isn't a complete web or email address";
    case Kind::SchemeNotAllowed:
      return fmt::format("it is a \u201c{}:\u201d address", scheme_);
    case Kind::AttachesFile:
      return "it asks your email app to attach or insert a file from your computer";
    case Kind::EncodedText:
      return "it contains encoded text that some email apps turn into other instructions";
  }
  return {};
}

std::optional<std::string_view> url_authority(std::string_view address) {
  const size_t colon = address.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string scheme = lower(address.substr(0, colon));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  const std::string_view rest = address.substr(colon + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  const std::string_view authority = rest.substr(2);
  return authority.substr(0, std::min(authority.find_first_of("/?#\\"), authority.size()));
}

std::optional<std::string_view> url_host(std::string_view address) {
  const auto authority = url_authority(address);
  if (!authority) return std::nullopt;
  std::string_view rest = *authority;
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (rest.empty()) return std::nullopt;
  if (rest.front() == '[') {
    const size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return rest.substr(0, close + 1);
  }
  const std::string_view host = rest.substr(0, std::min(rest.find(':'), rest.size()));
  if (host.empty()) return std::nullopt;
  return host;
}

std::optional<WebHostInfo> web_host_info(std::string_view address) {
  if (!url_host(address)) return std::nullopt;
  auto url = detail::parse_url(address);
  if (!url || !url->host) return std::nullopt;

  WebHostInfo info;
  info.host = std::move(*url->host);
  const auto labels = detail::split_dots(info.host);
  info.internationalized = std::any_of(labels.begin(), labels.end(),
                                       [](std::string_view label) { return label.starts_with("xn--"); });
  if (!info.internationalized) return info;

  const auto unicode = detail::domain_to_unicode(info.host);
  if (!unicode) {
    info.mixed_scripts = true;
    return info;
  }
  for (const auto label : detail::split_dots(*unicode)) {
    if (!label_passes(label)) {
      info.mixed_scripts = true;
      break;
    }
  }
  return info;
}

std::expected<void, LinkRefusal> check_mailto(std::string_view rest) {
  std::string text(rest);
  for (int decodings = 0;; ++decodings) {
    if (const auto found = look_at_mailto(text)) return refuse(*found);
    if (decodings == kMaxMailtoDecodings) return {};
    std::string decoded = percent_decode_once(text);
    if (decoded == text) return {};
    text = std::move(decoded);
  }
}

std::expected<std::string, LinkRefusal> check_link_address(std::string_view address) {
  using Kind = LinkRefusal::Kind;

  // White space at either end goes; a malformed byte counts as a character
  // and is not white space.
  const auto all = characters(address);
  size_t first = 0, last = all.size();
  const auto is_space = [&](size_t i) { return all[i].value && detail::is_white_space(*all[i].value); };
  while (first < last && is_space(first)) ++first;
  while (last > first && is_space(last - 1)) --last;
  if (first == last) return refuse(Kind::Empty);
  const std::string_view trimmed = address.substr(all[first].begin, all[last - 1].end - all[first].begin);

  if (last - first > kMaxLinkAddressCharacters) return refuse(LinkRefusal::too_long(last - first));

  for (size_t i = first; i < last; ++i) {
    if (!all[i].value || is_hidden_character(*all[i].value)) return refuse(Kind::HiddenCharacters);
  }

  const size_t colon = trimmed.find(':');
  if (colon == std::string_view::npos || colon == 0 || !ascii_alpha(trimmed[0])) return refuse(Kind::Incomplete);
  for (const char c : trimmed.substr(0, colon)) {
    if (!ascii_alpha(c) && !ascii_digit(c) && c != '+' && c != '-' && c != '.') return refuse(Kind::Incomplete);
  }
  const std::string scheme = lower(trimmed.substr(0, colon));
  if (scheme != "http" && scheme != "https" && scheme != "mailto") {
    return refuse(LinkRefusal::scheme_not_allowed(scheme));
  }

  if (scheme == "mailto") {
    if (colon + 1 == trimmed.size()) return refuse(Kind::Incomplete);
  } else {
    const auto authority = url_authority(trimmed);
    if (!authority || authority->find(' ') != std::string_view::npos) return refuse(Kind::Incomplete);
    if (!web_host_info(trimmed)) return refuse(Kind::Incomplete);
  }

  const auto url = detail::parse_url(trimmed);
  if (!url || url->scheme != scheme) return refuse(Kind::Incomplete);

  if (scheme == "mailto") {
    if (auto checked = check_mailto(trimmed.substr(colon + 1)); !checked) return refuse(checked.error());
  }
  return std::string(trimmed);
}

}  // namespace quillet::engine
