#pragma once
// Small TrueType programs made in code, and table surgery on real ones, for
// the font-program tests.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace quillet::fonts::testing {

inline void put16(std::string& out, uint32_t v) {
  out += static_cast<char>((v >> 8) & 0xFF);
  out += static_cast<char>(v & 0xFF);
}
inline void put32(std::string& out, uint32_t v) {
  put16(out, v >> 16);
  put16(out, v & 0xFFFF);
}
inline uint16_t get16(const std::string& b, size_t at) {
  return static_cast<uint16_t>((static_cast<uint8_t>(b[at]) << 8) | static_cast<uint8_t>(b[at + 1]));
}
inline uint32_t get32(const std::string& b, size_t at) { return (uint32_t(get16(b, at)) << 16) | get16(b, at + 2); }

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline uint32_t table_checksum(const std::string& t) {
  uint32_t sum = 0;
  std::string padded = t;
  while (padded.size() % 4) padded += '\0';
  for (size_t i = 0; i < padded.size(); i += 4) sum += get32(padded, i);
  return sum;
}

// An sfnt file from (tag, data) pairs, tables sorted by tag, 4-byte aligned.
inline std::string assemble_sfnt(std::map<std::string, std::string> tables, uint32_t version = 0x00010000) {
  std::string out;
  put32(out, version);
  const uint16_t n = static_cast<uint16_t>(tables.size());
  put16(out, n);
  uint16_t entry_selector = 0;
  while ((2u << entry_selector) <= n) ++entry_selector;
  const uint16_t search_range = static_cast<uint16_t>(16u << entry_selector);
  put16(out, search_range);
  put16(out, entry_selector);
  put16(out, static_cast<uint16_t>(n * 16 - std::min<uint32_t>(search_range, n * 16u)));
  uint32_t offset = 12 + 16 * n;
  std::string body;
  for (const auto& [tag, data] : tables) {
    std::string t4 = tag;
    t4.resize(4, ' ');
    out += t4;
    put32(out, table_checksum(data));
    put32(out, offset + static_cast<uint32_t>(body.size()));
    put32(out, static_cast<uint32_t>(data.size()));
    body += data;
    while (body.size() % 4) body += '\0';
  }
  return out + body;
}

// The tables of a single sfnt file.
inline std::map<std::string, std::string> split_sfnt(const std::string& font) {
  std::map<std::string, std::string> tables;
  const uint16_t n = get16(font, 4);
  for (uint16_t i = 0; i < n; ++i) {
    const size_t r = 12 + 16 * size_t(i);
    tables[font.substr(r, 4)] = font.substr(get32(font, r + 8), get32(font, r + 12));
  }
  return tables;
}

// A real font with some tables replaced (an empty optional removes one).
inline std::string edit_sfnt(const std::string& font, const std::map<std::string, std::optional<std::string>>& edits) {
  auto tables = split_sfnt(font);
  for (const auto& [tag, data] : edits) {
    if (data) {
      tables[tag] = *data;
    } else {
      tables.erase(tag);
    }
  }
  return assemble_sfnt(std::move(tables), get32(font, 0));
}

struct NameRecord {
  uint16_t platform = 3, encoding = 1, language = 0x409, id = 1;
  std::string bytes;  // already encoded
};

inline std::string utf16be(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) put16(out, c);
  return out;
}

inline std::string name_table(const std::vector<NameRecord>& records) {
  std::string out, strings;
  put16(out, 0);
  put16(out, static_cast<uint16_t>(records.size()));
  put16(out, static_cast<uint16_t>(6 + 12 * records.size()));
  for (const auto& r : records) {
    put16(out, r.platform);
    put16(out, r.encoding);
    put16(out, r.language);
    put16(out, r.id);
    put16(out, static_cast<uint16_t>(r.bytes.size()));
    put16(out, static_cast<uint16_t>(strings.size()));
    strings += r.bytes;
  }
  return out + strings;
}

// One simple glyph: contours of (x, y, on-curve) points.
struct TestPoint {
  int16_t x = 0, y = 0;
  bool on = true;
};
struct TestGlyph {
  std::vector<std::vector<TestPoint>> contours;  // none: an empty glyph
  uint16_t advance = 500;
};

inline TestGlyph triangle(uint16_t advance = 500) {
  return TestGlyph{{{{0, 0, true}, {400, 0, true}, {200, 600, true}}}, advance};
}

