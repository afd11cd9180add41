#include "cos/parser.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "cos/text.hpp"

namespace quillet::cos {

namespace {

constexpr ByteView kEndstream = "endstream";
constexpr ByteView kEndobj = "endobj";

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

constexpr int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Each byte's place in a hex string: its digit value (below 16), white
// space, the closing '>', or a byte that has no place there.
enum : uint8_t { kHexSpace = 16, kHexClose = 17, kHexBad = 18 };
constexpr std::array<uint8_t, 256> make_hex_class() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const int v = hex_value(static_cast<unsigned char>(c));
    if (v >= 0) {
      t[c] = static_cast<uint8_t>(v);
    } else {
      t[c] = is_whitespace(static_cast<unsigned char>(c)) ? uint8_t{kHexSpace} : uint8_t{kHexBad};
    }
  }
  t['>'] = kHexClose;
  return t;
}
constexpr std::array<uint8_t, 256> kHexClass = make_hex_class();

bool all_digits(ByteView s) {
  for (char c : s) {
    if (!is_digit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool is_ascii(ByteView s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

Error syntax(std::string message, size_t offset) { return Error::syntax(std::move(message), offset); }

// Parses a whole decimal float ("1.5", "-.5", "1e5", "inf", "nan"; no "+").
// Out-of-range magnitudes give infinity or zero as a correctly rounded parse
// would. Returns false unless the entire text is consumed.
#if defined(_LIBCPP_VERSION)
// libc++ (used only by the fuzzing build) has no floating-point from_chars;
// strtod stands in, refusing the forms from_chars would not accept.
std::from_chars_result double_from_chars(const char* first, const char* last, double& value) {
  std::string text(first, last);
  if (text.empty() || text[0] == '+' || text.find_first_of("xX \t\n\r\f\v") != std::string::npos) {
    return {first, std::errc::invalid_argument};
  }
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return {first, std::errc::invalid_argument};
  const char* ptr = first + (end - text.c_str());
  if (errno == ERANGE) return {ptr, std::errc::result_out_of_range};
  value = v;
  return {ptr, std::errc()};
}
#else
std::from_chars_result double_from_chars(const char* first, const char* last, double& value) {
  return std::from_chars(first, last, value);
}
#endif

bool parse_double(ByteView s, double& out) {
  if (s.empty()) return false;
  double value = 0;
  auto [ptr, ec] = double_from_chars(s.data(), s.data() + s.size(), value);
  if (ptr != s.data() + s.size()) return false;
  if (ec == std::errc()) {
    out = value;
    return true;
  }
  if (ec != std::errc::result_out_of_range) return false;
  // Decide overflow or underflow from the decimal exponent of the first
  // significant digit.
  bool negative = s[0] == '-';
  size_t i = negative ? 1 : 0;
  int64_t int_digits = 0, leading_frac_zeros = 0;
  bool seen_nonzero = false;
  while (i < s.size() && is_digit(s[i])) {
    if (s[i] != '0') seen_nonzero = true;
    if (seen_nonzero) ++int_digits;
    ++i;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) {
      if (!seen_nonzero) {
        if (s[i] != '0')
          seen_nonzero = true;
        else
          ++leading_frac_zeros;
      }
      ++i;
    }
  }
  int64_t exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
    while (i < s.size() && is_digit(s[i])) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[i] - '0');
      ++i;
    }
    if (eneg) exponent = -exponent;
  }
  int64_t magnitude = int_digits > 0 ? int_digits + exponent : exponent - leading_frac_zeros;
  double r = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  out = negative ? -r : r;
  return true;
}

