// Following the chain of cross-reference sections from startxref along /Prev.
// A raw pass keeps the sections themselves as the index; when they cannot be
// kept faithfully, a second pass decodes every row into one map.

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "cos/document.hpp"
#include "cos/parser.hpp"
#include "cos/xref.hpp"

namespace quillet::cos {

namespace {

constexpr ByteView kStartxref = "startxref";

// Trailer keys that describe the cross-reference data rather than the document.
constexpr ByteView kSectionKeys[] = {"Prev", "XRefStm", "Type", "W", "Index", "Filter", "DecodeParms", "Length"};

ByteView file_view(const Document& doc) { return doc.file ? ByteView(*doc.file) : ByteView{}; }

uint64_t saturating_add(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<uint64_t>::max() : r;
}

// The offset after the last "startxref" in the last bytes of the file.
Result<uint64_t> find_startxref(ByteView file) {
  const uint64_t len = file.size();
  if (len < kStartxref.size()) return fail(Error::syntax("no startxref", len));
  const uint64_t window = len > kStartxrefSearchWindow ? len - kStartxrefSearchWindow : 0;
  std::optional<size_t> found;
  for (size_t pos = len - kStartxref.size() + 1; pos-- > window;) {
    if (file.compare(pos, kStartxref.size(), kStartxref) == 0) {
      found = pos;
      break;
    }
  }
  if (!found) return fail(Error::syntax("no startxref", len));
  Parser p(file, *found + kStartxref.size());
  auto value = p.parse_object(0);
  std::optional<int64_t> offset = value ? value->as_integer() : std::nullopt;
  if (!offset || *offset < 0) return fail(Error::syntax("bad startxref value", *found));
  return static_cast<uint64_t>(*offset);
}

// /XRefStm as an offset: an integer, or a real with no fraction, of at least 0.
std::optional<uint64_t> hybrid_offset(const Dictionary& trailer) {
  auto v = trailer.get_integer("XRefStm");
  if (!v || *v < 0) return std::nullopt;
  return static_cast<uint64_t>(*v);
}

// Tracks the section offsets one pass has visited.
class Visited {
 public:
  // False when the offset came round again or one offset too many was seen;
  // the loop note has then been added.
  bool enter(uint64_t offset, std::vector<std::string>& notes) {
    bool fresh = seen_.insert(offset).second;
    if (!fresh || seen_.size() > kMaxXrefChainOffsets) {
      notes.push_back(fmt::format("cross-reference chain loops at offset {}; stopped", offset));
      return false;
    }
    return true;
  }

