// Opening a document: the header, the cross-reference chain, completing the
// index from object headers, the encryption step, the catalog check and the
// full rebuild of a damaged file. Every workaround becomes one line of the
// repair log.

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "cos/document.hpp"
#include "cos/parser.hpp"
#include "cos/text.hpp"
#include "load_watch.hpp"

namespace quillet::cos {

namespace {

constexpr uint32_t kMaxNumber = std::numeric_limits<uint32_t>::max();
constexpr size_t kHeaderSearch = 1024;
constexpr size_t kObjSearch = 4096;
constexpr size_t kXrefMarkerWindow = 1024;
// Bytes that parsing trailer candidates may read in all (two passes over the
// file and a little more): a file made of nested "trailer <<" keywords would
// otherwise cost one pass over the rest of the file per keyword.
constexpr uint64_t kCandidateParseSlack = 1048576;
constexpr uint64_t kCandidateParsePasses = 2;

uint64_t sat_add(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

Bytes version_text(ByteView raw) {
  std::u32string cps = utf8_to_code_points(raw);
  size_t b = 0, e = cps.size();
  while (b < e && is_unicode_space(cps[b])) ++b;
  while (e > b && is_unicode_space(cps[e - 1])) --e;
  Bytes out;
  for (size_t i = b; i < e; ++i) append_utf8(out, cps[i]);
  return out;
}

bool is_catalog(const Object& object) {
  const Dictionary* d = object.as_dict();
  if (!d) return false;
  if (const Object* type = d->get("Type"); type && type->is_name("Catalog")) return true;
  return d->contains("Pages");
}

// An integer, or a real without fraction (saturating); anything else none.
std::optional<int64_t> whole(const Object* value) {
  if (!value) return std::nullopt;
  if (auto i = value->as_integer()) return *i;
  if (auto r = value->as_real()) {
    if (!std::isfinite(*r) || *r != std::trunc(*r)) return std::nullopt;
    if (*r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (*r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(*r);
  }
  return std::nullopt;
}

std::optional<uint64_t> table_offset_field(ByteView f) {
  if (!f.empty() && f[0] == '+') f.remove_prefix(1);
  if (f.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : f) {
    if (c < '0' || c > '9') return std::nullopt;
    if (v > (std::numeric_limits<uint64_t>::max() - uint64_t(c - '0')) / 10) return std::nullopt;
    v = v * 10 + uint64_t(c - '0');
  }
  return v;
}

// Whether the object whose header is at `offset` may be one whose dictionary
// holds `marker`: the name itself, or an escape that could spell it, near the
// header. Checks that load every object of a damaged file use it to skip
// plain objects, so hostile files of nested unterminated objects do not cost
// one pass over the rest of the file per object.
bool may_hold(ByteView bytes, uint64_t offset, ByteView marker) {
  constexpr size_t kWindow = 4096;
  const size_t from = static_cast<size_t>(std::min<uint64_t>(offset, bytes.size()));
  const ByteView window = bytes.substr(from, kWindow);
  return window.find(marker) != ByteView::npos || window.find('#') != ByteView::npos;
}

Result<void> empty_cache(ObjectCache& cache) {
  std::unordered_map<uint32_t, ObjectRef, KeyedNumberHash> dropped{1, KeyedNumberHash()};
  std::lock_guard lock(cache.mutex);
  if (cache.poisoned) return fail(Error::lock_poisoned());
  dropped.swap(cache.map);
  return {};
}

}  // namespace

std::pair<int, uint64_t> catalog_score(const Document& doc, uint64_t position, const Dictionary& candidate) {
  // A catalog written straight into the trailer is usable too (open then
  // stores it as an object of its own).
  if (const Object* root = candidate.get("Root"); root && root->is_dict()) return {is_catalog(*root) ? 1 : 2, position};
  auto root = candidate.get_reference("Root");
  if (!root) return {2, position};
  auto loaded = doc.load_object(root->num);
  if (!loaded || !(*loaded)->is_dict()) return {2, position};
  return {is_catalog(**loaded) ? 1 : 0, position};
}

Result<Document> Document::reopen_with_security(const Document& existing, SharedBytes file) {
  if (existing.security) {
    return open(std::move(file),
                OpenCredentials{OpenCredentials::ReuseSecurity{existing.first_id_string(), existing.security}},
                existing.decode_limit);
  }
  return open(std::move(file), OpenCredentials::none(), existing.decode_limit);
}

Result<Document> Document::open(SharedBytes file, OpenCredentials credentials, uint64_t decode_limit) {
  if (!file) file = std::make_shared<const Bytes>();
  const ByteView bytes(*file);
  const size_t n = bytes.size();

  // 1. Header.
  std::optional<size_t> header;
  if (n >= 5) {
    const size_t window = std::min(n, kHeaderSearch);
    if (size_t at = bytes.substr(0, window).find("%PDF-"); at != ByteView::npos) header = at;
  }
  Document doc{Raw{}};
  doc.file = file;
  doc.endstreams = std::make_shared<EndstreamIndex>(bytes);
  doc.header_scan = std::make_shared<ObjectHeaderIndex>(file);
  if (header) {
    doc.version = version_text(bytes.substr(*header + 5, std::min(n, *header + 8) - (*header + 5)));
    doc.header_offset = *header;
  } else if (n >= 4 && bytes.substr(0, std::min(n, kObjSearch)).find(" obj") != ByteView::npos) {
    doc.version = "1.4";
    doc.header_offset = 0;
    doc.repairs_mut().push_back("the %PDF- header is missing; reading the file as PDF 1.4");
  } else {
    return fail(Error::not_pdf());
  }

  // 2. Initial state (the rest is the raw record's).
  doc.decode_limit = std::min(decode_limit, kFullDecodeLimit);

  const auto& headers = *doc.header_scan;
  bool rebuild = false;

  // 3. Chain.
  auto chain = doc.read_xref_chain(doc.repairs_mut());
  if (!chain) {
    doc.repairs_mut().push_back(
        fmt::format("cross-reference data unreadable ({}); rebuilding from object headers", chain.error().message()));
    rebuild = true;
  } else {
    doc.trailer = std::move(chain->trailer);
    doc.xref = std::make_shared<const Xref>(std::move(chain->xref));
    doc.revisions = std::make_shared<const std::vector<XrefRevision>>(std::move(chain->revisions));
    doc.suspects = std::make_shared<const XrefSuspects>(std::move(chain->suspects));

    // 4. Suspect check.
    const auto zero = doc.xref->entry(0, bytes);
    const bool zero_in_use = zero && zero->kind == XrefEntry::Kind::InUse;
    bool scan = zero_in_use;
    for (const auto& [offset, num] : *doc.suspects) {
      if (!doc.xref->entry(num, bytes)) {
        scan = true;
        break;
      }
    }

    // 5. Scan and merge: the index stays and is only completed.
    if (scan) {
      std::map<uint32_t, std::pair<uint64_t, uint16_t>> scanned;
      for (const ObjectHeader& h : headers.headers()) scanned[h.num] = {h.offset, h.gen};

      XrefMap working;
      if (const XrefMap* map = doc.xref->map()) {
        working = *map;
      } else {
        std::vector<uint32_t> listed;
        for (const XrefSectionPair& pair : doc.xref->sections()) {
          pair.primary.numbers(listed);
          if (pair.hybrid) pair.hybrid->numbers(listed);
        }
        std::sort(listed.begin(), listed.end());
        listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
        for (uint32_t num : listed) {
          if (auto e = doc.xref->entry(num, bytes)) working.emplace_hint(working.end(), num, *e);
        }
      }

      std::set<uint32_t> wanted;  // sets A and B
      if (zero_in_use) {
        for (const XrefRevision& rev : *doc.revisions) {
          if (rev.is_stream) continue;
          uint64_t at = rev.relative_to_header ? sat_add(rev.offset, doc.header_offset) : rev.offset;
          Parser p(bytes, static_cast<size_t>(std::min<uint64_t>(at, n)));
          if (!p.eat_keyword("xref")) continue;
          p.count = 0;
          auto s = p.parse_object(0);
          if (!s || !s->is_integer()) continue;
          p.count = 0;
          auto count = p.parse_object(0);
          if (!count || !count->is_integer() || *s->as_integer() != 0) continue;
          p.skip_whitespace();
          const ByteView offset_field = p.read_regular();
          p.skip_whitespace();
          p.read_regular();  // generation
          p.skip_whitespace();
          const ByteView type_field = p.read_regular();
          const int64_t rows = *count->as_integer();
          auto first_offset = table_offset_field(offset_field);
          if (first_offset && *first_offset != 0 && type_field == "n" && rows >= 1 && rows <= int64_t(kMaxNumber)) {
            wanted.insert(static_cast<uint32_t>(rows));
          }
        }
      }
      for (const auto& [offset, num] : *doc.suspects) wanted.insert(num);

      size_t added = 0;
      for (const auto& [num, found] : scanned) {
        if (num == 0 || working.contains(num) || !wanted.contains(num)) continue;
        working.emplace(num, XrefEntry::in_use(found.first, found.second));
        ++added;
      }
      if (added > 0) {
        doc.repairs_mut().push_back(fmt::format(
            "the cross-reference data leaves out {} objects the file contains; located them by their object headers",
            added));
        doc.xref = std::make_shared<const Xref>(Xref::from_map(std::move(working)));
      }
      doc.header_index = std::make_shared<const std::map<uint32_t, std::pair<uint64_t, uint16_t>>>(std::move(scanned));
    }

    // Loads of the checks below that find an object only through a fallback
    // are worth one note, when the index they used is kept.
    detail::LoadFallbackWatch watch;

    // 6. Encryption step.
    if (const Object* encrypt = doc.trailer.get("Encrypt")) {
      if (auto r = doc.open_security(*encrypt, credentials); !r) return fail(r.error());
    }

    // 7. Catalog check.
    bool catalog = false;
    if (auto root = doc.trailer.get_reference("Root")) {
      auto loaded = doc.load_object(root->num);
      catalog = loaded && is_catalog(**loaded);
    } else if (const Object* direct = doc.trailer.get("Root"); direct && direct->is_dict()) {
      catalog = is_catalog(*direct);
    }
    rebuild = !catalog;
    if (catalog && watch.first()) {
      const detail::LoadFallbackHit& hit = *watch.first();
      doc.repairs_mut().push_back(
          hit.how == detail::LoadFallback::HeaderOffset
              ? fmt::format("object {} was not at its indexed offset; found it counting from the %PDF- header", hit.num)
              : fmt::format("object {} was not at its indexed offset; found by its header", hit.num));
    }
  }

  // 8. Full rebuild: the index is made from the file itself.
  if (rebuild) {
    if (doc.xref->has_entries()) {
      doc.repairs_mut().push_back("cross-reference data does not lead to a valid catalog; rebuilding from object headers");
    }
    XrefMap map;
    std::vector<uint32_t> order;
    std::vector<uint64_t> xref_candidates;
    for (const ObjectHeader& h : headers.headers()) {
      map.insert_or_assign(h.num, XrefEntry::in_use(h.offset, h.gen));
      order.push_back(h.num);
      const size_t from = std::min<uint64_t>(h.body, n);
      if (bytes.substr(from, std::min(kXrefMarkerWindow, n - from)).find("/XRef") != ByteView::npos) {
        xref_candidates.push_back(h.offset);
      }
    }
    if (map.empty()) return fail(Error::syntax("no objects found", 0));
    doc.xref = std::make_shared<const Xref>(Xref::from_map(map));
    if (auto r = empty_cache(*doc.object_cache); !r) return fail(r.error());

    // Objects found by their own header win over copies inside object streams.
    std::set<uint32_t> seen;
    for (uint32_t num : order) {
      if (!seen.insert(num).second) continue;
      if (!may_hold(bytes, map.at(num).offset, "ObjStm")) continue;
      auto loaded = doc.load_object(num);
      if (!loaded) continue;
      const Stream* stream = (*loaded)->as_stream();
      if (!stream || !stream->dict.get("Type") || !stream->dict.get("Type")->is_name("ObjStm")) continue;
      auto objstm = doc.load_object_stream(num);
      if (!objstm) continue;
      const auto& entries = (*objstm)->entries;
      for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].valid || map.contains(entries[i].num)) continue;
        map.emplace(entries[i].num, XrefEntry::compressed(num, static_cast<uint32_t>(std::min<size_t>(i, kMaxNumber))));
      }
    }
    const size_t rebuilt_entries = map.size();
    doc.xref = std::make_shared<const Xref>(Xref::from_map(std::move(map)));
    if (auto r = empty_cache(*doc.object_cache); !r) return fail(r.error());

    // Trailer candidates: the one reaching a catalog wins, then the later one.
    // Looked at from the end of the file, the first that reaches a catalog
    // decides, so most files stop after one or two parses.
    struct Candidate {
      uint64_t position;
      bool is_keyword;  // "trailer" keyword, else a cross-reference stream object
    };
    std::vector<Candidate> candidates;
    for (size_t at = bytes.find("trailer"); at != ByteView::npos; at = bytes.find("trailer", at + 7)) {
      candidates.push_back({at, true});
    }
    for (uint64_t offset : xref_candidates) candidates.push_back({offset, false});
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.position > b.position; });

