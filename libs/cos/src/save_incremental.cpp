// The ordinary save: the file's bytes unchanged, followed by an update holding
// what the changes overlay records; a full rewrite when no update is possible.

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "cos/document.hpp"
#include "cos/writer.hpp"
#include "crypt/security.hpp"

namespace quillet::cos {

namespace {

// The numbers of new objects that nothing reaches: references are followed by
// number, from the trailer and the changed existing objects, through new
// objects only.
std::unordered_set<uint32_t> unreachable_new_objects(const Document& work, ByteView file) {
  std::unordered_set<uint32_t> fresh;
  std::vector<ObjectId> pending;
  for (const auto& [num, slot] : work.changes) {
    if (slot.kind != ObjectSlot::Kind::Present) continue;
    auto entry = work.xref->entry(num, file);
    if (!entry || entry->is_free()) {
      fresh.insert(num);
    } else {
      collect_references(*slot.object, pending);
    }
  }
  if (fresh.empty()) return fresh;
  for (const auto& [key, value] : work.trailer) collect_references(value, pending);
  std::unordered_set<uint32_t> marked;
  while (!pending.empty()) {
    uint32_t num = pending.back().num;
    pending.pop_back();
    if (!fresh.contains(num) || !marked.insert(num).second) continue;
    collect_references(*work.changes.at(num).object, pending);
  }
  std::unordered_set<uint32_t> skip;
  for (uint32_t num : fresh) {
    if (!marked.contains(num)) skip.insert(num);
  }
  return skip;
}

// The trailer's Size as an unsigned 32-bit number, when it is a whole number.
std::optional<uint32_t> trailer_size(const Dictionary& trailer) {
  const Object* size = trailer.get("Size");
  if (!size) return std::nullopt;
  if (auto i = size->as_integer()) return static_cast<uint32_t>(*i);
  if (auto r = size->as_real(); r && std::isfinite(*r) && *r == std::trunc(*r)) {
    int64_t v = *r >= 9223372036854775807.0 ? INT64_MAX : *r <= -9223372036854775808.0 ? INT64_MIN : int64_t(*r);
    return static_cast<uint32_t>(v);
  }
  return std::nullopt;
}

}  // namespace

Result<Bytes> Document::save(const SaveOptions& options) const {
  if (decode_limit < kFullDecodeLimit) return fail(Error::read_only());
  if (!revisions || revisions->empty() || security_changed || full_rewrite) return save_full(options);

  Document work = clone();
  work.apply_mod_date(options);
  const ByteView file = work.file ? ByteView(*work.file) : ByteView();
  const XrefRevision newest = revisions->back();
  const bool separator = file.empty() || (file.back() != '\n' && file.back() != '\r');
  uint64_t base = file.size() + (separator ? 1 : 0);
  // Offsets count from the header when the file's sections do. A lenient
  // read can find the newest section at its offset as written (white space
  // ahead of "xref") although the file counts from its header; an older
  // section found only relative to the header gives the file's convention
  // away, and readers that apply it to every section must find the update.
  const bool relative = std::any_of(revisions->begin(), revisions->end(),
                                    [](const XrefRevision& r) { return r.relative_to_header; });
  if (relative) base = base > header_offset ? base - header_offset : 0;

  std::unordered_set<uint32_t> skip;
  if (options.prune_unreachable) skip = unreachable_new_objects(work, file);

  // An update is encrypted, if at all, with the file's own handler.
  const crypt::SecurityHandler* handler = work.security.get();
  Bytes update;
  XrefRows rows;
  for (const auto& [num, slot] : work.changes) {
    const uint16_t g = slot.generation;
    if (slot.kind == ObjectSlot::Kind::Deleted || skip.contains(num)) {
      rows[num] = XrefRow{0, g, false};
      continue;
    }
    rows[num] = XrefRow{base + update.size(), g, true};
    if (handler && work.encrypt_ref != num) {
      write_indirect_object(num, g, decrypt_object(*slot.object, *handler, num, g, CryptMode::EncryptOpened), update);
    } else {
      write_indirect_object(num, g, *slot.object, update);
    }
  }

  Dictionary trailer = work.trailer;
  // Entries that belong to one cross-reference section only never carry over.
  for (std::string_view key : {"Prev", "XRefStm", "Type", "W", "Index", "Filter", "DecodeParms", "Length"}) {
    trailer.remove(key);
  }
  if (!handler) ensure_trailer_id(trailer, options.id_seed, id_nonce, file, update);
  trailer.insert("Prev", Object::integer(static_cast<int64_t>(newest.offset)));

  uint32_t size = work.next_number;
  if (auto declared = trailer_size(trailer); declared && *declared > size) size = *declared;
  // Size must cover every number the section lists, the stream's own included.
  if (!rows.empty() && rows.rbegin()->first >= size && rows.rbegin()->first < kMaxObjectNumber) {
    size = rows.rbegin()->first + 1;
  }

  if (newest.is_stream) {
    XrefMap entries;
    for (const auto& [num, row] : rows) {
      entries[num] = row.in_use ? XrefEntry::in_use(row.offset, row.generation) : XrefEntry::free(row.generation);
    }
    write_xref_stream(update, base, trailer, std::move(entries), size);
  } else {
    trailer.insert("Size", Object::integer(size));
    const uint64_t xref_offset = base + update.size();
    write_xref_table(update, rows, false);
    write_table_tail(update, trailer, xref_offset);
  }

  Bytes out;
  out.reserve(file.size() + (separator ? 1 : 0) + update.size());
  out.append(file);
  if (separator) out += '\n';
  out += update;
  return out;
}

}  // namespace quillet::cos
