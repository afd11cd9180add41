// Repairing a damaged file's index while opening: completing the index read
// from the cross-reference chain with objects found by their headers, and the
// full rebuild from object headers, object streams and trailer candidates.

#include "repair.hpp"

#include <algorithm>
#include <set>
#include <span>

#include <fmt/format.h>

#include "cos/parser.hpp"

namespace quillet::cos {

namespace {

using detail::kMaxNumber;
using HeaderMap = std::map<uint32_t, std::pair<uint64_t, uint16_t>>;

constexpr size_t kXrefMarkerWindow = 1024;
// Bytes that parsing trailer candidates may read in all (two passes over the
// file and a little more): a file made of nested "trailer <<" keywords would
// otherwise cost one pass over the rest of the file per keyword.
constexpr uint64_t kCandidateParseSlack = 1048576;
constexpr uint64_t kCandidateParsePasses = 2;

uint64_t sat_add(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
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

ByteView file_bytes(const Document& doc) { return ByteView(*doc.file); }

// ---- completing the index --------------------------------------------------------

bool object_zero_in_use(const Document& doc) {
  const auto zero = doc.xref->entry(0, file_bytes(doc));
  return zero && zero->kind == XrefEntry::Kind::InUse;
}

// Object 0 in use, or a number some section was unsure of that the index
// does not hold.
bool index_may_lack_objects(const Document& doc, bool zero_in_use) {
  bool doubtful = zero_in_use;
  for (const auto& [offset, num] : *doc.suspects) {
    if (!doc.xref->entry(num, file_bytes(doc))) {
      doubtful = true;
      break;
    }
  }
  return doubtful;
}

// The last object header of each number: its offset and generation.
HeaderMap headers_by_number(const ObjectHeaderIndex& headers) {
  HeaderMap scanned;
  for (const ObjectHeader& h : headers.headers()) scanned[h.num] = {h.offset, h.gen};
  return scanned;
}

// The entries the index lists, as a map to add to.
XrefMap listed_entries(const Xref& xref, ByteView bytes) {
  if (const XrefMap* map = xref.map()) return *map;
  XrefMap working;
  std::vector<uint32_t> listed;
  for (const XrefSectionPair& pair : xref.sections()) {
    pair.primary.numbers(listed);
    if (pair.hybrid) pair.hybrid->numbers(listed);
  }
  std::sort(listed.begin(), listed.end());
  listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
  for (uint32_t num : listed) {
    if (auto e = xref.entry(num, bytes)) working.emplace_hint(working.end(), num, *e);
  }
  return working;
}

// The row count of a table whose first subsection starts at 0 with an
// in-use row: such a table lists objects from 1 but numbers its rows from 0,
// so the object numbered by the count is the one it leaves out.
std::optional<uint32_t> count_of_table_numbered_from_zero(const Document& doc, const XrefRevision& rev) {
  const ByteView bytes = file_bytes(doc);
  const uint64_t at = rev.relative_to_header ? sat_add(rev.offset, doc.header_offset) : rev.offset;
  Parser p(bytes, static_cast<size_t>(std::min<uint64_t>(at, bytes.size())));
  if (!p.eat_keyword("xref")) return std::nullopt;
  p.count = 0;
  auto s = p.parse_object(0);
  if (!s || !s->is_integer()) return std::nullopt;
  p.count = 0;
  auto count = p.parse_object(0);
  if (!count || !count->is_integer() || *s->as_integer() != 0) return std::nullopt;
  p.skip_whitespace();
  const ByteView offset_field = p.read_regular();
  p.skip_whitespace();
  p.read_regular();  // generation
  p.skip_whitespace();
  const ByteView type_field = p.read_regular();
  const int64_t rows = *count->as_integer();
  auto first_offset = table_offset_field(offset_field);
  if (first_offset && *first_offset != 0 && type_field == "n" && rows >= 1 && rows <= int64_t(kMaxNumber)) {
    return static_cast<uint32_t>(rows);
  }
  return std::nullopt;
}

// The numbers the index may lack: those that tables numbered from zero leave
// out (when object 0 is in use), and every number a section was unsure of.
std::set<uint32_t> numbers_worth_completing(const Document& doc, bool zero_in_use) {
  std::set<uint32_t> wanted;
  if (zero_in_use) {
    for (const XrefRevision& rev : *doc.revisions) {
      if (rev.is_stream) continue;
      if (auto num = count_of_table_numbered_from_zero(doc, rev)) wanted.insert(*num);
    }
  }
  for (const auto& [offset, num] : *doc.suspects) wanted.insert(num);
  return wanted;
}

// ---- rebuilding the index ----------------------------------------------------------

struct HeaderScan {
  XrefMap map;
  std::vector<uint32_t> order;            // numbers in file order, repeats included
  std::vector<uint64_t> xref_candidates;  // headers of objects that may be cross-reference streams
};

// An index of every object header in the file, the later header of a number winning.
HeaderScan index_object_headers(const Document& doc) {
  const ByteView bytes = file_bytes(doc);
  const size_t n = bytes.size();
  HeaderScan scan;
  for (const ObjectHeader& h : doc.header_scan->headers()) {
    scan.map.insert_or_assign(h.num, XrefEntry::in_use(h.offset, h.gen));
    scan.order.push_back(h.num);
    const size_t from = std::min<uint64_t>(h.body, n);
    if (bytes.substr(from, std::min(kXrefMarkerWindow, n - from)).find("/XRef") != ByteView::npos) {
      scan.xref_candidates.push_back(h.offset);
    }
  }
  return scan;
}

// Adds the members of the object streams the index reaches. Objects found by
// their own header win over copies inside object streams.
void add_object_stream_members(const Document& doc, const std::vector<uint32_t>& order, XrefMap& map) {
  const ByteView bytes = file_bytes(doc);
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
}

// A trailer written after a "trailer" keyword, or the dictionary of a
// cross-reference stream object.
struct TrailerCandidate {
  uint64_t position;
  bool is_keyword;  // "trailer" keyword, else a cross-reference stream object
};

std::vector<TrailerCandidate> trailer_candidates(ByteView bytes, std::span<const uint64_t> xref_candidates) {
  std::vector<TrailerCandidate> candidates;
  for (size_t at = bytes.find("trailer"); at != ByteView::npos; at = bytes.find("trailer", at + 7)) {
    candidates.push_back({at, true});
  }
  for (uint64_t offset : xref_candidates) candidates.push_back({offset, false});
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const TrailerCandidate& a, const TrailerCandidate& b) { return a.position > b.position; });
  return candidates;
}

// The dictionary of one candidate, if it has one; the bytes parsed are added
// to `parsed_bytes`.
std::optional<Dictionary> candidate_dictionary(const Document& doc, const TrailerCandidate& c, uint64_t& parsed_bytes) {
  const ByteView bytes = file_bytes(doc);
  const size_t n = bytes.size();
  std::optional<Dictionary> dict;
  if (c.is_keyword) {
    Parser p(bytes, static_cast<size_t>(c.position + 7));
    p.skip_whitespace();
    // Only a dictionary can be a trailer; nothing else needs parsing.
    if (p.pos + 1 >= n || bytes[p.pos] != '<' || bytes[p.pos + 1] != '<') return std::nullopt;
    const size_t start = p.pos;
    auto object = p.parse_object(0);
    parsed_bytes = sat_add(parsed_bytes, (object ? p.pos : std::max<uint64_t>(p.pos, object.error().offset())) - start);
    if (object && object->is_dict()) dict = std::move(*object->as_dict());
  } else {
    auto object = parse_indirect_object(bytes, c.position, doc.file, LengthResolver{}, doc.endstreams.get());
    if (object) {
      if (const Stream* s = object->object.as_stream()) {
        parsed_bytes = sat_add(parsed_bytes, s->data.end > c.position ? s->data.end - c.position : 0);
        if (const Object* type = s->dict.get("Type"); type && type->is_name("XRef")) dict = s->dict;
      }
    } else {
      parsed_bytes = sat_add(parsed_bytes,
                             object.error().offset() > c.position ? object.error().offset() - c.position : 0);
    }
  }
  return dict;
}

// The trailer candidate reaching a catalog wins, then the later one. Looked
// at from the end of the file, the first that reaches a catalog decides, so
// most files stop after one or two parses.
std::optional<Dictionary> best_trailer_candidate(const Document& doc, std::span<const uint64_t> xref_candidates) {
  const ByteView bytes = file_bytes(doc);
  const uint64_t parse_budget = sat_add(kCandidateParseSlack, uint64_t(bytes.size()) * kCandidateParsePasses);
  uint64_t parsed_bytes = 0;
  std::optional<Dictionary> best;
  int best_score = 2;
  for (const TrailerCandidate& c : trailer_candidates(bytes, xref_candidates)) {
    if (parsed_bytes > parse_budget) break;
    std::optional<Dictionary> dict = candidate_dictionary(doc, c, parsed_bytes);
    if (!dict) continue;
    const int score = catalog_score(doc, c.position, *dict).first;
    if (score == 2) continue;
    if (best_score == 2 || (score == 1 && best_score == 0)) {
      best = std::move(dict);
      best_score = score;
    }
    if (score == 1) break;
  }
  return best;
}

// With no usable trailer: a trailer naming the first object of /Type /Catalog.
std::optional<Dictionary> trailer_of_first_catalog(const Document& doc) {
  const ByteView bytes = file_bytes(doc);
  for (uint32_t num : doc.xref->in_use_numbers(bytes)) {
    auto entry = doc.xref->entry(num, bytes);
    if (entry && entry->kind == XrefEntry::Kind::InUse && !may_hold(bytes, entry->offset, "Catalog")) continue;
    auto loaded = doc.load_object(num);
    if (!loaded) continue;
    const Dictionary* d = (*loaded)->as_dict();
    if (!d || !d->get("Type") || !d->get("Type")->is_name("Catalog")) continue;
    Dictionary trailer;
    trailer.insert("Root", Object::reference(num, doc.generation(num)));
    return trailer;
  }
  return std::nullopt;
}

}  // namespace