 private:
  std::unordered_set<uint64_t> seen_;
};

// Where /Prev leads from the trailer of the section at `section_offset`;
// nothing when the chain ends there.
template <class Lookup>
std::optional<uint64_t> follow_prev(const Document& doc, const Dictionary& trailer, uint64_t section_offset,
                                    Lookup&& lookup, std::vector<std::string>& notes) {
  const Object* prev = trailer.get("Prev");
  if (!prev) return std::nullopt;
  if (auto v = prev->as_integer(); v && *v >= 0) return static_cast<uint64_t>(*v);
  if (auto id = prev->as_reference()) {
    std::optional<XrefEntry> e = lookup(id->num);
    if (e && e->kind == XrefEntry::Kind::InUse && e->generation == id->gen) {
      auto obj = parse_indirect_object(file_view(doc), e->offset, doc.file, LengthResolver{}, doc.endstreams.get());
      if (obj && obj->num == id->num && obj->gen == id->gen) {
        if (auto held = obj->object.as_integer(); held && *held >= 0) {
          notes.push_back(
              fmt::format("the trailer at {} gives /Prev as the reference {} {} R; reading the offset {} it holds",
                          section_offset, id->num, id->gen, *held));
          return static_cast<uint64_t>(*held);
        }
      }
    }
    notes.push_back(fmt::format("the trailer at {} gives /Prev as the reference {} {} R; reading it as offset {}",
                                section_offset, id->num, id->gen, id->num));
    return uint64_t{id->num};
  }
  notes.push_back(fmt::format(
      "the trailer at {} has a /Prev that is not an offset; the sections before it are unreachable", section_offset));
  return std::nullopt;
}

void finish_trailer(Dictionary& trailer) {
  for (ByteView key : kSectionKeys) trailer.remove(key);
}

// The raw pass. Empty when it is abandoned; then nothing it read or noted
// survives.
std::optional<XrefChain> read_raw_chain(const Document& doc, std::vector<std::string>& caller_notes) {
  const std::optional<XrefChain> abandoned;
  const ByteView file = file_view(doc);
  // A missing or bad startxref fails the materialised pass the same way.
  auto start = find_startxref(file);
  if (!start) return abandoned;

  std::vector<std::string> notes;  // appended to the caller's only on success
  std::vector<XrefSectionPair> pairs;
  std::vector<XrefRevision> revisions;
  std::optional<Dictionary> trailer;
  uint64_t rows = 0;
  uint64_t bytes = 0;
  Visited visited;

  // Adds a section to the running totals; false past the limits.
  auto count_section = [&](const XrefSection& s) {
    rows = saturating_add(rows, s.rows);
    bytes = saturating_add(bytes, s.data ? s.data->size() : 0);
    return rows <= kMaxRawXrefRows && bytes <= kMaxRawXrefStreamBytes;
  };

  std::optional<uint64_t> next = *start;
  while (next) {
    const uint64_t x = *next;
    if (!visited.enter(x, notes)) break;

    bool relative = false;
    auto scanned = doc.scan_xref_section(x);
    if (!scanned) {
      if (doc.header_offset == 0) return abandoned;
      notes.push_back(
          fmt::format("xref at {} unreadable ({}); retrying relative to the header", x, scanned.error().message()));
      scanned = doc.scan_xref_section(saturating_add(x, doc.header_offset));
      if (!scanned) return abandoned;
      relative = true;
    }
    auto* section = std::get_if<ScannedXrefSection>(&*scanned);
    if (!section) return abandoned;

    revisions.push_back(XrefRevision{x, section->is_stream, relative});
    if (section->section.renumbered) {
      notes.push_back(
          fmt::format("xref subsection at {} is numbered from 1 but begins with object 0's entry; read from 0", x));
    }
    if (!count_section(section->section)) return abandoned;

    XrefSectionPair pair{std::move(section->section), std::nullopt};
    if (auto h = hybrid_offset(section->trailer)) {
      auto hybrid = doc.scan_xref_section(*h);
      if (!hybrid) {
        notes.push_back(fmt::format("hybrid /XRefStm at {} unreadable: {}", *h, hybrid.error().message()));
      } else {
        auto* hs = std::get_if<ScannedXrefSection>(&*hybrid);
        if (!hs) return abandoned;
        if (!count_section(hs->section)) return abandoned;
        // The table and its stream must agree wherever the table has an entry
        // that is not Free; otherwise only the map can say which one holds.
        std::vector<uint32_t> listed;
        if (!pair.primary.subsections.empty()) {
          listed.reserve(hs->section.rows);
          hs->section.numbers(listed);
        }
        for (uint32_t num : listed) {
          auto he = hs->section.entry(num, file);
          if (!he) continue;
          auto pe = pair.primary.entry(num, file);
          if (pe && !pe->is_free() && !(*pe == *he)) return abandoned;
        }
        pair.hybrid = std::move(hs->section);
      }
    }
    pairs.push_back(std::move(pair));  // read newest first, so kept newest first
    if (!trailer) trailer = section->trailer;
    next = follow_prev(
        doc, section->trailer, x, [&](uint32_t num) { return entry_in_sections(pairs, num, file); }, notes);
  }

  std::reverse(revisions.begin(), revisions.end());
  if (!trailer) return abandoned;
  finish_trailer(*trailer);
  int64_t size = trailer->get_integer("Size").value_or(0);
  Xref xref = Xref::from_sections(std::move(pairs));
  if (size < 1 || size > int64_t{std::numeric_limits<uint32_t>::max()} || xref.max_number() >= size) {
    return abandoned;
  }
  for (std::string& n : notes) caller_notes.push_back(std::move(n));
  return std::optional<XrefChain>(XrefChain{std::move(*trailer), std::move(revisions), std::move(xref), {}});
}

// Moves the entries of an older section into the merged map where the map
// has none for their numbers yet, walking both ordered maps together.
void merge_older(XrefMap& merged, XrefMap& older) {
  if (merged.empty()) {
    merged.swap(older);
    return;
  }
  auto hint = merged.begin();
  for (auto it = older.begin(); it != older.end();) {
    // Step along when the next numbers are close, else search.
    for (int steps = 0; hint != merged.end() && hint->first < it->first; ++steps) {
      if (steps == 8) {
        hint = merged.lower_bound(it->first);
        break;
      }
      ++hint;
    }
    if (hint != merged.end() && hint->first == it->first) {
      ++it;
      continue;
    }
    auto next = std::next(it);
    merged.insert(hint, older.extract(it));
    it = next;
  }
}

// A hybrid stream read during the materialised pass, kept for later sections
// that name it again.
struct CachedHybrid {
  bool ok = false;
  XrefMap entries;
};

Result<XrefChain> read_materialised_chain(const Document& doc, std::vector<std::string>& notes) {
  auto start = find_startxref(file_view(doc));
  if (!start) return fail(start.error());

  XrefMap merged;
  XrefSuspects suspects;
  std::vector<XrefRevision> revisions;
  std::optional<Dictionary> trailer;
  Visited visited;
  std::unordered_map<uint64_t, CachedHybrid> cache;
  uint64_t cached_entries = 0;
  std::unordered_set<uint64_t> hybrids_named;
  std::unordered_set<uint64_t> repeat_noted;

  std::optional<uint64_t> next = *start;
  while (next) {
    const uint64_t x = *next;
    if (!visited.enter(x, notes)) break;

    XrefMap section_map;
    std::vector<uint32_t> section_suspects;
    bool relative = false;
    auto parsed = doc.parse_xref_section(x, section_map, section_suspects, notes);
    if (!parsed) {
      if (doc.header_offset != 0) {
        notes.push_back(
            fmt::format("xref at {} unreadable ({}); retrying relative to the header", x, parsed.error().message()));
        section_map.clear();
        section_suspects.clear();
        parsed = doc.parse_xref_section(saturating_add(x, doc.header_offset), section_map, section_suspects, notes);
        if (!parsed) return fail(parsed.error());
        relative = true;
      } else {
        if (!revisions.empty()) {
          notes.push_back(
              fmt::format("older cross-reference section at {} is unreadable: {}", x, parsed.error().message()));
        }
        return fail(parsed.error());
      }
    }
    revisions.push_back(XrefRevision{x, parsed->is_stream, relative});

    if (auto h = hybrid_offset(parsed->trailer)) {
      if (hybrids_named.insert(*h).second) {
        XrefMap stream_map;
        auto hybrid = doc.parse_xref_section(*h, stream_map, section_suspects, notes);
        if (!hybrid) {
          notes.push_back(fmt::format("hybrid /XRefStm at {} unreadable: {}", *h, hybrid.error().message()));
          cache.emplace(*h, CachedHybrid{false, {}});
        } else {
          for (const auto& [num, e] : stream_map) {
            auto [it, inserted] = section_map.try_emplace(num, e);
            if (inserted || it->second == e) continue;
            if (it->second.is_free()) {
              it->second = e;
            } else {
              section_suspects.push_back(num);
            }
          }
          if (cached_entries + stream_map.size() < kMaxHybridCacheEntries) {
            cached_entries += stream_map.size();
            cache.emplace(*h, CachedHybrid{true, std::move(stream_map)});
          }
        }
      } else {
        if (repeat_noted.insert(*h).second) {
          notes.push_back(fmt::format("hybrid /XRefStm at {} named again by the section at {}; read once", *h, x));
        }
        auto it = cache.find(*h);
        if (it != cache.end() && it->second.ok) {
          const XrefMap& cached = it->second.entries;
          for (const auto& [num, e] : section_map) {
            if (e.is_free()) continue;
            auto c = cached.find(num);
            if (c != cached.end() && !(c->second == e)) section_suspects.push_back(num);
          }
        }
      }
    }

    merge_older(merged, section_map);
    for (uint32_t num : section_suspects) suspects.emplace_back(x, num);
    if (!trailer) trailer = parsed->trailer;

    next = follow_prev(
        doc, parsed->trailer, x,
        [&](uint32_t num) -> std::optional<XrefEntry> {
          auto it = merged.find(num);
          if (it == merged.end()) return std::nullopt;
          return it->second;
        },
        notes);
  }

  std::reverse(revisions.begin(), revisions.end());
  if (!trailer) trailer.emplace();
  finish_trailer(*trailer);
  return XrefChain{std::move(*trailer), std::move(revisions), Xref::from_map(std::move(merged)), std::move(suspects)};
}

}  // namespace

Result<XrefChain> Document::read_xref_chain(std::vector<std::string>& notes) const {
  if (auto raw = read_raw_chain(*this, notes)) return std::move(*raw);
  return read_materialised_chain(*this, notes);
}

}  // namespace quillet::cos