    const uint64_t parse_budget = sat_add(kCandidateParseSlack, uint64_t(n) * kCandidateParsePasses);
    uint64_t parsed_bytes = 0;
    std::optional<Dictionary> best;
    int best_score = 2;
    for (const Candidate& c : candidates) {
      if (parsed_bytes > parse_budget) break;
      std::optional<Dictionary> dict;
      if (c.is_keyword) {
        Parser p(bytes, static_cast<size_t>(c.position + 7));
        p.skip_whitespace();
        // Only a dictionary can be a trailer; nothing else needs parsing.
        if (p.pos + 1 >= n || bytes[p.pos] != '<' || bytes[p.pos + 1] != '<') continue;
        const size_t start = p.pos;
        auto object = p.parse_object(0);
        parsed_bytes = sat_add(parsed_bytes, (object ? p.pos : std::max<uint64_t>(p.pos, object.error().offset())) - start);
        if (object && object->is_dict()) dict = std::move(*object->as_dict());
      } else {
        auto object = parse_indirect_object(bytes, c.position, file, LengthResolver{}, doc.endstreams.get());
        if (object) {
          if (const Stream* s = object->object.as_stream()) {
            parsed_bytes = sat_add(parsed_bytes, s->data.end > c.position ? s->data.end - c.position : 0);
            if (const Object* type = s->dict.get("Type"); type && type->is_name("XRef")) dict = s->dict;
          }
        } else {
          parsed_bytes = sat_add(parsed_bytes, object.error().offset() > c.position ? object.error().offset() - c.position : 0);
        }
      }
      if (!dict) continue;
      const int score = catalog_score(doc, c.position, *dict).first;
      if (score == 2) continue;
      if (best_score == 2 || (score == 1 && best_score == 0)) {
        best = std::move(dict);
        best_score = score;
      }
      if (score == 1) break;
    }