// A real token (one holding a '.'): tolerant, never fails.
double parse_real_token(ByteView token) {
  // The common form ("-12.5", ".5", "3."): nothing to collapse or cut, so
  // no copy of it either.
  {
    size_t i = !token.empty() && token[0] == '-' ? 1 : 0;
    size_t digits = 0, points = 0;
    for (; i < token.size(); ++i) {
      if (is_digit(static_cast<unsigned char>(token[i]))) {
        ++digits;
      } else if (token[i] == '.') {
        ++points;
      } else {
        break;
      }
    }
    double value = 0.0;
    if (i == token.size() && points == 1 && digits > 0) return parse_double(token, value) ? value : 0.0;
  }
  size_t lead = 0;
  while (lead < token.size() && token[lead] == '+') ++lead;
  token.remove_prefix(lead);
  // Collapse "--" to "-", left to right without overlap.
  Bytes text;
  text.reserve(token.size());
  for (size_t i = 0; i < token.size(); ++i) {
    text.push_back(token[i]);
    if (token[i] == '-' && i + 1 < token.size() && token[i + 1] == '-') ++i;
  }
  // Longest prefix: sign, digits, optional point and digits, optional
  // exponent (only after a digit and only with a digit of its own).
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  size_t mantissa_start = i;
  size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  size_t prefix_end = i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    size_t exp_digits = j;
    while (j < text.size() && is_digit(text[j])) ++j;
    if (j > exp_digits) prefix_end = j;
  }
  // from_chars takes no '+' in the exponent.
  Bytes number;
  number.reserve(prefix_end - mantissa_start + 1);
  if (negative) number.push_back('-');
  for (size_t k = mantissa_start; k < prefix_end; ++k) {
    if (text[k] == '+') continue;
    number.push_back(text[k]);
  }
  double value = 0.0;
  if (!parse_double(number, value)) return 0.0;
  return value;
}

// An unsigned decimal with an optional leading '+', digits only, no overflow.
std::optional<uint64_t> parse_u64(ByteView s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || !all_digits(s)) return std::nullopt;
  uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// An all-digit run as an unsigned integer of type T, none on overflow.
template <class T>
std::optional<T> parse_digits(ByteView s) {
  T v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

bool is_number_start(unsigned char c) { return is_digit(c) || c == '+' || c == '-' || c == '.'; }

constexpr size_t kNoCarry = static_cast<size_t>(-1);

// The token after a number that its reference lookahead read and found not
// to be a generation: in a run of numbers (the widths of a font, say) the
// next number is taken from here rather than read twice.
struct NumberCarry {
  size_t start = kNoCarry;
  size_t end = 0;
};

Result<Object> read_number(Parser& p, NumberCarry& carry);

}  // namespace

// ---- Lexical primitives ------------------------------------------------------

void Parser::skip_whitespace() {
  const char* d = data.data();
  size_t i = pos;
  while (i < end) {
    unsigned char c = static_cast<unsigned char>(d[i]);
    if (is_whitespace(c)) {
      ++i;
    } else if (c == '%') {
      while (i < end && d[i] != '\r' && d[i] != '\n') ++i;
    } else {
      break;
    }
  }
  pos = i;
}

bool Parser::eat_keyword(ByteView keyword) {
  skip_whitespace();
  if (pos >= end || end - pos < keyword.size()) return false;
  if (data.substr(pos, keyword.size()) != keyword) return false;
  size_t after = pos + keyword.size();
  if (after < end && is_regular(static_cast<unsigned char>(data[after]))) return false;
  pos = after;
  return true;
}

ByteView Parser::read_regular() {
  if (pos >= end) return ByteView();
  const char* d = data.data();
  size_t start = pos, i = pos;
  while (i < end && is_regular(static_cast<unsigned char>(d[i]))) ++i;
  pos = i;
  return ByteView(d + start, i - start);
}

// ---- Objects -------------------------------------------------------------------

Result<Object> Parser::parse_object(size_t depth) {
  if (depth > kMaxNestingDepth) return fail(syntax("nesting too deep", pos));
  if (count < std::numeric_limits<size_t>::max()) ++count;
  if (count > kMaxObjectCount) return fail(syntax("object too large", pos));
  skip_whitespace();
  if (pos >= end) return fail(syntax("unexpected end of data", pos));

  unsigned char c = peek();
  switch (c) {
    case '(': {
      ++pos;
      auto s = parse_literal_string();
      if (!s) return fail(std::move(s.error()));
      return Object::string(std::move(*s), false);
    }
    case '/':
      ++pos;
      return Object(Name{parse_name()});
    case '<': {
      if (pos + 1 < end && data[pos + 1] == '<') {
        pos += 2;
        auto d = parse_dictionary(depth);
        if (!d) return fail(std::move(d.error()));
        return Object(std::move(*d));
      }
      ++pos;
      auto s = parse_hex_string();
      if (!s) return fail(std::move(s.error()));
      return Object::string(std::move(*s), true);
    }
    case '[': {
      ++pos;
      auto a = parse_array(depth);
      if (!a) return fail(std::move(a.error()));
      return Object(std::move(*a));
    }
    case '+':
    case '-':
    case '.':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      return parse_number();
    default:
      break;
  }

  size_t start = pos;
  ByteView run = read_regular();
  if (run.empty()) {
    ++pos;
    return fail(syntax(fmt::format("unexpected byte 0x{:02x}", c), start));
  }
  if (run == "true") return Object::boolean(true);
  if (run == "false") return Object::boolean(false);
  if (run == "null") return Object::null();
  return fail(syntax(fmt::format("unexpected keyword {}", lossy_utf8(run)), start));
}

