#include "web_url.hpp"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include <fmt/core.h>

#include "utf8.hpp"

namespace quillet::engine::detail {

namespace {


bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp";
}

bool forbidden_host(char c) {
  using namespace std::string_view_literals;
  return "\0\t\n\r #/:<>?@[\\]^|"sv.find(c) != std::string_view::npos;
}

bool forbidden_domain(char c) {
  const auto u = static_cast<unsigned char>(c);
  return forbidden_host(c) || u <= 0x1F || c == '%' || u == 0x7F;
}

// ---- IPv4 ------------------------------------------------------------------

// Values above this are out of range for every part; bigger numbers are
// clamped so that they cannot overflow.
constexpr uint64_t kNumberCap = uint64_t{1} << 40;

std::optional<uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  uint64_t value = 0;
  for (const char c : part) {
    int digit = -1;
    if (radix == 16 && ascii_hex(c)) digit = hex_value(c);
    if (radix == 10 && ascii_digit(c)) digit = c - '0';
    if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
    if (digit < 0) return std::nullopt;
    value = std::min(kNumberCap, value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit));
  }
  return value;
}

bool ends_in_number(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), ascii_digit)) return true;
  return ipv4_number(last).has_value();
}

std::optional<uint32_t> parse_ipv4(std::string_view input) {
  auto parts = split_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<uint64_t> numbers;
  for (const auto part : parts) {
    const auto n = ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // The last number fills the bytes the parts before it leave.
  const uint64_t last = numbers.back();
  if (last >= (uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  uint64_t address = last;
  for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<uint32_t>(address);
}

std::string serialise_ipv4(uint32_t address) {
  return fmt::format("{}.{}.{}.{}", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF, address & 0xFF);
}

// ---- IPv6 ------------------------------------------------------------------

using Ipv6 = std::array<uint16_t, 8>;

std::optional<Ipv6> parse_ipv6(std::string_view input) {
  Ipv6 address{};
  size_t piece = 0;
  std::optional<size_t> compress;
  size_t p = 0;
  const size_t n = input.size();
  auto at = [&](size_t i) { return i < n ? input[i] : '\0'; };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (p < n) {
    if (piece == 8) return std::nullopt;
    if (input[p] == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    size_t length = 0;
    while (length < 4 && p < n && ascii_hex(input[p])) {
      value = value * 16 + static_cast<unsigned>(hex_value(input[p]));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0) return std::nullopt;
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (p < n) {
        std::optional<unsigned> v4;
        if (numbers_seen > 0) {
          if (input[p] == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (!ascii_digit(at(p))) return std::nullopt;
        while (p < n && ascii_digit(input[p])) {
          const unsigned digit = static_cast<unsigned>(input[p] - '0');
          if (!v4) {
            v4 = digit;
          } else if (*v4 == 0) {
            return std::nullopt;
          } else {
            v4 = *v4 * 10 + digit;
          }
          if (*v4 > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<uint16_t>(address[piece] * 0x100 + *v4);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (p >= n) return std::nullopt;
    } else if (p < n) {
      return std::nullopt;
    }
    address[piece++] = static_cast<uint16_t>(value);
  }
  if (compress) {
    size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialise_ipv6(const Ipv6& address) {
  // The first longest run of two or more zero pieces is written "::".
  size_t best = 8, best_len = 1;
  for (size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_len) best = i, best_len = j - i;
    i = j;
  }
  std::string out;
  bool ignore0 = false;
  for (size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (i == best) {
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    out += fmt::format("{:x}", address[i]);
    if (i != 7) out += ':';
  }
  return out;
}

// ---- domains ---------------------------------------------------------------

}  // namespace

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size() && ascii_hex(input[i + 1]) && ascii_hex(input[i + 2])) {
      out += static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
      i += 2;
    } else {
      out += input[i];
    }
  }
  return out;
}

namespace {

// Errors that the URL Standard's options switch off: CheckHyphens and
// VerifyDnsLength are false, which ICU has no options for.
constexpr uint32_t kIgnoredIdnaErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                        UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                        UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// One converter for the process: ICU's UTS #46 object is immutable and may be
// used from several threads at once.
const UIDNA* idna() {
  static const UIDNA* const converter = [] {
    UErrorCode status = U_ZERO_ERROR;
    const uint32_t options = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                             UIDNA_NONTRANSITIONAL_TO_UNICODE;
    UIDNA* made = uidna_openUTS46(options, &status);
    return U_SUCCESS(status) ? made : nullptr;
  }();
  return converter;
}

enum class Direction { ToAscii, ToUnicode };

std::optional<std::string> run_idna(std::string_view domain, Direction direction) {
  const UIDNA* converter = idna();
  if (converter == nullptr || domain.size() > static_cast<size_t>(INT32_MAX / 4)) return std::nullopt;
  std::string out(domain.size() * 2 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const auto call = direction == Direction::ToAscii ? uidna_nameToASCII_UTF8 : uidna_nameToUnicodeUTF8;
    const int32_t length = call(converter, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<size_t>(length) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0) return std::nullopt;
    out.resize(static_cast<size_t>(length));
    return out;
  }
  return std::nullopt;
}

std::optional<std::string> opaque_host(std::string_view input) {
  for (const char c : input) {
    if (forbidden_host(c)) return std::nullopt;
  }
  // C0 controls and everything above the ASCII printables are escaped.
  std::string out;
  for (const char c : input) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x1F || u >= 0x7F) {
      out += fmt::format("%{:02X}", u);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  auto ascii = run_idna(domain, Direction::ToAscii);
  if (!ascii || ascii->empty()) return std::nullopt;
  for (const char c : *ascii) {
    if (forbidden_domain(c)) return std::nullopt;
  }
  return ascii;
}

std::optional<std::string> domain_to_unicode(std::string_view domain) { return run_idna(domain, Direction::ToUnicode); }

std::optional<std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return fmt::format("[{}]", serialise_ipv6(*address));
  }
  if (!special) return opaque_host(input);
  // Escapes are decoded before IDNA; malformed UTF-8 becomes U+FFFD, which
  // IDNA refuses.
  std::optional<std::string> ascii = domain_to_ascii(lossy_utf8(percent_decode(input)));
  if (ascii && ends_in_number(*ascii)) {
    const auto address = parse_ipv4(*ascii);
    ascii = address ? std::optional(serialise_ipv4(*address)) : std::nullopt;
  }
  return ascii;
}

std::optional<ParsedUrl> parse_url(std::string_view raw) {
  // Leading and trailing C0 controls and spaces go, and so do tabs and
  // newlines anywhere.
  std::string text;
  {
    const std::string decoded = lossy_utf8(raw);
    size_t begin = 0, end = decoded.size();
    while (begin < end && static_cast<unsigned char>(decoded[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(decoded[end - 1]) <= 0x20) --end;
    for (size_t i = begin; i < end; ++i) {
      if (decoded[i] != '\t' && decoded[i] != '\n' && decoded[i] != '\r') text += decoded[i];
    }
  }

  // Scheme: an ASCII letter, then letters, digits, '+', '-' and '.', then ':'.
  if (text.empty() || !ascii_alpha(text[0])) return std::nullopt;
  size_t colon = 1;
  while (colon < text.size() && (ascii_alpha(text[colon]) || ascii_digit(text[colon]) || text[colon] == '+' ||
                                 text[colon] == '-' || text[colon] == '.')) {
    ++colon;
  }
  if (colon >= text.size() || text[colon] != ':') return std::nullopt;
  ParsedUrl url;
  for (size_t i = 0; i < colon; ++i) url.scheme += ascii_lower(text[i]);
  if (url.scheme == "file") return std::nullopt;
  const bool special = is_special(url.scheme);

  // Where the authority starts, if there is one.
  std::string_view rest = std::string_view(text).substr(colon + 1);
  if (special) {
    // With or without two slashes (or backslashes, or more of either).
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  } else if (rest.starts_with("//")) {
    rest.remove_prefix(2);
  } else {
    return url;  // a path only: nothing in it fails
  }

  const std::string_view ends = special ? std::string_view("/?#\\") : std::string_view("/?#");
  const std::string_view authority = rest.substr(0, std::min(rest.find_first_of(ends), rest.size()));
  std::string_view host_port = authority;
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    host_port = authority.substr(at + 1);
    if (host_port.empty()) return std::nullopt;  // user information without a host
  }

  // The port starts at the first colon outside square brackets.
  size_t port_colon = std::string_view::npos;
  bool in_brackets = false;
  for (size_t i = 0; i < host_port.size(); ++i) {
    const char c = host_port[i];
    if (c == '[') in_brackets = true;
    if (c == ']') in_brackets = false;
    if (c == ':' && !in_brackets) {
      port_colon = i;
      break;
    }
  }
  const std::string_view host_text = host_port.substr(0, port_colon);
  if (port_colon != std::string_view::npos) {
    if (host_text.empty()) return std::nullopt;
    const std::string_view port = host_port.substr(port_colon + 1);
    uint32_t value = 0;
    for (const char c : port) {
      if (!ascii_digit(c)) return std::nullopt;
      value = std::min<uint32_t>(value * 10 + static_cast<uint32_t>(c - '0'), 100000);
    }
    if (value > 65535) return std::nullopt;
  } else if (special && host_text.empty()) {
    return std::nullopt;
  }
  url.host = parse_host(host_text, special);
  if (!url.host) return std::nullopt;
  return url;
}


std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

}  // namespace quillet::engine::detail
