#include "cjk.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "filters/flate.hpp"
#include "utf.hpp"

namespace quillet::fonts::detail {

namespace {

// Chains of usecmap among the carried CMaps are one step long; embedded
// CMaps add one more.
constexpr int kMaxUseCMapDepth = 4;
// Codes visited, and entries made, while giving a composite font its text:
// a CMap of hostile ranges costs no more than this. The largest carried CMap
// gives some 30,000 codes a text.
constexpr uint64_t kCompositeTextVisits = uint64_t{1} << 21;
constexpr size_t kCompositeTextEntries = size_t{1} << 17;

bool is_hex(const CMapToken& t) { return t.kind == CMapToken::Kind::Hex; }

std::optional<uint32_t> cid_token(const CMapToken& t) {
  if (t.kind != CMapToken::Kind::Other) return std::nullopt;
  std::string_view s = t.bytes;
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty() || s.size() > 10) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > 4294967295u) return std::nullopt;
  return static_cast<uint32_t>(v);
}

EncodingCMap read_cmap(std::string_view data, int depth);

const PackedCMap* find_packed(std::string_view name) {
  const PackedCMap* end = PACKED_CMAPS + PACKED_CMAP_COUNT;
  const PackedCMap* it = std::lower_bound(PACKED_CMAPS, end, name,
                                          [](const PackedCMap& p, std::string_view n) { return p.name < n; });
  return it != end && it->name == name ? it : nullptr;
}

std::shared_ptr<const EncodingCMap> load_predefined(std::string_view name, int depth) {
  const PackedCMap* packed = find_packed(name);
  if (!packed || depth > kMaxUseCMapDepth) return nullptr;
  // Read once per process; a race reads it twice and keeps the first.
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const EncodingCMap>, std::less<>> cache;
  {
    std::lock_guard lock(mutex);
    if (auto it = cache.find(name); it != cache.end()) return it->second;
  }
  const std::string_view compressed(reinterpret_cast<const char*>(PACKED_CMAP_DATA) + packed->offset, packed->size);
  auto text = filters::flate::decode(compressed, packed->inflated_size);
  auto cmap = std::make_shared<const EncodingCMap>(text ? read_cmap(*text, depth) : EncodingCMap{});
  std::lock_guard lock(mutex);
  return cache.emplace(std::string(name), std::move(cmap)).first->second;
}

EncodingCMap read_cmap(std::string_view data, int depth) {
  EncodingCMap out;
  CMapCursor cur{data, 0};
  std::vector<CMapToken> g;
  std::optional<std::string> used;
  std::optional<CMapToken> previous;
  while (auto tok = next_cmap_token(cur)) {
    if (tok->is_other("begincodespacerange")) {
      while (read_cmap_group(cur, 2, "endcodespacerange", g)) {
        if (is_hex(g[0]) && is_hex(g[1]) && g[0].bytes.size() == g[1].bytes.size() &&
            out.code_spaces.size() < kMaxCodeSpaceRanges)
          out.code_spaces.push_back(CodeSpaceRange{g[0].bytes, g[1].bytes, g[0].bytes.size()});
      }
    } else if (tok->is_other("begincidrange")) {
      while (read_cmap_group(cur, 3, "endcidrange", g)) {
        auto cid = cid_token(g[2]);
        if (is_hex(g[0]) && is_hex(g[1]) && cid && out.cid_ranges.size() < kMaxCidEntries)
          out.cid_ranges.push_back(CidRange{cmap_code(g[0].bytes), cmap_code(g[1].bytes), *cid});
      }
    } else if (tok->is_other("begincidchar")) {
      while (read_cmap_group(cur, 2, "endcidchar", g)) {
        auto cid = cid_token(g[1]);
        if (is_hex(g[0]) && cid && out.cid_ranges.size() < kMaxCidEntries) {
          uint32_t code = cmap_code(g[0].bytes);
          out.cid_ranges.push_back(CidRange{code, code, *cid});
        }
      }
    } else if (tok->is_other("usecmap") && previous && previous->kind == CMapToken::Kind::Other &&
               previous->bytes.starts_with('/') && !used) {
      used = previous->bytes.substr(1);
    }
    previous = std::move(tok);
  }
  if (used)
    if (auto base = load_predefined(*used, depth + 1)) append_encoding_cmap(out, *base);
  return out;
}

}  // namespace

EncodingCMap read_encoding_cmap(std::string_view data) { return read_cmap(data, 0); }

void append_encoding_cmap(EncodingCMap& cmap, const EncodingCMap& base) {
  for (const auto& r : base.code_spaces) {
    if (cmap.code_spaces.size() >= kMaxCodeSpaceRanges) break;
    cmap.code_spaces.push_back(r);
  }
  const size_t room = kMaxCidEntries - std::min(kMaxCidEntries, cmap.cid_ranges.size());
  const size_t n = std::min(room, base.cid_ranges.size());
  cmap.cid_ranges.insert(cmap.cid_ranges.end(), base.cid_ranges.begin(), base.cid_ranges.begin() + n);
}

std::shared_ptr<const EncodingCMap> predefined_cmap(std::string_view name) { return load_predefined(name, 0); }

CjkCollection predefined_cmap_collection(std::string_view name) {
  const PackedCMap* packed = find_packed(name);
  return packed ? packed->collection : CjkCollection::None;
}

