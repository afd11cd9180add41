#include "fonts/winansi.hpp"
#include "fonts/escaped.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "cjk.hpp"
#include "cos/text.hpp"
#include "utf.hpp"

namespace quillet::fonts {

namespace {

struct HighByte {
  char32_t ch;
  uint8_t byte;
};
constexpr HighByte kHighBytes[] = {
    {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86}, {0x2021, 0x87},
    {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C}, {0x017D, 0x8E}, {0x2018, 0x91},
    {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98},
    {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B}, {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F},
};

double width_sum(StandardFont font, std::string_view text) {
  double sum = 0;
  for (char b : encode_winansi(text)) sum += STANDARD_WIDTHS[font][static_cast<uint8_t>(b)];
  return sum;
}

bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

bool is_wide(char32_t c) {
  return in(c, 0x1100, 0x115F) || in(c, 0x2E80, 0x303E) || in(c, 0x3041, 0x33FF) || in(c, 0x3400, 0x4DBF) ||
         in(c, 0x4E00, 0x9FFF) || in(c, 0xA000, 0xA4CF) || in(c, 0xAC00, 0xD7A3) || in(c, 0xF900, 0xFAFF) ||
         in(c, 0xFE30, 0xFE4F) || in(c, 0xFF00, 0xFF60) || in(c, 0xFFE0, 0xFFE6) || in(c, 0x20000, 0x3FFFD);
}

bool is_printable(char32_t c) {
  if (!is_assigned_char(c)) return false;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_PRIVATE_USE_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
      return false;
    case U_SPACE_SEPARATOR:
      return c == U' ';
    default:
      return true;
  }
}

}  // namespace

std::string debug_escaped(char32_t c) {
  switch (c) {
    case 0:
      return "\\0";
    case U'\t':
      return "\\t";
    case U'\n':
      return "\\n";
    case U'\r':
      return "\\r";
    case U'"':
      return "\\\"";
    case U'\'':
      return "\\'";
    case U'\\':
      return "\\\\";
    default:
      break;
  }
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND) || !is_printable(c))
    return fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
  return detail::utf8_of(c);
}

bool is_assigned_char(char32_t cp) {
  if (cp < 0x0378) return true;
  if (cp <= 0x3FFFD) return u_charType(static_cast<UChar32>(cp)) != U_UNASSIGNED;
  return cp == 0xE0001 || in(cp, 0xE0020, 0xE007F) || in(cp, 0xE0100, 0xE01EF) || in(cp, 0xF0000, 0xFFFFD) ||
         in(cp, 0x100000, 0x10FFFD);
}

std::optional<uint8_t> winansi_byte(char32_t ch) {
  if (in(ch, 0x20, 0x7E) || in(ch, 0xA0, 0xFF)) return static_cast<uint8_t>(ch);
  for (const auto& h : kHighBytes)
    if (h.ch == ch) return h.byte;
  return std::nullopt;
}

std::string encode_winansi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = detail::next_code_point(text, pos);
    if (c == U'\t') {
      out.push_back(' ');
    } else if (auto b = winansi_byte(c)) {
      out.push_back(static_cast<char>(*b));
    } else {
      out.push_back('?');
    }
  }
  return out;
}

std::optional<char32_t> first_non_winansi(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = detail::next_code_point(text, pos);
    if (c == U'\t' || c == U'\n' || c == U'\r' || winansi_byte(c)) continue;
    return c;
  }
  return std::nullopt;
}

std::string undrawable_message(std::string_view place, char32_t ch) {
  return fmt::format(
      "the standard fonts can't draw \"{}\" (U+{:04X}) in {}; only Western European characters can be written "
      "there for now",
      debug_escaped(ch), static_cast<uint32_t>(ch), place);
}

double helvetica_width(std::string_view text, double size) { return size * width_sum(kHelvetica, text) / 1000; }

double standard_font_width(StandardFont font, std::string_view text, double size) {
  if (font >= kStandardFontCount) font = kHelvetica;
  return size * width_sum(font, text) / 1000;
}