Result<Object> Parser::parse_number() {
  NumberCarry none;
  return read_number(*this, none);
}

namespace {

Result<Object> read_number(Parser& p, NumberCarry& carry) {
  const ByteView data = p.data;
  const size_t end = p.end;
  const size_t start = p.pos;
  ByteView token;
  if (carry.start == start) {
    // The reference lookahead of the number before read this one already.
    token = ByteView(data.data() + start, carry.end - start);
    p.pos = carry.end;
  } else {
    token = p.read_regular();
  }
  carry.start = kNoCarry;
  int64_t value = 0;
  // Plain digits, most numbers of a file, need none of the tolerance below.
  bool plain = !token.empty() && all_digits(token);
  if (plain) plain = std::from_chars(token.data(), token.data() + token.size(), value).ec == std::errc();
  if (!plain) {
    if (!is_ascii(token) && !is_valid_utf8(token)) return fail(syntax("bad number", p.pos));

    if (token.find('.') != ByteView::npos) return Object::real(parse_real_token(token));

    ByteView text = token;
    while (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.size() >= 2 && text[0] == '-' && text[1] == '-') text.remove_prefix(1);

    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) {
      double real = 0;
      if (parse_double(text, real)) return Object::real(real);
      return fail(syntax(fmt::format("bad number {}", token), start));
    }
  }
  if (value < 0) return Object::integer(value);

  // Maybe the number of a reference "num gen R".
  size_t after = p.pos;
  p.skip_whitespace();
  if (p.pos < end && is_digit(p.peek())) {
    const size_t gen_start = p.pos;
    ByteView gen_run = p.read_regular();
    // The keyword R, as eat_keyword would take it.
    const auto at_r = [&] {
      p.skip_whitespace();
      return p.pos < end && data[p.pos] == 'R' &&
             (p.pos + 1 >= end || !is_regular(static_cast<unsigned char>(data[p.pos + 1])));
    };
    if (all_digits(gen_run) && at_r() && value <= int64_t{0xFFFFFFFF}) {
      ++p.pos;
      auto gen32 = parse_digits<uint32_t>(gen_run);
      uint16_t gen = gen32 ? static_cast<uint16_t>(std::min<uint32_t>(*gen32, 65535)) : 0;
      return Object::reference(static_cast<uint32_t>(value), gen);
    }
    carry.start = gen_start;
    carry.end = gen_start + gen_run.size();
  }
  p.pos = after;
  return Object::integer(value);
}

}  // namespace

Result<Bytes> Parser::parse_literal_string() {
  Bytes out;
  size_t depth = 1;
  while (pos < end) {
    // Copy the run of plain bytes in one go.
    size_t run = pos;
    while (run < end) {
      char c = data[run];
      if (c == '(' || c == ')' || c == '\\' || c == '\r') break;
      ++run;
    }
    out.append(data.data() + pos, run - pos);
    pos = run;
    if (pos >= end) break;

    char c = data[pos++];
    switch (c) {
      case '(':
        ++depth;
        out.push_back('(');
        break;
      case ')':
        if (--depth == 0) return out;
        out.push_back(')');
        break;
      case '\r':
        out.push_back('\n');
        if (pos < end && data[pos] == '\n') ++pos;
        break;
      default: {  // backslash
        if (pos >= end) return fail(syntax("unterminated string", end));
        char e = data[pos++];
        switch (e) {
          case '\r':
            if (pos < end && data[pos] == '\n') ++pos;
            break;
          case '\n':
            break;
          case 'b':
            out.push_back('\x08');
            break;
          case 'f':
            out.push_back('\x0C');
            break;
          case 'n':
            out.push_back('\n');
            break;
          case 'r':
            out.push_back('\r');
            break;
          case 't':
            out.push_back('\t');
            break;
          default:
            if (e >= '0' && e <= '7') {
              unsigned value = static_cast<unsigned>(e - '0');
              for (int k = 0; k < 2 && pos < end && data[pos] >= '0' && data[pos] <= '7'; ++k) {
                value = value * 8 + static_cast<unsigned>(data[pos++] - '0');
              }
              out.push_back(static_cast<char>(value & 0xFF));
            } else {
              out.push_back(e);  // also ( ) and backslash
            }
        }
      }
    }
  }
  return fail(syntax("unterminated string", end));
}