    if (!best) {
      for (uint32_t num : doc.xref->in_use_numbers(bytes)) {
        auto entry = doc.xref->entry(num, bytes);
        if (entry && entry->kind == XrefEntry::Kind::InUse && !may_hold(bytes, entry->offset, "Catalog")) continue;
        auto loaded = doc.load_object(num);
        if (!loaded) continue;
        const Dictionary* d = (*loaded)->as_dict();
        if (!d || !d->get("Type") || !d->get("Type")->is_name("Catalog")) continue;
        best.emplace();
        best->insert("Root", Object::reference(num, doc.generation(num)));
        break;
      }
      if (!best) return fail(Error::syntax("no document catalog found", 0));
    }
    for (const char* key : {"Prev", "XRefStm", "Type", "W", "Index", "Filter", "DecodeParms", "Length"}) best->remove(key);
    doc.trailer = std::move(*best);
    doc.revisions = std::make_shared<const std::vector<XrefRevision>>();
    doc.repairs_mut().push_back(fmt::format("rebuilt cross-reference index from {} object headers", rebuilt_entries));

    if (const Object* encrypt = doc.trailer.get("Encrypt")) {
      if (auto r = doc.open_security(*encrypt, credentials); !r) return fail(r.error());
    }
  }

  // 9. Finish.
  if (const XrefMap* map = doc.xref->map(); map && !map->empty() && map->rbegin()->first == kMaxNumber) {
    XrefMap trimmed = *map;
    trimmed.erase(kMaxNumber);
    doc.xref = std::make_shared<const Xref>(Xref::from_map(std::move(trimmed)));
    doc.repairs_mut().push_back("skipped exhausted xref object number 4294967295");
  }
  const uint32_t largest = doc.xref->max_number();
  int64_t size = std::max<int64_t>(whole(doc.trailer.get("Size")).value_or(0), 0);
  if (size >= int64_t(kMaxNumber)) {
    doc.repairs_mut().push_back("exhausted trailer /Size; new objects use unused object numbers");
    size = kMaxNumber;
  }
  const uint32_t after_largest = largest == kMaxNumber ? kMaxNumber : largest + 1;
  doc.next_number = std::max(static_cast<uint32_t>(size), after_largest);

  // Everything else reaches the catalog by reference (and saving writes it
  // as an object): a direct one becomes an object under a fresh number.
  if (const Object* root = doc.trailer.get("Root"); root && root->is_dict()) {
    const uint32_t num = doc.add_object(*root);
    doc.trailer.insert("Root", Object::reference(num, 0));
    doc.repairs_mut().push_back(fmt::format("the trailer holds /Root as a direct dictionary; stored it as object {}", num));
  }
  return doc;
}

}  // namespace quillet::cos