std::optional<UnicodeCMapEncoding> unicode_form_in_name(std::string_view name) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t dash = name.find('-', start);
    std::string_view piece = name.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
    if (piece == "UCS2") return UnicodeCMapEncoding::Ucs2;
    if (piece == "UTF16") return UnicodeCMapEncoding::Utf16;
    if (piece == "UTF8") return UnicodeCMapEncoding::Utf8;
    if (piece == "UTF32") return UnicodeCMapEncoding::Utf32;
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  return std::nullopt;
}

std::optional<UnicodeCMapEncoding> predefined_unicode_form(std::string_view name) {
  if (!find_packed(name) || !name.starts_with("Uni")) return std::nullopt;
  return unicode_form_in_name(name);
}

CjkCollection collection_of(std::string_view registry, std::string_view ordering) {
  if (registry != "Adobe") return CjkCollection::None;
  if (ordering == "GB1") return CjkCollection::GB1;
  if (ordering == "CNS1") return CjkCollection::CNS1;
  if (ordering == "Japan1") return CjkCollection::Japan1;
  if (ordering == "Korea1") return CjkCollection::Korea1;
  if (ordering == "KR") return CjkCollection::KR;
  return CjkCollection::None;
}

char32_t collection_char(CjkCollection collection, uint32_t cid) {
  for (const CollectionTable& t : COLLECTION_TABLES) {
    if (t.collection != collection) continue;
    if (cid < t.count && t.units[cid] != 0) return t.units[cid];
    const SupplementaryCid* end = t.beyond + t.beyond_count;
    const SupplementaryCid* it = std::lower_bound(t.beyond, end, cid,
                                                  [](const SupplementaryCid& s, uint32_t c) { return s.cid < c; });
    return it != end && it->cid == cid ? it->value : 0;
  }
  return 0;
}

char32_t unicode_code_char(UnicodeCMapEncoding form, uint32_t code) {
  auto scalar = [](uint32_t v) -> char32_t { return v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF) ? v : 0; };
  switch (form) {
    case UnicodeCMapEncoding::Ucs2:
      return code <= 0xFFFF ? scalar(code) : 0;
    case UnicodeCMapEncoding::Utf16: {
      if (code <= 0xFFFF) return scalar(code);
      const uint32_t hi = code >> 16, lo = code & 0xFFFF;
      if (hi < 0xD800 || hi > 0xDBFF || lo < 0xDC00 || lo > 0xDFFF) return 0;
      return 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00);
    }
    case UnicodeCMapEncoding::Utf32:
      return scalar(code);
    case UnicodeCMapEncoding::Utf8: {
      std::string bytes;
      for (int shift = 24; shift >= 0; shift -= 8)
        if (uint8_t b = static_cast<uint8_t>(code >> shift); b != 0 || !bytes.empty() || shift == 0)
          bytes.push_back(static_cast<char>(b));
      char32_t cp = 0;
      size_t maximal = 0;
      return textutil::utf8_sequence(bytes, 0, cp, maximal) == bytes.size() ? cp : 0;
    }
  }
  return 0;
}

EncodingText composite_encoding_text(const PdfFont& font, std::optional<UnicodeCMapEncoding> form,
                                     CjkCollection collection) {
  EncodingText entries;
  auto add = [&](uint32_t code, char32_t ch) {
    if (ch != 0 && entries.size() < kCompositeTextEntries) entries.emplace(code, utf8_of(ch));
  };
  if (form) {
    // A private-use code (Hong Kong characters written before Unicode had
    // them) is read by its CID when the collection has a character for it.
    auto private_use = [](char32_t c) { return (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000; };
    uint64_t visits = kCompositeTextVisits;
    for (const CidRange& r : font.cid_ranges) {
      for (uint64_t code = r.low; code <= r.high && visits > 0; ++code, --visits) {
        const uint64_t cid = uint64_t{r.first_cid} + (code - r.low);
        if (cid == 0 || cid > 0xFFFFFFFF) continue;
        char32_t ch = unicode_code_char(*form, static_cast<uint32_t>(code));
        if (private_use(ch))
          if (char32_t by_cid = collection_char(collection, static_cast<uint32_t>(cid))) ch = by_cid;
        add(static_cast<uint32_t>(code), ch);
      }
    }
    return entries;
  }
  const CollectionTable* table = nullptr;
  for (const CollectionTable& t : COLLECTION_TABLES)
    if (t.collection == collection) table = &t;
  if (!table) return entries;
  // CIDs at and past this have no character.
  uint64_t end = table->count;
  if (table->beyond_count > 0) end = std::max<uint64_t>(end, uint64_t{table->beyond[table->beyond_count - 1].cid} + 1);
  if (font.cid_ranges.empty()) {
    // Identity: every two-byte code is its own CID.
    for (uint32_t cid = 1; cid < end && cid <= 0xFFFF; ++cid) add(cid, collection_char(collection, cid));
    return entries;
  }
  uint64_t visits = kCompositeTextVisits;
  for (const CidRange& r : font.cid_ranges) {
    for (uint64_t code = r.low; code <= r.high && visits > 0; ++code, --visits) {
      const uint64_t cid = uint64_t{r.first_cid} + (code - r.low);
      if (cid >= end) break;
      if (cid != 0) add(static_cast<uint32_t>(code), collection_char(collection, static_cast<uint32_t>(cid)));
    }
  }
  return entries;
}

}  // namespace quillet::fonts::detail