Result<Bytes> Parser::parse_hex_string() {
  const auto* d = reinterpret_cast<const unsigned char*>(data.data());
  Bytes out;
  int high = -1;
  size_t i = pos;
  while (i < end) {
    // Whole pairs of digits go at once (the bulk of a long string).
    while (high < 0 && end - i >= 2) {
      const uint8_t a = kHexClass[d[i]], b = kHexClass[d[i + 1]];
      if ((a | b) >= 16) break;
      out.push_back(static_cast<char>((a << 4) | b));
      i += 2;
    }
    if (i >= end) break;
    const uint8_t v = kHexClass[d[i++]];
    if (v < 16) {
      if (high < 0) {
        high = v;
      } else {
        out.push_back(static_cast<char>((high << 4) | v));
        high = -1;
      }
    } else if (v != kHexSpace) {
      pos = i;
      if (v != kHexClose) return fail(syntax("invalid hex digit", pos));
      if (high >= 0) out.push_back(static_cast<char>(high << 4));
      return out;
    }
  }
  pos = end;
  return fail(syntax("unterminated hex string", end));
}

Bytes Parser::parse_name() {
  ByteView run = read_regular();
  if (run.find('#') == ByteView::npos) return Bytes(run);
  Bytes out;
  out.reserve(run.size());
  for (size_t i = 0; i < run.size(); ++i) {
    int high = -1, low = -1;
    if (run[i] == '#' && i + 2 < run.size()) {
      high = hex_value(static_cast<unsigned char>(run[i + 1]));
      low = hex_value(static_cast<unsigned char>(run[i + 2]));
    }
    if (high >= 0 && low >= 0) {
      out.push_back(static_cast<char>((high << 4) | low));
      i += 2;
    } else {
      out.push_back(run[i]);
    }
  }
  return out;
}

bool Parser::drop_too_deep() {
  // A run of regular bytes goes at once, as byte by byte it would. An object
  // keyword means the container has run past its own object: stop there
  // rather than drop the rest of the file, which every later parse of a
  // nearby object would read again.
  if (!is_regular(peek())) {
    ++pos;
    return true;
  }
  const size_t start = pos;
  const ByteView run = read_regular();
  if (run == "obj" || run == "endobj") {
    pos = start;
    return false;
  }
  return true;
}

namespace {

// Drops what a container left on a scratch stack, however it ends.
template <class T>
struct ScratchMark {
  std::vector<T>& stack;
  size_t base;
  explicit ScratchMark(std::vector<T>& s) : stack(s), base(s.size()) {}
  ~ScratchMark() { stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(base), stack.end()); }
  ScratchMark(const ScratchMark&) = delete;
  ScratchMark& operator=(const ScratchMark&) = delete;
  template <class Out>
  Out take() {
    auto first = std::make_move_iterator(stack.begin() + static_cast<std::ptrdiff_t>(base));
    auto last = std::make_move_iterator(stack.end());
    return Out(first, last);
  }
};

}  // namespace

