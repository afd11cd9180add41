// Opening a document: the header, the cross-reference chain, the security
// handler, the catalog check, and the numbering of new objects. Repairs to a
// damaged index are repair.cpp's. Every workaround becomes one line of the
// repair log.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "cos/document.hpp"
#include "cos/text.hpp"
#include "load_watch.hpp"
#include "repair.hpp"

namespace quillet::cos {

namespace {

using detail::kMaxNumber;

constexpr size_t kHeaderSearch = 1024;
constexpr size_t kObjSearch = 4096;

std::atomic<uint64_t> parses{0};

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

// The document reads `file`: fresh indexes of its stream ends and object headers.
void attach_file(Document& doc, SharedBytes file) {
  doc.endstreams = std::make_shared<EndstreamIndex>(ByteView(*file));
  doc.header_scan = std::make_shared<ObjectHeaderIndex>(file);
  doc.file = std::move(file);
}

// The version and position of the %PDF- header in the first kilobyte. A file
// without one still reads as PDF 1.4 when an object header comes early.
Result<void> read_header(Document& doc) {
  const ByteView bytes(*doc.file);
  const size_t n = bytes.size();
  std::optional<size_t> header;
  if (n >= 5) {
    const size_t window = std::min(n, kHeaderSearch);
    if (size_t at = bytes.substr(0, window).find("%PDF-"); at != ByteView::npos) header = at;
  }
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
  return {};
}

// Takes the trailer, index and revisions of the cross-reference chain that
// startxref leads to; false (with a note) when the chain is unreadable.
bool adopt_xref_chain(Document& doc) {
  auto chain = doc.read_xref_chain(doc.repairs_mut());
  if (!chain) {
    doc.repairs_mut().push_back(
        fmt::format("cross-reference data unreadable ({}); rebuilding from object headers", chain.error().message()));
    return false;
  }
  doc.trailer = std::move(chain->trailer);
  doc.xref = std::make_shared<const Xref>(std::move(chain->xref));
  doc.revisions = std::make_shared<const std::vector<XrefRevision>>(std::move(chain->revisions));
  doc.suspects = std::make_shared<const XrefSuspects>(std::move(chain->suspects));
  return true;
}

// Authenticates against the trailer's /Encrypt, if it has one.
Result<void> load_security_handler(Document& doc, const OpenCredentials& credentials) {
  if (const Object* encrypt = doc.trailer.get("Encrypt")) return doc.open_security(*encrypt, credentials);
  return {};
}

// Whether the trailer's /Root, by reference or written in place, is a catalog.
bool trailer_reaches_catalog(const Document& doc) {
  if (auto root = doc.trailer.get_reference("Root")) {
    auto loaded = doc.load_object(root->num);
    return loaded && detail::is_catalog(**loaded);
  }
  if (const Object* direct = doc.trailer.get("Root"); direct && direct->is_dict()) return detail::is_catalog(*direct);
  return false;
}

// One note for the first object the watched loads found only through a fallback.
void note_fallback_load(Document& doc, const detail::LoadFallbackWatch& watch) {
  if (!watch.first()) return;
  const detail::LoadFallbackHit& hit = *watch.first();
  doc.repairs_mut().push_back(
      hit.how == detail::LoadFallback::HeaderOffset
          ? fmt::format("object {} was not at its indexed offset; found it counting from the %PDF- header", hit.num)
          : fmt::format("object {} was not at its indexed offset; found by its header", hit.num));
}

// The largest object number can never be given out again: an index listing it drops it.
void drop_exhausted_object_number(Document& doc) {
  const XrefMap* map = doc.xref->map();
  if (!map || map->empty() || map->rbegin()->first != kMaxNumber) return;
  XrefMap trimmed = *map;
  trimmed.erase(kMaxNumber);
  doc.xref = std::make_shared<const Xref>(Xref::from_map(std::move(trimmed)));
  doc.repairs_mut().push_back("skipped exhausted xref object number 4294967295");
}

// New objects take numbers past both the trailer's /Size and the largest
// number in the index.
void choose_next_object_number(Document& doc) {
  const uint32_t largest = doc.xref->max_number();
  int64_t size = std::max<int64_t>(whole(doc.trailer.get("Size")).value_or(0), 0);
  if (size >= int64_t(kMaxNumber)) {
    doc.repairs_mut().push_back("exhausted trailer /Size; new objects use unused object numbers");
    size = kMaxNumber;
  }
  const uint32_t after_largest = largest == kMaxNumber ? kMaxNumber : largest + 1;
  doc.next_number = std::max(static_cast<uint32_t>(size), after_largest);
}

// Everything else reaches the catalog by reference (and saving writes it as
// an object): a direct one becomes an object under a fresh number.
void store_direct_catalog(Document& doc) {
  const Object* root = doc.trailer.get("Root");
  if (!root || !root->is_dict()) return;
  const uint32_t num = doc.add_object(*root);
  doc.trailer.insert("Root", Object::reference(num, 0));
  doc.repairs_mut().push_back(
      fmt::format("the trailer holds /Root as a direct dictionary; stored it as object {}", num));
}

}  // namespace

uint64_t parse_count() noexcept { return parses.load(std::memory_order_relaxed); }

Result<Document> Document::reopen_with_security(const Document& existing, SharedBytes file) {
  if (existing.security) {
    return open(std::move(file),
                OpenCredentials{OpenCredentials::ReuseSecurity{existing.first_id_string(), existing.security}},
                existing.decode_limit);
  }
  return open(std::move(file), OpenCredentials::none(), existing.decode_limit);
}

Result<Document> Document::open(SharedBytes file, OpenCredentials credentials, uint64_t decode_limit) {
  parses.fetch_add(1, std::memory_order_relaxed);
  if (!file) file = std::make_shared<const Bytes>();
  Document doc{Raw{}};
  attach_file(doc, std::move(file));
  if (auto r = read_header(doc); !r) return fail(r.error());
  doc.decode_limit = std::min(decode_limit, kFullDecodeLimit);

  bool rebuild = true;
  if (adopt_xref_chain(doc)) {
    detail::complete_index_from_headers(doc);
    // Loads of the checks below that find an object only through a fallback
    // are worth one note, when the index they used is kept.
    detail::LoadFallbackWatch watch;
    if (auto r = load_security_handler(doc, credentials); !r) return fail(r.error());
    rebuild = !trailer_reaches_catalog(doc);
    if (!rebuild) note_fallback_load(doc, watch);
  }
  if (rebuild) {
    if (auto r = detail::rebuild_index_from_headers(doc); !r) return fail(r.error());
    if (auto r = load_security_handler(doc, credentials); !r) return fail(r.error());
  }

  drop_exhausted_object_number(doc);
  choose_next_object_number(doc);
  store_direct_catalog(doc);
  return doc;
}

}  // namespace quillet::cos
