// The texts appearances draw: DA's size and colour, a line's caption, and
// the first character the standard fonts can't draw.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "annot/appearance.hpp"
#include "appearance_internal.hpp"
#include "cos/text.hpp"
#include "fonts/winansi.hpp"
#include "textutil/utf8.hpp"

namespace quillet::annot {

namespace appearance {

namespace {

bool ascii_ieq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A decimal floating-point number, the whole token: optional sign, digits
// with an optional point and exponent, or inf, infinity, nan.
std::optional<double> parse_decimal(std::string_view token) {
  bool negative = false;
  std::string_view body = token;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body.empty()) return std::nullopt;
  double value;
  if (ascii_ieq(body, "inf") || ascii_ieq(body, "infinity")) {
    value = std::numeric_limits<double>::infinity();
  } else if (ascii_ieq(body, "nan")) {
    value = std::numeric_limits<double>::quiet_NaN();
  } else {
    const char c = body[0];
    if (!(c == '.' || (c >= '0' && c <= '9'))) return std::nullopt;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (ec != std::errc() || end != body.data() + body.size()) {
      // Out of range still parses, as overflow to infinity or underflow to 0.
      if (ec == std::errc::result_out_of_range && end == body.data() + body.size()) {
        const auto e = body.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && body.size() > e + 1 && body[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
      } else {
        return std::nullopt;
      }
    }
  }
  return negative ? -value : value;
}

// Splits UTF-8 text at runs of white space.
std::vector<std::string> split_white(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  bool in_token = false;
  textutil::for_each_code_point(text, [&](char32_t cp, bool) {
    if (detail::is_white_space(cp)) {
      if (in_token) out.push_back(std::move(current));
      current.clear();
      in_token = false;
    } else {
      textutil::append_utf8(current, cp);
      in_token = true;
    }
  });
  if (in_token) out.push_back(std::move(current));
  return out;
}

std::u32string code_points(std::string_view text) { return cos::utf8_to_code_points(text); }

std::string utf8_of(std::u32string_view cps) {
  std::string out;
  for (char32_t c : cps) textutil::append_utf8(out, c);
  return out;
}

bool is_scalar(uint64_t v) { return v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF); }

// The character a reference's name stands for: one of five names, or a
// decimal or hexadecimal Unicode scalar value.
std::optional<char32_t> entity_value(std::u32string_view name) {
  if (name == U"lt") return U'<';
  if (name == U"gt") return U'>';
  if (name == U"quot") return U'"';
  if (name == U"apos") return U'\'';
  if (name == U"amp") return U'&';
  if (name.size() < 2 || name[0] != U'#') return std::nullopt;
  std::u32string_view digits = name.substr(1);
  int base = 10;
  if (digits[0] == U'x' || digits[0] == U'X') {
    base = 16;
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char32_t c : digits) {
    int d;
    if (c >= U'0' && c <= U'9') {
      d = static_cast<int>(c - U'0');
    } else if (base == 16 && c >= U'a' && c <= U'f') {
      d = static_cast<int>(c - U'a' + 10);
    } else if (base == 16 && c >= U'A' && c <= U'F') {
      d = static_cast<int>(c - U'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    if (value > 0x10FFFF) return std::nullopt;
  }
  if (!is_scalar(value)) return std::nullopt;
  return static_cast<char32_t>(value);
}

// The plain text of rich text: paragraph and line tags become a space, other
// tags vanish, then character references are decoded.
std::string rich_text_plain(std::string_view rc) {
  std::u32string text = code_points(rc);
  if (text.size() > kMaxRichTextCharsRead) text.resize(kMaxRichTextCharsRead);

  std::u32string untagged;
  for (size_t i = 0; i < text.size();) {
    if (text[i] != U'<') {
      untagged.push_back(text[i++]);
      continue;
    }
    const size_t close = text.find(U'>', i + 1);
    if (close == std::u32string::npos) break;  // a tag left open is dropped
    // Only the tag's first 16 bytes take part in the name test.
    const std::string tag = utf8_of(std::u32string_view(text).substr(i + 1, close - i - 1));
    const std::string head = tag.substr(0, 16);
    std::string name;
    size_t k = 0;
    while (k < head.size() && head[k] == '/') ++k;
    const std::u32string rest = code_points(std::string_view(head).substr(k));
    for (char32_t c : rest) {
      if (c == U'/' || detail::is_white_space(c)) break;
      textutil::append_utf8(name, c);
    }
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (name == "p" || name == "br" || name == "li" || name == "div") untagged.push_back(U' ');
    i = close + 1;
  }

  std::u32string out;
  for (size_t i = 0; i < untagged.size();) {
    if (untagged[i] == U'&') {
      bool replaced = false;
      for (size_t len = 1; len <= 10 && i + 1 + len < untagged.size() + 0; ++len) {
        if (untagged[i + 1 + len] != U';') continue;
        if (auto c = entity_value(std::u32string_view(untagged).substr(i + 1, len))) {
          out.push_back(*c);
          i += len + 2;
          replaced = true;
        }
        break;
      }
      if (replaced) continue;
    }
    out.push_back(untagged[i++]);
  }
  return utf8_of(out);
}

bool trimmed_empty(std::string_view text) {
  bool empty = true;
  textutil::for_each_code_point(text, [&](char32_t cp, bool) {
    if (!detail::is_white_space(cp)) empty = false;
  });
  return empty;
}

}  // namespace

DaStyle parse_da(const cos::Dictionary& dict) {
  DaStyle style;
  const cos::Object* da = dict.get("DA");
  if (!da || !da->as_string()) return style;
  const std::vector<std::string> tokens = split_white(cos::lossy_utf8(da->as_string()->bytes));
  if (tokens.size() < 2) return style;
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    const std::string& op = tokens[i + 1];
    if (op == "g") {
      if (auto v = parse_decimal(tokens[i])) style.colour = {*v, *v, *v};
    } else if (op == "rg") {
      if (i < 2) continue;
      auto r = parse_decimal(tokens[i - 2]), g = parse_decimal(tokens[i - 1]), b = parse_decimal(tokens[i]);
      if (r && g && b) style.colour = {*r, *g, *b};
    } else if (op == "Tf") {
      if (auto v = parse_decimal(tokens[i]); v && *v > 0) style.size = *v;
    }
  }
  style.size = std::fmin(style.size, kMaxDaSize);
  for (double& c : style.colour) c = std::fmin(std::fmax(c, 0.0), 1.0);
  return style;
}

std::optional<std::string> caption_text(const cos::Dictionary& dict) {
  const cos::Object* cap = dict.get("Cap");
  if (!cap || cap->as_bool() != true) return std::nullopt;
  if (dict.contains("QLMeasureValue")) return std::nullopt;
  std::string source;
  const cos::Object* contents = dict.get("Contents");
  const cos::Object* rc = dict.get("RC");
  std::string decoded;
  if (contents && contents->as_string()) decoded = cos::decode_text_string(contents->as_string()->bytes);
  if (contents && contents->as_string() && !trimmed_empty(decoded)) {
    source = std::move(decoded);
  } else if (rc && rc->as_string()) {
    source = rich_text_plain(cos::decode_text_string(rc->as_string()->bytes));
  } else {
    return std::nullopt;
  }
  std::string joined;
  for (const std::string& word : split_white(source)) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  std::u32string kept;
  for (char32_t c : code_points(joined)) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
    kept.push_back(c);
    if (kept.size() == kMaxCaptionChars) break;
  }
  if (kept.empty()) return std::nullopt;
  return utf8_of(kept);
}

}  // namespace appearance