Result<Array> Parser::parse_array(size_t depth) {
  ScratchMark<Object> mark(items_);
  NumberCarry carry;
  while (true) {
    skip_whitespace();
    if (pos >= end) return fail(syntax("unterminated array", end));
    if (peek() == ']') {
      ++pos;
      return mark.take<Array>();
    }
    if (depth + 1 > kMaxNestingDepth) {
      // Too deep for any element: each byte is refused and dropped.
      if (!drop_too_deep()) return fail(syntax("unterminated array", pos));
      continue;
    }
    size_t before = pos;
    Result<Object> item;
    if (is_number_start(peek())) {
      // As parse_object takes a number, with the token its lookahead read.
      if (count < std::numeric_limits<size_t>::max()) ++count;
      if (count > kMaxObjectCount) return fail(syntax("object too large", pos));
      item = read_number(*this, carry);
    } else {
      carry.start = kNoCarry;
      item = parse_object(depth + 1);
    }
    if (item) {
      items_.push_back(std::move(*item));
    } else if (count > kMaxObjectCount || pos != before) {
      return fail(std::move(item.error()));
    } else {
      // Refused without consuming anything (too deep): drop the byte.
      ++pos;
    }
  }
}

Result<Dictionary> Parser::parse_dictionary(size_t depth) {
  // Up to the size at which a dictionary gets its hash index, entries are
  // gathered on the scratch stack (searched linearly, as the dictionary
  // would); a larger dictionary is built by insertion from then on.
  constexpr size_t kSmall = Dictionary::kIndexThreshold + 1;
  ScratchMark<Dictionary::Entry> mark(entries_);
  std::optional<Dictionary> large;
  auto add = [&](Bytes key, Object value) {
    if (large) {
      large->insert(std::move(key), std::move(value));
      return;
    }
    for (size_t i = mark.base; i < entries_.size(); ++i) {
      if (entries_[i].first == key) {
        entries_[i].second = std::move(value);
        return;
      }
    }
    if (entries_.size() - mark.base < kSmall) {
      entries_.emplace_back(std::move(key), std::move(value));
      return;
    }
    large.emplace();
    for (size_t i = mark.base; i < entries_.size(); ++i) {
      large->insert(std::move(entries_[i].first), std::move(entries_[i].second));
    }
    large->insert(std::move(key), std::move(value));
  };

  while (true) {
    skip_whitespace();
    if (pos >= end) return fail(syntax("unterminated dictionary", end));
    unsigned char c = peek();
    if (c == '/') {
      ++pos;
      Bytes key = parse_name();
      skip_whitespace();
      if (end - pos >= 2 && data[pos] == '>' && data[pos + 1] == '>') {
        add(std::move(key), Object::null());
        continue;
      }
      auto value = parse_object(depth + 1);
      if (!value) return fail(std::move(value.error()));
      add(std::move(key), std::move(*value));
    } else if (c == '>' && pos + 1 < end && data[pos + 1] == '>') {
      pos += 2;
      if (large) return std::move(*large);
      return Dictionary(mark.take<std::vector<Dictionary::Entry>>());
    } else {
      // A stray token where a key belongs: read it and drop it.
      if (depth + 1 > kMaxNestingDepth) {
        // Refused unread when too deep.
        if (!drop_too_deep()) return fail(syntax("unterminated dictionary", pos));
        continue;
      }
      size_t before = pos;
      (void)parse_object(depth + 1);
      if (count > kMaxObjectCount) return fail(syntax("object too large", pos));
      if (pos == before) ++pos;
    }
  }
}

// ---- Indirect objects ----------------------------------------------------------

