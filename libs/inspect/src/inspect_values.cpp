// Small readers shared by the inspection: PDF text and dates, colours,
// destination views, transition names, the value helpers of the readers,
// reply links and the XML path reader of the XFA check.

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "cos/text.hpp"
#include "inspect/objects.hpp"
#include "inspect_text.hpp"
#include "textutil/quote.hpp"

namespace quillet::inspect {

std::string LoadError::message() const {
  switch (kind_) {
    case Kind::NotReadable:
      return fmt::format("the file is not a readable PDF: {}", text_);
    case Kind::PasswordRequired:
      return "the document is protected by a password";
    case Kind::WrongPassword:
      return "the password is incorrect";
    case Kind::UnsupportedEncryption:
      return text_;
  }
  return text_;
}

std::string decode_text_bytes(std::string_view bytes) { return cos::decode_text_string(bytes); }

std::string parse_pdf_date(std::string_view text) {
  std::string_view rest = text;
  while (rest.starts_with("D:")) rest.remove_prefix(2);
  if (rest.size() < 12 || !std::all_of(rest.begin(), rest.begin() + 12, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::string(text);
  }
  return fmt::format("{}-{}-{} {}:{}", rest.substr(0, 4), rest.substr(4, 2), rest.substr(6, 2), rest.substr(8, 2),
                     rest.substr(10, 2));
}

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string quoted(std::string_view text) { return textutil::quoted(text); }

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

namespace {

// The code point starting at `i` and its length; U+FFFD for a broken sequence.
char32_t decode_at(std::string_view s, size_t i, size_t& len) {
  const auto b = static_cast<unsigned char>(s[i]);
  size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) {
    len = 1;
    return 0xFFFD;
  }
  char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  len = n;
  return cp;
}

}  // namespace

// Only the ends are looked at: the texts trimmed here can be long.
std::string trim_chars(std::string_view text, bool (*strip)(char32_t)) {
  std::string repaired;
  if (!cos::is_valid_utf8(text)) {
    repaired = cos::lossy_utf8(text);
    text = repaired;
  }
  size_t b = 0;
  while (b < text.size()) {
    size_t len = 1;
    if (!strip(decode_at(text, b, len))) break;
    b += len;
  }
  size_t e = text.size();
  while (e > b) {
    size_t start = e - 1;
    while (start > b && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    size_t len = 1;
    if (!strip(decode_at(text, start, len))) break;
    e = start;
  }
  return std::string(text.substr(b, e - b));
}

std::string trim_space(std::string_view text) { return trim_chars(text, is_unicode_space); }

std::string trim_nul(std::string_view text) {
  return trim_chars(text, [](char32_t c) { return c == 0; });
}

std::expected<std::array<uint8_t, 3>, std::string> parse_hex_colour(std::string_view label, std::string_view text) {
  bool ok = text.size() == 7 && text[0] == '#';
  for (size_t i = 1; ok && i < 7; ++i) ok = hex_digit(text[i]) >= 0;
  if (!ok) {
    return std::unexpected(
        fmt::format("invalid {} colour {}; expected #rrggbb (six hex digits, e.g. #00ff00)", label, quoted(text)));
  }
  std::array<uint8_t, 3> rgb{};
  for (size_t i = 0; i < 3; ++i) {
    rgb[i] = static_cast<uint8_t>(hex_digit(text[1 + 2 * i]) * 16 + hex_digit(text[2 + 2 * i]));
  }
  return rgb;
}

DestView parse_destination_view(std::optional<std::string_view> name, std::span<const std::optional<float>> numbers) {
  auto number = [&](size_t i) -> std::optional<float> {
    if (i >= numbers.size() || !numbers[i] || !std::isfinite(*numbers[i])) return std::nullopt;
    return numbers[i];
  };
  DestView view;
  if (!name) return view;
  const std::string_view n = *name;
  if (n == "XYZ") {
    view.kind = DestView::Kind::Xyz;
    view.left = number(0);
    view.top = number(1);
    if (auto z = number(2); z && *z > 0) view.zoom = z;
  } else if (n == "Fit" || n == "FitB") {
    view.kind = DestView::Kind::Fit;
  } else if (n == "FitH" || n == "FitBH") {
    view.kind = DestView::Kind::FitH;
    view.top = number(0);
  } else if (n == "FitV" || n == "FitBV") {
    view.kind = DestView::Kind::FitV;
    view.left = number(0);
  } else if (n == "FitR") {
    auto a = number(0), b = number(1), c = number(2), d = number(3);
    if (a && b && c && d) {
      view.kind = DestView::Kind::FitR;
      view.rect = {std::min(*a, *c), std::min(*b, *d), std::max(*a, *c), std::max(*b, *d)};
    }
  }
  return view;
}

TransitionStyle transition_style(std::string_view name) {
  static constexpr std::pair<std::string_view, TransitionStyle> kStyles[] = {
      {"Split", TransitionStyle::Split},       {"Blinds", TransitionStyle::Blinds},
      {"Box", TransitionStyle::Box},           {"Wipe", TransitionStyle::Wipe},
      {"Dissolve", TransitionStyle::Dissolve}, {"Glitter", TransitionStyle::Glitter},
      {"Fly", TransitionStyle::Fly},           {"Push", TransitionStyle::Push},
      {"Cover", TransitionStyle::Cover},       {"Uncover", TransitionStyle::Uncover},
      {"Fade", TransitionStyle::Fade},
  };
  for (const auto& [n, style] : kStyles) {
    if (n == name) return style;
  }
  return TransitionStyle::R;
}

namespace {
constexpr size_t kMaxReplyChain = 64;
}

void check_reply_links(std::vector<CommentInfo>& comments) {
  std::map<AnnotKey, size_t> position;
  for (size_t i = 0; i < comments.size(); ++i) {
    if (comments[i].subtype != "Popup") position[{comments[i].page, comments[i].index}] = i;
  }
  struct Parent {
    bool valid = false;
    size_t target = 0;
  };
  std::vector<Parent> parents(comments.size());
  for (size_t j = 0; j < comments.size(); ++j) {
    if (!comments[j].reply_to) continue;
    auto it = position.find(*comments[j].reply_to);
    if (it != position.end() && it->second != j) parents[j] = {true, it->second};
  }
  for (size_t j = 0; j < comments.size(); ++j) {
    if (!parents[j].valid) {
      comments[j].reply_to.reset();
      continue;
    }
    // The link stays when the chain above reaches a comment without a
    // parent within 64 links; a loop never does.
    size_t c = parents[j].target;
    bool ends = false;
    for (size_t step = 1; step <= kMaxReplyChain; ++step) {
      if (!parents[c].valid) {
        ends = true;
        break;
      }
      c = parents[c].target;
    }
    if (!ends) comments[j].reply_to.reset();
  }
}

std::map<AnnotKey, AnnotKey> reply_thread_roots(const std::vector<CommentInfo>& comments) {
  std::map<AnnotKey, AnnotKey> replies;
  for (const CommentInfo& c : comments) {
    if (c.reply_to) replies[{c.page, c.index}] = *c.reply_to;
  }
  std::map<AnnotKey, AnnotKey> roots;
  for (const auto& [key, parent] : replies) {
    AnnotKey root = parent;
    for (size_t step = 0; step < kMaxReplyChain; ++step) {
      auto it = replies.find(root);
      if (it == replies.end()) break;
      root = it->second;
    }
    roots[key] = root;
  }
  return roots;
}

std::string SourceError::message() const {
  switch (kind_) {
    case Kind::ObjectNotFound:
      return fmt::format("object ID {} {} not found", id_.num, id_.gen);
    case Kind::WrongKind:
      return fmt::format("object has wrong type; expected type {} but found type {}", expected_, found_);
    case Kind::MissingKey:
      return fmt::format("missing required dictionary key \"{}\"", cos::lossy_utf8(key_));
    case Kind::ReferenceCycle:
      return fmt::format("reference cycle with object ID {} {}", id_.num, id_.gen);
    case Kind::ReferenceLimit:
      return "dereferencing object reached limit, may indicate a reference cycle";
    case Kind::NestingLimit:
      return "object graph traversal reached the nesting-depth limit, may indicate a reference cycle";
  }
  return {};
}

std::string_view value_kind_name(const SourceValue& value) {
  using K = cos::Object::Kind;
  switch (value.kind()) {
    case K::Null:
      return "Null";
    case K::Boolean:
      return "Boolean";
    case K::Integer:
      return "Integer";
    case K::Real:
      return "Real";
    case K::Name:
      return "Name";
    case K::String:
      return "String";
    case K::Array:
      return "Array";
    case K::Dictionary:
      return "Dictionary";
    case K::Stream:
      return "Stream";
    case K::Reference:
      return "Reference";
  }
  return "Null";
}

SourceResult<std::string_view> expect_name(const SourceValue& value) {
  if (auto n = value.as_name()) return *n;
  return std::unexpected(SourceError::wrong_kind("Name", value_kind_name(value)));
}

SourceResult<const cos::Array*> expect_array(const SourceValue& value) {
  if (const cos::Array* a = value.as_array()) return a;
  return std::unexpected(SourceError::wrong_kind("Array", value_kind_name(value)));
}

std::optional<std::string> text_of_value(const SourceValue& value) {
  std::string text;
  if (auto n = value.as_name()) {
    text = cos::lossy_utf8(*n);
  } else if (const cos::String* s = value.as_string()) {
    text = decode_text_bytes(s->bytes);
  } else {
    return std::nullopt;
  }
  return trim_space(trim_nul(text));
}

float number_or_zero(const SourceValue& value) {
  if (auto i = value.as_integer()) return static_cast<float>(*i);
  if (auto r = value.as_real()) return static_cast<float>(*r);
  return 0;
}

namespace {

// min and max that ignore a NaN operand.
float nan_min(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::min(a, b);
}
float nan_max(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

}  // namespace

AnnotRect rect_of(const SourceValue& value) {
  const cos::Array* a = value.as_array();
  if (!a || a->size() != 4) return {0, 0, 0, 0};
  const float x0 = number_or_zero((*a)[0]), y0 = number_or_zero((*a)[1]);
  const float x1 = number_or_zero((*a)[2]), y1 = number_or_zero((*a)[3]);
  return {nan_min(x0, x1), nan_min(y0, y1), nan_max(x0, x1), nan_max(y0, y1)};
}

std::optional<std::string> budgeted_lossy_text(std::string_view bytes, uint64_t& budget) {
  const uint64_t l = bytes.size();
  if (l > budget) return std::nullopt;
  std::string text = cos::lossy_utf8(bytes);
  const uint64_t t = text.size();
  if (t > budget) {
    budget -= l;
    return std::nullopt;
  }
  budget -= std::max(l, t);
  return text;
}

namespace {

bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The name of a tag's name text: its first word, after its last colon.
std::string_view tag_name(std::string_view text) {
  size_t b = 0;
  while (b < text.size() && ascii_space(text[b])) ++b;
  size_t e = b;
  while (e < text.size() && !ascii_space(text[e])) ++e;
  std::string_view word = text.substr(b, e - b);
  if (size_t colon = word.rfind(':'); colon != std::string_view::npos) word.remove_prefix(colon + 1);
  return word;
}

// The content of the first top-level element named `wanted`.
std::optional<std::string_view> element_content(std::string_view text, std::string_view wanted) {
  std::vector<std::string_view> stack;
  std::optional<size_t> match;
  size_t pos = 0;
  while (true) {
    const size_t lt = text.find('<', pos);
    if (lt == std::string_view::npos) return std::nullopt;
    const std::string_view rest = text.substr(lt);
    auto skip_to = [&](std::string_view end, size_t from) -> bool {
      const size_t at = text.find(end, from);
      if (at == std::string_view::npos) return false;
      pos = at + end.size();
      return true;
    };
    if (rest.size() > 3 && rest.starts_with("<!--")) {
      if (!skip_to("-->", lt + 4)) return std::nullopt;
      continue;
    }
    if (rest.size() > 3 && rest.starts_with("<![CDATA[")) {
      if (!skip_to("]]>", lt + 9)) return std::nullopt;
      continue;
    }
    if (rest.starts_with("<?") || rest.starts_with("<!")) {
      if (!skip_to(">", lt + 2)) return std::nullopt;
      continue;
    }
    const size_t gt = text.find('>', lt + 1);
    if (gt == std::string_view::npos) return std::nullopt;
    std::string_view tag = text.substr(lt + 1, gt - lt - 1);
    pos = gt + 1;
    if (tag.starts_with("/")) {
      if (stack.empty() || stack.back() != tag_name(tag.substr(1))) return std::nullopt;
      stack.pop_back();
      if (stack.empty() && match) return text.substr(*match, lt - *match);
    } else if (tag.ends_with("/")) {
      if (stack.empty() && tag_name(tag.substr(0, tag.size() - 1)) == wanted) return std::nullopt;
    } else {
      const std::string_view name = tag_name(tag);
      if (stack.empty() && name == wanted) match = gt + 1;
      stack.push_back(name);
    }
  }
}

}  // namespace

std::optional<std::string> xml_path_text(std::string_view xml, std::span<const std::string_view> path) {
  std::string_view current = xml;
  for (std::string_view name : path) {
    auto content = element_content(current, name);
    if (!content) return std::nullopt;
    current = *content;
  }
  std::string text = trim_space(current);
  if (text.empty() || text.find('<') != std::string::npos) return std::nullopt;
  return text;
}

}  // namespace quillet::inspect
