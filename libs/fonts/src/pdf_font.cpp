#include "fonts/pdf_font.hpp"

#include <algorithm>
#include <cmath>

#include "cjk.hpp"
#include "cos/document.hpp"
#include "cos/text.hpp"
#include "fonts/embedded_data.hpp"
#include "fonts/encoding.hpp"
#include "utf.hpp"

namespace quillet::fonts {

namespace {

using cos::Dictionary;
using cos::Document;
using cos::Object;
using cos::ObjectRef;

ObjectRef follow(const Document& doc, const Object& value) {
  if (auto id = value.as_reference()) return doc.get_object(id->num);
  return std::make_shared<const Object>(value);
}

ObjectRef follow_key(const Document& doc, const Dictionary& dict, std::string_view key) {
  const Object* v = dict.get(key);
  return v ? follow(doc, *v) : nullptr;
}

// A value followed; the dictionary of a Dictionary or Stream, else none.
std::optional<Dictionary> resolve_dict(const Document& doc, const Dictionary& dict, std::string_view key) {
  ObjectRef v = follow_key(doc, dict, key);
  if (!v) return std::nullopt;
  if (const Dictionary* d = v->dict_or_stream_dict()) return *d;
  return std::nullopt;
}

// A number entry; a reference to a number counts as the number.
std::optional<double> number(const Document& doc, const Dictionary& dict, std::string_view key) {
  ObjectRef v = follow_key(doc, dict, key);
  return v ? v->as_number() : std::nullopt;
}

uint32_t clamp32(double v) {
  if (std::isnan(v) || v < 0) return 0;
  if (v > 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(v);
}

// An array followed, its elements followed: numbers, 0 for anything else.
std::optional<std::vector<double>> number_array(const Document& doc, const Dictionary& dict, std::string_view key) {
  ObjectRef v = follow_key(doc, dict, key);
  if (!v || !v->is_array()) return std::nullopt;
  std::vector<double> out;
  out.reserve(v->as_array()->size());
  for (const Object& el : *v->as_array()) {
    if (auto n = el.as_number()) {
      out.push_back(*n);
    } else if (el.is_reference()) {
      out.push_back(follow(doc, el)->as_number().value_or(0));
    } else {
      out.push_back(0);
    }
  }
  return out;
}

std::optional<cos::Bytes> decode_stream(const Object& value, uint64_t cap) {
  const cos::Stream* s = value.as_stream();
  if (!s) return std::nullopt;
  auto bytes = s->decode_with_limit(cap);
  if (!bytes || bytes->size() > cap) return std::nullopt;
  return std::move(*bytes);
}

// Applies an encoding CMap's code space and code-to-CID entries.
void apply_encoding_cmap(const detail::EncodingCMap& cmap, PdfFont& f) {
  std::vector<CodeSpaceRange> spaces = cmap.code_spaces;
  std::stable_sort(spaces.begin(), spaces.end(),
                   [](const CodeSpaceRange& a, const CodeSpaceRange& b) { return a.bytes < b.bytes; });
  if (!spaces.empty()) f.code_space = CodeSpace{CodeSpace::Kind::Ranges, std::move(spaces)};
  f.cid_ranges = cmap.cid_ranges;
  std::vector<std::pair<uint32_t, uint32_t>> spans;
  spans.reserve(f.cid_ranges.size());
  for (const auto& r : f.cid_ranges) spans.emplace_back(r.low, r.high);
  f.cid_range_index = RangeIndex::build(spans, RangeIndex::Priority::EarliestWins);
}

// A text entry: a string, or a name (some writers use names); else none.
std::optional<std::string> text_entry(const Document& doc, const Dictionary& dict, std::string_view key) {
  ObjectRef v = follow_key(doc, dict, key);
  if (!v) return std::nullopt;
  if (const cos::String* s = v->as_string()) return s->bytes;
  if (auto n = v->as_name()) return std::string(*n);
  return std::nullopt;
}

void read_w_array(const Document& doc, const Dictionary& descendant, PdfFont& f) {
  ObjectRef w = follow_key(doc, descendant, "W");
  if (!w || !w->is_array()) return;
  const cos::Array& arr = *w->as_array();
  size_t i = 0;
  while (i < arr.size()) {
    auto first = follow(doc, arr[i])->as_number();
    if (!first) break;
    const uint32_t c = clamp32(*first);
    if (i + 1 >= arr.size()) break;
    ObjectRef next = follow(doc, arr[i + 1]);
    if (const cos::Array* inner = next->as_array()) {
      uint64_t cid = c;
      for (const Object& el : *inner) {
        if (cid > 4294967295u) break;
        if (auto width = follow(doc, el)->as_number()) f.cid_widths[static_cast<uint32_t>(cid)] = *width;
        ++cid;
      }
      i += 2;
      continue;
    }
    if (i + 2 < arr.size()) {
      auto last = next->as_number();
      auto width = follow(doc, arr[i + 2])->as_number();
      if (last && width && f.w_ranges.size() < kMaxWidthRanges)
        f.w_ranges.push_back(WidthRange{c, clamp32(*last), *width});
    }
    i += 3;
  }
  std::vector<std::pair<uint32_t, uint32_t>> spans;
  spans.reserve(f.w_ranges.size());
  for (const auto& r : f.w_ranges) spans.emplace_back(r.first, r.last);
  f.w_range_index = RangeIndex::build(spans, RangeIndex::Priority::EarliestWins);
}

void read_descriptor(const Document& doc, const Dictionary& fd, bool type3, PdfFont& f) {
  uint32_t flags = 0;
  if (auto v = number(doc, fd, "Flags"); v && !std::isnan(*v)) {
    double t = std::trunc(*v);
    if (t >= 0 && t < 4294967296.0) flags = static_cast<uint32_t>(t);
  }
  if (auto a = number(doc, fd, "ItalicAngle"); (a && std::fabs(*a) > 0.1) || (flags & 0x40)) f.italic = true;
  if (auto w = number(doc, fd, "FontWeight"); (w && *w >= 600) || (flags & 0x40000)) f.bold = true;

  auto ascent = number(doc, fd, "Ascent");
  if (ascent || !type3) {
    double a = ascent ? *ascent / 1000 : 0;
    f.ascent = a > 0.3 ? std::min(a, 1.5) : 0.9;
  }
  auto descent = number(doc, fd, "Descent");
  if (descent || !type3) {
    double d = descent ? *descent / 1000 : 0;
    f.descent = d < -0.05 ? std::max(d, -0.6) : -0.25;
  }
}

bool has_subset_tag(std::string_view name) {
  if (name.size() < 8 || name[6] != '+') return false;
  for (size_t i = 0; i < 6; ++i)
    if (name[i] < 'A' || name[i] > 'Z') return false;
  return true;
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Code c (below 2^16) shows the character with its own value, for the
// printable codes of the Basic Multilingual Plane.
void add_identity_map(ToUnicodeMap& map) {
  uint64_t budget = kCMapEntryBudget;
  uint32_t sequence = 0;
  auto add = [&](uint32_t low, uint32_t high) {
    map.add_range(budget, sequence, low, high, {static_cast<uint16_t>(low)});
  };
  add(0x0020, 0x007E);
  add(0x00A0, 0x00FF);
  for (uint32_t hi = 0x01; hi <= 0xFF; ++hi) {
    if (hi >= 0xD8 && hi <= 0xDF) continue;
    add(hi << 8, (hi << 8) | 0xFF);
  }
  map.rebuild_tables();
}

bool is_indic_char(char32_t c) { return c >= 0x0900 && c <= 0x0D7F; }

bool text_has_indic(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size())
    if (is_indic_char(detail::next_code_point(text, pos))) return true;
  return false;
}

bool is_legacy_indic_name(std::string_view name) {
  if (auto plus = name.find('+'); plus == 6) {
    bool caps = true;
    for (size_t i = 0; i < 6; ++i) caps = caps && name[i] >= 'A' && name[i] <= 'Z';
    if (caps) name.remove_prefix(7);
  }
  const std::string key = lower_ascii(name);
  for (std::string_view w : {"kruti", "devlys", "chanakya", "shusha", "shivaji", "walkman", "akruti"})
    if (key.find(w) != std::string::npos) return true;
  return key.starts_with("aps-") || key.starts_with("dv-");
}

PdfFont make_default_font() {
  PdfFont f;
  EncodingText enc;
  for (uint32_t c = 32; c <= 126; ++c) {
    enc.emplace(c, std::string(1, static_cast<char>(c)));
    f.reverse.emplace(static_cast<char32_t>(c), c);
  }
  f.to_unicode.set_encoding(std::move(enc));
  return f;
}

}  // namespace

const PdfFont& default_font() {
  static const PdfFont font = make_default_font();
  return font;
}

PdfFont PdfFont::load(const Document& doc, const Dictionary& dict) {
  PdfFont f = default_font();
  f.standard = kNoStandardFont;

  std::string subtype = "Type1";
  if (const Object* st = dict.get("Subtype"))
    if (auto n = st->as_name()) subtype = std::string(*n);
  const bool type3 = subtype == "Type3";
  std::optional<UnicodeCMapEncoding> unicode_form;
  detail::CjkCollection collection = detail::CjkCollection::None;

  if (subtype == "Type0") {
    f.cid = true;
    f.default_width = 1000;
    f.code_space = CodeSpace{CodeSpace::Kind::TwoByte, {}};
    if (ObjectRef enc = follow_key(doc, dict, "Encoding")) {
      if (auto data = decode_stream(*enc, kFontStreamCap)) {
        detail::EncodingCMap cmap = detail::read_encoding_cmap(*data);
        // A stream may build on a predefined CMap through its UseCMap entry.
        if (auto base_name = enc->as_stream()->dict.get_name("UseCMap"))
          if (auto base = detail::predefined_cmap(*base_name)) detail::append_encoding_cmap(cmap, *base);
        apply_encoding_cmap(cmap, f);
      } else if (auto n = enc->as_name()) {
        if (auto predefined = detail::predefined_cmap(*n)) {
          apply_encoding_cmap(*predefined, f);
          unicode_form = detail::predefined_unicode_form(*n);
          collection = detail::predefined_cmap_collection(*n);
        }
      }
    }
    ObjectRef desc_fonts = follow_key(doc, dict, "DescendantFonts");
    if (desc_fonts && desc_fonts->is_array() && !desc_fonts->as_array()->empty()) {
      ObjectRef first = follow(doc, desc_fonts->as_array()->front());
      if (const Dictionary* descendant = first->dict_or_stream_dict()) {
        // The character collection the CIDs belong to; a descendant that
        // names none keeps that of its predefined CMap.
        if (auto info = resolve_dict(doc, *descendant, "CIDSystemInfo"))
          collection = detail::collection_of(text_entry(doc, *info, "Registry").value_or(""),
                                             text_entry(doc, *info, "Ordering").value_or(""));
        if (auto dw = number(doc, *descendant, "DW")) {
          f.default_width = *dw;
          f.dw_given = true;
        }
        read_w_array(doc, *descendant, f);
        if (auto fd = resolve_dict(doc, *descendant, "FontDescriptor")) read_descriptor(doc, *fd, false, f);
      }
    }
  } else {
    f.first_char = 0;
    if (auto fc = number(doc, dict, "FirstChar")) f.first_char = clamp32(*fc);
    f.widths.clear();
    if (auto w = number_array(doc, dict, "Widths")) f.widths = std::move(*w);
    auto fd = resolve_dict(doc, dict, "FontDescriptor");
    f.default_width = 0;
    if (fd)
      if (auto mw = number(doc, *fd, "MissingWidth")) f.default_width = *mw;

    if (type3) {
      auto matrix = number_array(doc, dict, "FontMatrix");
      if (matrix && matrix->size() == 6) {
        f.width_scale = (*matrix)[0];
        auto bbox = number_array(doc, dict, "FontBBox");
        const double d = (*matrix)[3];
        if (bbox && bbox->size() == 4 && d != 0) {
          f.ascent = std::max((*bbox)[3] * d, 0.5);
          f.descent = std::min((*bbox)[1] * d, -0.1);
        }
      }
    } else if (f.widths.empty()) {
      std::string_view base;
      if (const Object* bf = dict.get("BaseFont"))
        if (auto n = bf->as_name()) base = *n;
      auto cls = classify_standard_font(base);
      f.standard = cls.match == StandardFontMatch::None ? kHelvetica : cls.font;
    }
    if (fd) read_descriptor(doc, *fd, type3, f);
  }

  // Name and subset tag.
  f.name.clear();
  if (const Object* bf = dict.get("BaseFont"); bf && bf->is_name()) {
    f.name = cos::lossy_utf8(*bf->as_name());
  } else if (type3) {
    if (auto fd = resolve_dict(doc, dict, "FontDescriptor"))
      if (const Object* fn = fd->get("FontName"); fn && fn->is_name()) f.name = cos::lossy_utf8(*fn->as_name());
  }
  f.subset = has_subset_tag(f.name);

  // Style words.
  {
    std::string_view n = f.name;
    if (auto plus = n.find('+'); plus != std::string_view::npos) n.remove_prefix(plus + 1);
    const std::string key = lower_ascii(n);
    auto has = [&](std::string_view w) { return key.find(w) != std::string::npos; };
    if (has("bold") || has("black") || has("heavy") || has("semibold") || has("demi")) f.bold = true;
    if (has("italic") || has("oblique") || has("slanted")) f.italic = true;
  }

  if (f.cid && f.subset) f.glyph_present = subset_glyph_presence(doc, dict);

  switch (f.code_space.kind) {
    case CodeSpace::Kind::OneByte:
      f.code_length = 1;
      break;
    case CodeSpace::Kind::TwoByte:
      f.code_length = 2;
      break;
    case CodeSpace::Kind::Ranges:
      f.code_length = f.code_space.ranges.back().bytes;
      break;
  }

  ToUnicodeMap map;
  if (!f.cid) map.set_encoding(simple_font_encoding(doc, dict));
  bool has_to_unicode = false;
  if (ObjectRef tu = follow_key(doc, dict, "ToUnicode")) {
    if (auto data = decode_stream(*tu, kFontStreamCap)) {
      map.parse_cmap(*data);
      has_to_unicode = true;
    } else if (f.cid && (tu->is_name("Identity-H") || tu->is_name("Identity-V"))) {
      add_identity_map(map);
      has_to_unicode = true;
    }
  }
  // Without a ToUnicode map a composite font's encoding still tells the
  // text: a Unicode CMap's codes are characters, and the CIDs of an Adobe
  // character collection have published characters.
  if (f.cid && !has_to_unicode) map.set_encoding(detail::composite_encoding_text(f, unicode_form, collection));
  f.to_unicode = std::move(map);

  if (f.standard != kNoStandardFont) {
    if (auto widths = program_widths(doc, dict, f.to_unicode.encoding(), f.subset)) {
      f.widths.assign(widths->begin(), widths->end());
      f.first_char = 0;
    }
  }

  f.reverse.clear();
  auto consider = [&](uint32_t code, std::string_view text) {
    auto ch = detail::single_char(text);
    if (!ch || !f.maps_code_to_char(code, *ch)) return;
    auto [it, inserted] = f.reverse.emplace(*ch, code);
    if (!inserted && code < it->second) it->second = code;
  };
  for (const auto& [code, single] : f.to_unicode.singles()) consider(code, single.text);
  for (const auto& [code, text] : f.to_unicode.encoding()) consider(code, text);

  f.legacy_indic = false;
  if (is_legacy_indic_name(f.name)) {
    bool found = false;
    for (const auto& [_, single] : f.to_unicode.singles())
      if (!found && text_has_indic(single.text)) found = true;
    for (const auto& [_, text] : f.to_unicode.encoding())
      if (!found && text_has_indic(text)) found = true;
    for (const auto& r : f.to_unicode.ranges())
      for (uint16_t u : r.destination)
        if (!found && is_indic_char(u)) found = true;
    f.legacy_indic = found;
  }
  return f;
}

uint32_t PdfFont::cid_of(uint32_t code) const {
  if (cid_ranges.empty()) return code;
  auto pos = cid_range_index.find(code);
  if (!pos) return 0;
  const CidRange& r = cid_ranges[*pos];
  const uint64_t offset = code < r.low ? 0 : code - r.low;
  return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{r.first_cid} + offset, 4294967295u));
}

bool PdfFont::maps_code_to_char(uint32_t code, char32_t ch) const {
  auto text = to_unicode.lookup(code);
  if (!text || detail::single_char(*text) != ch) return false;
  if (!cid) {
    if (code >= first_char && uint64_t{code} - first_char < widths.size())
      return widths[code - first_char] > 0 || code == 32;
    return widths.empty() && !subset;
  }
  if (!cid_ranges.empty() && !cid_range_index.find(code)) return false;
  const uint32_t c = cid_of(code);
  if (c == 0) return false;
  if (cid_widths.contains(c) || w_range_index.find(c)) return true;
  if (!subset) return true;
  if (glyph_present.empty()) return dw_given;
  if (c / 64 >= glyph_present.size()) return false;
  return (glyph_present[c / 64] >> (c % 64)) & 1;
}

}  // namespace quillet::fonts