std::pair<int, uint64_t> catalog_score(const Document& doc, uint64_t position, const Dictionary& candidate) {
  // A catalog written straight into the trailer is usable too (open then
  // stores it as an object of its own).
  if (const Object* root = candidate.get("Root"); root && root->is_dict()) {
    return {detail::is_catalog(*root) ? 1 : 2, position};
  }
  auto root = candidate.get_reference("Root");
  if (!root) return {2, position};
  auto loaded = doc.load_object(root->num);
  if (!loaded || !(*loaded)->is_dict()) return {2, position};
  return {detail::is_catalog(**loaded) ? 1 : 0, position};
}

namespace detail {

bool is_catalog(const Object& object) {
  const Dictionary* d = object.as_dict();
  if (!d) return false;
  if (const Object* type = d->get("Type"); type && type->is_name("Catalog")) return true;
  return d->contains("Pages");
}

void complete_index_from_headers(Document& doc) {
  const bool zero_in_use = object_zero_in_use(doc);
  if (!index_may_lack_objects(doc, zero_in_use)) return;

  HeaderMap scanned = headers_by_number(*doc.header_scan);
  XrefMap working = listed_entries(*doc.xref, file_bytes(doc));
  const std::set<uint32_t> wanted = numbers_worth_completing(doc, zero_in_use);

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
  doc.header_index = std::make_shared<const HeaderMap>(std::move(scanned));
}

Result<void> rebuild_index_from_headers(Document& doc) {
  if (doc.xref->has_entries()) {
    doc.repairs_mut().push_back(
        "cross-reference data does not lead to a valid catalog; rebuilding from object headers");
  }
  HeaderScan scan = index_object_headers(doc);
  if (scan.map.empty()) return fail(Error::syntax("no objects found", 0));
  // Object streams are read through the index of headers alone.
  doc.xref = std::make_shared<const Xref>(Xref::from_map(scan.map));
  if (auto r = empty_cache(*doc.object_cache); !r) return fail(r.error());

  add_object_stream_members(doc, scan.order, scan.map);
  const size_t rebuilt_entries = scan.map.size();
  doc.xref = std::make_shared<const Xref>(Xref::from_map(std::move(scan.map)));
  if (auto r = empty_cache(*doc.object_cache); !r) return fail(r.error());

  std::optional<Dictionary> trailer = best_trailer_candidate(doc, scan.xref_candidates);
  if (!trailer) trailer = trailer_of_first_catalog(doc);
  if (!trailer) return fail(Error::syntax("no document catalog found", 0));
  for (const char* key : {"Prev", "XRefStm", "Type", "W", "Index", "Filter", "DecodeParms", "Length"})
    trailer->remove(key);
  doc.trailer = std::move(*trailer);
  doc.revisions = std::make_shared<const std::vector<XrefRevision>>();
  doc.repairs_mut().push_back(fmt::format("rebuilt cross-reference index from {} object headers", rebuilt_entries));
  return {};
}

}  // namespace detail

}  // namespace quillet::cos