// A cmap subtable of format 12 over (character, glyph) pairs.
inline std::string cmap_format12(std::vector<std::pair<uint32_t, uint32_t>> pairs) {
  std::sort(pairs.begin(), pairs.end());
  std::string out;
  put16(out, 12);
  put16(out, 0);
  put32(out, static_cast<uint32_t>(16 + 12 * pairs.size()));
  put32(out, 0);
  put32(out, static_cast<uint32_t>(pairs.size()));
  for (auto [c, g] : pairs) {
    put32(out, c);
    put32(out, c);
    put32(out, g);
  }
  return out;
}

// A cmap subtable of format 0 (one byte codes).
inline std::string cmap_format0(const std::vector<std::pair<uint8_t, uint8_t>>& pairs) {
  std::string out;
  put16(out, 0);
  put16(out, 262);
  put16(out, 0);
  std::string glyphs(256, '\0');
  for (auto [c, g] : pairs) glyphs[c] = static_cast<char>(g);
  return out + glyphs;
}

struct CmapSubtable {
  uint16_t platform = 3, encoding = 10;
  std::string data;
};

inline std::string cmap_table(const std::vector<CmapSubtable>& subtables) {
  std::string out, body;
  put16(out, 0);
  put16(out, static_cast<uint16_t>(subtables.size()));
  const uint32_t base = 4 + 8 * static_cast<uint32_t>(subtables.size());
  for (const auto& s : subtables) {
    put16(out, s.platform);
    put16(out, s.encoding);
    put32(out, base + static_cast<uint32_t>(body.size()));
    body += s.data;
  }
  return out + body;
}

struct FontRecipe {
  uint16_t units_per_em = 1000;
  std::vector<TestGlyph> glyphs = {triangle(), triangle(), triangle()};
  std::vector<std::pair<uint32_t, uint32_t>> unicode = {{'A', 1}, {'B', 2}};  // (3,10) format 12
  std::optional<std::string> cmap;                                            // whole table, replacing `unicode`
  std::vector<NameRecord> names = {{3, 1, 0x409, 1, utf16be(u"Test Sans")}, {3, 1, 0x409, 6, utf16be(u"TestSans")}};
  bool long_loca = false;
  // OS/2
  uint16_t os2_version = 4;
  uint16_t fs_type = 0;
  uint16_t fs_selection = 0x40;
  int16_t typo_ascender = 800, typo_descender = -200, typo_line_gap = 0;
  uint16_t win_ascent = 900, win_descent = 250;
  int16_t cap_height = 700, x_height = 500;
  // hhea
  int16_t ascender = 850, descender = -220, line_gap = 30;
  // Extra or replaced tables; an empty optional removes one.
  std::map<std::string, std::optional<std::string>> tables;
};