Result<IndirectObject> parse_indirect_object(ByteView data, uint64_t offset, const SharedBytes& buffer,
                                             LengthResolver resolve_length, const EndstreamIndex* endstreams) {
  Parser p(data, offset > data.size() ? data.size() : static_cast<size_t>(offset));
  p.skip_whitespace();
  ByteView num_run = p.read_regular();
  p.skip_whitespace();
  ByteView gen_run = p.read_regular();
  auto num = parse_u64(num_run);
  auto gen = parse_u64(gen_run);
  if (!num || !gen) return fail(syntax("expected object header", offset));
  if (!p.eat_keyword("obj")) return fail(syntax("expected 'obj'", p.pos));

  IndirectObject result;
  result.num = static_cast<uint32_t>(std::min<uint64_t>(*num, 0xFFFFFFFF));
  result.gen = static_cast<uint16_t>(std::min<uint64_t>(*gen, 0xFFFF));

  p.skip_whitespace();
  const size_t body_start = p.pos;
  p.count = 0;
  auto parsed = p.parse_object(0);
  if (!parsed) {
    if (p.eat_keyword("endobj")) return result;
    // An empty object ("1 0 obj endobj") reads as null too: there the
    // refused keyword is the endobj itself.
    Parser at_body(data, body_start);
    if (parsed.error().offset() == body_start && at_body.eat_keyword("endobj")) return result;
    return fail(std::move(parsed.error()));
  }

  p.skip_whitespace();
  if (!parsed->is_dict() || !p.eat_keyword("stream")) {
    result.object = std::move(*parsed);
    return result;
  }

  // Data starts after the end of line that follows "stream"; without one,
  // right after the keyword.
  size_t start = p.pos;
  size_t i = start;
  while (i < p.end && (data[i] == ' ' || data[i] == '\t')) ++i;
  if (i < p.end && data[i] == '\r') {
    start = (i + 1 < p.end && data[i + 1] == '\n') ? i + 2 : i + 1;
  } else if (i < p.end && data[i] == '\n') {
    start = i + 1;
  }

  Dictionary dict = std::move(*parsed->as_dict());
  std::optional<size_t> data_end;
  std::optional<int64_t> candidate;
  if (const Object* length = dict.get("Length")) {
    if (auto v = length->as_integer()) {
      candidate = *v;
    } else if (auto ref = length->as_reference()) {
      candidate = resolve_length(ref->num, ref->gen);
    }
  }
  if (candidate && *candidate >= 0 && static_cast<uint64_t>(*candidate) <= data.size() - start) {
    Parser q(data, start + static_cast<size_t>(*candidate));
    // A stream that lost its endstream keeps the data its length gives when
    // the object's endobj follows: the next endstream in the file belongs to
    // another object.
    if (q.eat_keyword(kEndstream) || q.eat_keyword(kEndobj)) data_end = start + static_cast<size_t>(*candidate);
  }
  if (!data_end) {
    std::optional<uint64_t> found;
    if (endstreams) {
      found = endstreams->first_at_or_after(start);
    } else if (size_t at = data.find(kEndstream, start); at != ByteView::npos) {
      found = at;
    }
    if (!found) {
      // No endstream anywhere after the data: the object's own endobj ends
      // it, as a stream cut short of its keyword reads.
      if (endstreams) {
        found = endstreams->first_endobj_at_or_after(start);
      } else if (size_t at = data.find(kEndobj, start); at != ByteView::npos) {
        found = at;
      }
    }
    if (!found) return fail(syntax("stream without endstream", start));
    size_t e = static_cast<size_t>(*found);
    if (e > start && data[e - 1] == '\n') --e;
    if (e > start && data[e - 1] == '\r') --e;
    data_end = e;
  }

  size_t limit = buffer ? buffer->size() : data.size();
  if (*data_end > limit) return fail(syntax("stream data past the end of the file", start));
  StreamData bytes = buffer ? StreamData::view(buffer, start, *data_end)
                            : StreamData::copy_from(data.substr(start, *data_end - start));
  dict.insert("Length", Object::integer(static_cast<int64_t>(*data_end - start)));
  result.object = Object(Stream(std::move(dict), std::move(bytes)));
  return result;
}

// ---- Repair scans ----------------------------------------------------------------

const std::vector<uint64_t>& EndstreamIndex::positions() const {
  std::call_once(once_, [this] {
    if (data_.size() <= 8) return;
    size_t at = 0;
    while ((at = data_.find(kEndstream, at)) != ByteView::npos) {
      positions_.push_back(at);
      ++at;
    }
  });
  return positions_;
}

std::optional<uint64_t> EndstreamIndex::first_at_or_after(uint64_t pos) const {
  const auto& all = positions();
  auto it = std::lower_bound(all.begin(), all.end(), pos);
  if (it == all.end()) return std::nullopt;
  return *it;
}

std::optional<uint64_t> EndstreamIndex::first_endobj_at_or_after(uint64_t pos) const {
  std::call_once(endobj_once_, [this] {
    for (size_t at = 0; (at = data_.find(kEndobj, at)) != ByteView::npos; ++at) endobj_positions_.push_back(at);
  });
  auto it = std::lower_bound(endobj_positions_.begin(), endobj_positions_.end(), pos);
  if (it == endobj_positions_.end()) return std::nullopt;
  return *it;
}