std::optional<UndrawableText> undrawable_text(const cos::Dictionary& dict) {
  const auto subtype = dict.get_name("Subtype");
  if (!subtype) return std::nullopt;
  const cos::Object* text = nullptr;
  std::string_view place;
  std::optional<std::string> caption;
  if (*subtype == "FreeText") {
    text = dict.get("Contents");
    place = "the comment's text";
  } else if (*subtype == "Line") {
    if (dict.contains("QLMeasureValue")) {
      text = dict.get("QLMeasureValue");
      place = "the measurement label";
    } else {
      caption = appearance::caption_text(dict);
      if (!caption) return std::nullopt;
      place = "the line's caption";
    }
  } else if (*subtype == "Polygon" || *subtype == "PolyLine") {
    text = dict.get("QLMeasureValue");
    place = "the measurement label";
  } else if (*subtype == "Stamp") {
    const cos::Object* flag = dict.get("QLStamp");
    if (!flag || flag->as_bool() != true) return std::nullopt;
    text = dict.get("QLByLine");
    place = "the stamp's \"By\" line";
  } else if (*subtype == "Redact") {
    text = dict.get("OverlayText");
    place = "the redaction's overlay text";
  } else {
    return std::nullopt;
  }
  std::string checked;
  if (caption) {
    checked = std::move(*caption);
  } else {
    if (!text || !text->as_string()) return std::nullopt;
    checked = cos::decode_text_string(text->as_string()->bytes);
  }
  const auto ch = fonts::first_non_winansi(checked);
  if (!ch) return std::nullopt;
  return UndrawableText{std::string(place), *ch};
}

}  // namespace quillet::annot