double estimated_text_width(std::string_view text, double size) {
  double sum = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = detail::next_code_point(text, pos);
    if (in(c, 0xFF61, 0xFFDC) || in(c, 0xFFE8, 0xFFEE)) {
      sum += size * 0.5;
    } else if (is_wide(c)) {
      sum += size;
    } else {
      std::string one = encode_winansi(detail::utf8_of(c));
      sum += size * STANDARD_WIDTHS[kHelvetica][static_cast<uint8_t>(one[0])] / 1000;
    }
  }
  return sum;
}

std::vector<std::string> wrap_lines(std::string_view text, double size, double max_width) {
  auto width_of = [&](std::string_view s) { return helvetica_width(s, size); };
  const double space_width = width_of(" ");

  // Paragraphs: CR LF as one break, then every LF and CR.
  std::vector<std::string_view> paragraphs;
  {
    size_t start = 0, i = 0;
    while (i < text.size()) {
      if (text[i] == '\r' || text[i] == '\n') {
        paragraphs.push_back(text.substr(start, i - start));
        i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        start = i;
      } else {
        ++i;
      }
    }
    paragraphs.push_back(text.substr(start));
  }

  std::vector<std::string> lines;
  for (std::string_view para : paragraphs) {
    std::string line;
    double line_width = 0;
    bool has_word = false;
    size_t start = 0;
    for (;;) {
      size_t sp = para.find(' ', start);
      std::string_view word = para.substr(start, sp == std::string_view::npos ? std::string_view::npos : sp - start);
      const double w = width_of(word);
      const double candidate = has_word ? line_width + space_width + w : w;
      if (max_width >= candidate) {
        if (has_word) line.push_back(' ');
        line += word;
        line_width = candidate;
        has_word = true;
      } else {
        if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(line);
        line.clear();
        line_width = 0;
        size_t pos = 0;
        while (pos < word.size()) {
          const size_t begin = pos;
          detail::next_code_point(word, pos);
          std::string_view ch = word.substr(begin, pos - begin);
          const double cw = width_of(ch);
          if (!line.empty() && line_width + cw > max_width) {
            lines.push_back(line);
            line.clear();
            line_width = 0;
          }
          line += ch;
          line_width += cw;
        }
        has_word = !line.empty();
      }
      if (sp == std::string_view::npos) break;
      start = sp + 1;
    }
    lines.push_back(line);
  }
  return lines;
}

std::string literal_string(std::string_view bytes) {
  std::string out = "(";
  for (char b : bytes) {
    switch (b) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '(':
        out += "\\(";
        break;
      case ')':
        out += "\\)";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out.push_back(b);
    }
  }
  out.push_back(')');
  return out;
}

std::optional<UnicodeCMapEncoding> unicode_cmap_encoding(std::string_view name) {
  if (name.size() < 3 || !cos::is_valid_utf8(name)) return std::nullopt;
  if (!name.starts_with("Uni") || !name.ends_with("-H")) return std::nullopt;
  return detail::unicode_form_in_name(name);
}

std::string encode_for_unicode_cmap(UnicodeCMapEncoding encoding, std::string_view text) {
  std::string out;
  auto put16 = [&](uint32_t u) {
    out.push_back(static_cast<char>(u >> 8 & 0xFF));
    out.push_back(static_cast<char>(u & 0xFF));
  };
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = detail::next_code_point(text, pos);
    if (c == U'\t') c = U' ';
    switch (encoding) {
      case UnicodeCMapEncoding::Ucs2:
        put16(c <= 0xFFFF ? c : 0x003F);
        break;
      case UnicodeCMapEncoding::Utf16:
        if (c <= 0xFFFF) {
          put16(c);
        } else {
          put16(0xD800 + ((c - 0x10000) >> 10));
          put16(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        break;
      case UnicodeCMapEncoding::Utf8:
        detail::append_utf8(out, c);
        break;
      case UnicodeCMapEncoding::Utf32:
        put16(c >> 16);
        put16(c & 0xFFFF);
        break;
    }
  }
  return out;
}

}  // namespace quillet::fonts