inline std::string build_font(const FontRecipe& recipe) {
  std::map<std::string, std::string> t;
  // glyf and loca
  std::string glyf, loca;
  std::vector<uint32_t> offsets;
  for (const auto& g : recipe.glyphs) {
    offsets.push_back(static_cast<uint32_t>(glyf.size()));
    if (g.contours.empty()) continue;
    int16_t x0 = INT16_MAX, y0 = INT16_MAX, x1 = INT16_MIN, y1 = INT16_MIN;
    for (const auto& c : g.contours) {
      for (const auto& p : c) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
      }
    }
    put16(glyf, static_cast<uint16_t>(g.contours.size()));
    put16(glyf, static_cast<uint16_t>(x0));
    put16(glyf, static_cast<uint16_t>(y0));
    put16(glyf, static_cast<uint16_t>(x1));
    put16(glyf, static_cast<uint16_t>(y1));
    uint16_t end = 0;
    std::vector<TestPoint> all;
    for (const auto& c : g.contours) {
      end = static_cast<uint16_t>(end + c.size());
      put16(glyf, end - 1u);
      all.insert(all.end(), c.begin(), c.end());
    }
    put16(glyf, 0);  // no instructions
    for (const auto& p : all) glyf += static_cast<char>(p.on ? 1 : 0);
    int16_t prev = 0;
    for (const auto& p : all) put16(glyf, static_cast<uint16_t>(p.x - prev)), prev = p.x;
    prev = 0;
    for (const auto& p : all) put16(glyf, static_cast<uint16_t>(p.y - prev)), prev = p.y;
    while (glyf.size() % 4) glyf += '\0';
  }
  offsets.push_back(static_cast<uint32_t>(glyf.size()));
  for (uint32_t o : offsets) {
    if (recipe.long_loca) {
      put32(loca, o);
    } else {
      put16(loca, o / 2);
    }
  }
  t["glyf"] = glyf;
  t["loca"] = loca;

  std::string head;
  put32(head, 0x00010000);
  put32(head, 0x00010000);
  put32(head, 0);
  put32(head, 0x5F0F3CF5);
  put16(head, 0x000B);
  put16(head, recipe.units_per_em);
  for (int i = 0; i < 4; ++i) put32(head, 0);
  put16(head, static_cast<uint16_t>(-10));
  put16(head, static_cast<uint16_t>(-20));
  put16(head, 600);
  put16(head, 700);
  put16(head, 0);
  put16(head, 8);
  put16(head, 2);
  put16(head, recipe.long_loca ? 1 : 0);
  put16(head, 0);
  t["head"] = head;

  const uint16_t n = static_cast<uint16_t>(recipe.glyphs.size());
  std::string hhea;
  put32(hhea, 0x00010000);
  put16(hhea, static_cast<uint16_t>(recipe.ascender));
  put16(hhea, static_cast<uint16_t>(recipe.descender));
  put16(hhea, static_cast<uint16_t>(recipe.line_gap));
  uint16_t max_advance = 0;
  for (const auto& g : recipe.glyphs) max_advance = std::max(max_advance, g.advance);
  put16(hhea, max_advance);
  for (int i = 0; i < 3; ++i) put16(hhea, 0);
  put16(hhea, 1);
  for (int i = 0; i < 7; ++i) put16(hhea, 0);
  put16(hhea, n);
  t["hhea"] = hhea;

  std::string hmtx;
  for (const auto& g : recipe.glyphs) {
    put16(hmtx, g.advance);
    put16(hmtx, 0);
  }
  t["hmtx"] = hmtx;

  std::string maxp;
  put32(maxp, 0x00010000);
  put16(maxp, n);
  put16(maxp, 64);
  put16(maxp, 4);
  for (int i = 0; i < 2; ++i) put16(maxp, 0);
  put16(maxp, 2);
  for (int i = 0; i < 8; ++i) put16(maxp, 0);
  t["maxp"] = maxp;

  std::string os2;
  put16(os2, recipe.os2_version);
  put16(os2, 500);  // xAvgCharWidth
  put16(os2, 400);
  put16(os2, 5);
  put16(os2, recipe.fs_type);
  for (int i = 0; i < 8; ++i) put16(os2, 0);  // sub/superscript
  put16(os2, 50);                             // yStrikeoutSize
  put16(os2, 300);                            // yStrikeoutPosition
  put16(os2, 0);
  os2 += std::string(10, '\0');  // panose
  for (int i = 0; i < 4; ++i) put32(os2, 0);
  os2 += "TEST";
  put16(os2, recipe.fs_selection);
  put16(os2, 0x20);
  put16(os2, 0xFFFF);
  put16(os2, static_cast<uint16_t>(recipe.typo_ascender));
  put16(os2, static_cast<uint16_t>(recipe.typo_descender));
  put16(os2, static_cast<uint16_t>(recipe.typo_line_gap));
  put16(os2, recipe.win_ascent);
  put16(os2, recipe.win_descent);
  if (recipe.os2_version >= 1) {
    put32(os2, 1);
    put32(os2, 0);
  }
  if (recipe.os2_version >= 2) {
    put16(os2, static_cast<uint16_t>(recipe.x_height));
    put16(os2, static_cast<uint16_t>(recipe.cap_height));
    put16(os2, 0);
    put16(os2, 0x20);
    put16(os2, 0);
  }
  t["OS/2"] = os2;

  std::string post;
  put32(post, 0x00030000);
  put32(post, 0);
  put16(post, static_cast<uint16_t>(-100));
  put16(post, 50);
  put32(post, 0);
  for (int i = 0; i < 4; ++i) put32(post, 0);
  t["post"] = post;

  t["cmap"] = recipe.cmap ? *recipe.cmap : cmap_table({{3, 10, cmap_format12(recipe.unicode)}});
  t["name"] = name_table(recipe.names);

  for (const auto& [tag, data] : recipe.tables) {
    if (data) {
      t[tag] = *data;
    } else {
      t.erase(tag);
    }
  }
  return assemble_sfnt(std::move(t));
}

}  // namespace quillet::fonts::testing