namespace {

// White-space and comment skipping for the header scan, remembering earlier
// work. A skip reaches every line end it crosses outside any comment, so a
// later skip that meets one of those line ends stops where that one stopped.
// Long skips are remembered as stretches [from, to) keyed by their end, and
// the end of a comment line is found once however many skips cross it. This
// keeps the scan linear on files made of comment lines holding digits.
class HeaderSkipper {
 public:
  explicit HeaderSkipper(ByteView data) : data_(data) {}

  size_t skip(size_t from) {
    size_t i = from;
    const size_t n = data_.size();
    while (i < n) {
      unsigned char c = static_cast<unsigned char>(data_[i]);
      if (c == '\r' || c == '\n') {
        if (auto known = remembered(i)) {
          i = *known;
          break;
        }
        ++i;
      } else if (is_whitespace(c)) {
        ++i;
      } else if (c == '%') {
        i = line_end(i);
      } else {
        break;
      }
    }
    if (i - from >= kRememberFrom) {
      auto [it, inserted] = stretches_.try_emplace(i, from);
      if (!inserted) it->second = std::min(it->second, from);
    }
    return i;
  }

 private:
  static constexpr size_t kRememberFrom = 32;

  std::optional<size_t> remembered(size_t i) const {
    auto it = stretches_.upper_bound(i);
    if (it != stretches_.end() && it->second <= i) return it->first;
    return std::nullopt;
  }

  // The next CR or LF at or after i, or the end. [eol_from_, eol_) holds no
  // line end and eol_ is one (or the end).
  size_t line_end(size_t i) {
    const size_t n = data_.size();
    if (i >= eol_from_ && i <= eol_) return eol_;
    size_t j = i;
    const char* d = data_.data();
    while (j < n && d[j] != '\r' && d[j] != '\n') {
      if (j == eol_from_ && eol_ != kNone) {
        eol_from_ = i;
        return eol_;
      }
      ++j;
    }
    eol_from_ = i;
    eol_ = j;
    return j;
  }

  static constexpr size_t kNone = static_cast<size_t>(-1);
  ByteView data_;
  std::map<size_t, size_t> stretches_;  // end -> start of remembered skips
  size_t eol_from_ = kNone, eol_ = kNone;
};

}  // namespace

std::vector<ObjectHeader> scan_object_headers(ByteView data) {
  std::vector<ObjectHeader> headers;
  HeaderSkipper skipper(data);
  const char* d = data.data();
  const size_t n = data.size();
  auto regular_run_end = [d, n](size_t i) {
    while (i < n && is_regular(static_cast<unsigned char>(d[i]))) ++i;
    return i;
  };
  size_t p = 0;
  while (p < n) {
    // A header starts with a digit at the start or after white space or '>',
    // or after a byte of binary data: a damaged file may have lost the line
    // end between its binary comment and its first object.
    while (p < n && (d[p] < '0' || d[p] > '9')) ++p;
    if (p >= n) break;
    if (p > 0 && !is_whitespace(static_cast<unsigned char>(d[p - 1])) && d[p - 1] != '>' &&
        static_cast<unsigned char>(d[p - 1]) < 0x80) {
      ++p;
      continue;
    }
    size_t num_end = regular_run_end(p);
    ByteView num_run(d + p, num_end - p);
    if (!all_digits(num_run)) {
      ++p;
      continue;
    }
    size_t gen_start = skipper.skip(num_end);
    size_t gen_end = regular_run_end(gen_start);
    ByteView gen_run(d + gen_start, gen_end - gen_start);
    if (gen_run.empty() || !all_digits(gen_run)) {
      ++p;
      continue;
    }
    size_t kw = skipper.skip(gen_end);
    if (n - kw < 3 || ByteView(d + kw, 3) != "obj" ||
        (kw + 3 < n && is_regular(static_cast<unsigned char>(d[kw + 3])))) {
      ++p;
      continue;
    }
    size_t body = kw + 3;
    if (auto num = parse_digits<uint32_t>(num_run)) {
      auto gen = parse_digits<uint16_t>(gen_run);
      headers.push_back(ObjectHeader{p, *num, gen ? *gen : uint16_t{0}, body});
    }
    p = body;
  }
  return headers;
}

}  // namespace quillet::cos
