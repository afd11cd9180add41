// The document object store: the changes overlay, numbering of new objects,
// reads that never fail, captured states, copies and snapshots, the repair
// log, revision ends and bringing one document in line with another.

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "cos/document.hpp"
#include "cos/parser.hpp"
#include "keyed_hash.hpp"

namespace quillet::cos {

KeyedNumberHash::KeyedNumberHash() : key0(detail::random_u64()), key1(detail::random_u64()) {}

size_t KeyedNumberHash::operator()(uint32_t num) const noexcept {
  return static_cast<size_t>(detail::keyed_mix(num, key0, key1));
}

namespace {

constexpr uint32_t kMaxNumber = std::numeric_limits<uint32_t>::max();

std::shared_ptr<const void> fresh_token() { return std::make_shared<const int>(0); }

}  // namespace

// ---- construction -----------------------------------------------------------

Document::Document(Raw)
    : file(std::make_shared<const Bytes>()),
      base(fresh_token()),
      xref(std::make_shared<const Xref>()),
      revisions(std::make_shared<const std::vector<XrefRevision>>()),
      suspects(std::make_shared<const XrefSuspects>()),
      header_index(std::make_shared<const std::map<uint32_t, std::pair<uint64_t, uint16_t>>>()),
      repairs(std::make_shared<const std::vector<std::string>>()),
      object_cache(std::make_shared<ObjectCache>()),
      objstm_cache(std::make_shared<ObjstmCache>()) {
  endstreams = std::make_shared<EndstreamIndex>(ByteView(*file));
  header_scan = std::make_shared<ObjectHeaderIndex>(file);
}

Document::Document() : Document(Raw{}) {
  version = "1.7";
  Dictionary pages;
  pages.insert("Type", Object::name("Pages"));
  pages.insert("Kids", Object(Array{}));
  pages.insert("Count", Object::integer(0));
  const uint32_t pages_num = add_dictionary(std::move(pages));
  Dictionary catalog;
  catalog.insert("Type", Object::name("Catalog"));
  catalog.insert("Pages", Object::reference(pages_num, 0));
  const uint32_t catalog_num = add_dictionary(std::move(catalog));
  trailer.insert("Root", Object::reference(catalog_num, 0));
}

// ---- the overlay --------------------------------------------------------------

uint32_t Document::add_object(Object object) {
  const uint32_t num = next_object_number();
  Object trimmed = trim_stream_buffer(std::move(object));
  changes[num] = ObjectSlot{ObjectSlot::Kind::Present, 0, std::make_shared<const Object>(std::move(trimmed))};
  return num;
}

uint32_t Document::add_dictionary(Dictionary dict) { return add_object(Object(std::move(dict))); }

void Document::set_object(uint32_t num, uint16_t gen, Object object) {
  Object trimmed = trim_stream_buffer(std::move(object));
  changes[num] = ObjectSlot{ObjectSlot::Kind::Present, gen, std::make_shared<const Object>(std::move(trimmed))};
  if (num >= next_number) next_number = num == kMaxNumber ? kMaxNumber : num + 1;
}

void Document::delete_object(uint32_t num, uint16_t gen) {
  const uint16_t next_gen = gen == std::numeric_limits<uint16_t>::max() ? gen : static_cast<uint16_t>(gen + 1);
  changes[num] = ObjectSlot{ObjectSlot::Kind::Deleted, next_gen, nullptr};
}

uint16_t Document::generation(uint32_t num) const {
  if (auto it = changes.find(num); it != changes.end()) return it->second.generation;
  if (xref) {
    if (auto e = xref->entry(num, file_bytes()); e && e->kind != XrefEntry::Kind::Compressed) return e->generation;
  }
  return 0;
}

uint32_t Document::next_object_number() {
  uint32_t candidate = (next_number >= 1 && next_number < kMaxNumber) ? next_number : 1;
  const ByteView bytes = file_bytes();
  auto taken = [&](uint32_t n) { return changes.contains(n) || (xref && xref->entry(n, bytes).has_value()); };
  // Every number cannot be taken: the index and the overlay hold far fewer
  // entries than there are numbers, so this ends.
  while (taken(candidate)) candidate = candidate >= kMaxNumber - 1 ? 1 : candidate + 1;
  next_number = std::max(next_number, candidate + 1);
  return candidate;
}

std::vector<uint32_t> Document::object_numbers() const {
  std::vector<uint32_t> indexed = xref ? xref->in_use_numbers(file_bytes()) : std::vector<uint32_t>{};
  std::vector<uint32_t> out;
  out.reserve(indexed.size() + changes.size());
  auto it = indexed.begin();
  for (const auto& [num, slot] : changes) {
    while (it != indexed.end() && *it < num) out.push_back(*it++);
    if (it != indexed.end() && *it == num) ++it;
    if (slot.kind == ObjectSlot::Kind::Present) out.push_back(num);
  }
  out.insert(out.end(), it, indexed.end());
  return out;
}

std::vector<uint32_t> Document::changed_numbers() const {
  std::vector<uint32_t> out;
  out.reserve(changes.size());
  for (const auto& entry : changes) out.push_back(entry.first);
  return out;
}

// ---- reads --------------------------------------------------------------------

ObjectRef Document::get_object(uint32_t num) const {
  auto loaded = load_object(num);
  if (!loaded || !*loaded) return std::make_shared<const Object>();
  return std::move(*loaded);
}

ObjectRef Document::resolve(const Object& object) const {
  if (auto id = object.as_reference()) return get_object(id->num);
  return std::make_shared<const Object>(object);
}

std::optional<Dictionary> Document::resolve_dictionary(const Object& object) const {
  const Object* target = &object;
  ObjectRef held;
  if (auto id = object.as_reference()) {
    held = get_object(id->num);
    target = held.get();
  }
  if (const Dictionary* d = target->dict_or_stream_dict()) return *d;
  return std::nullopt;
}

std::optional<ObjectId> Document::root_id() const { return trailer.get_reference("Root"); }

Object Document::trim_stream_buffer(Object object) const {
  Stream* stream = object.as_stream();
  if (!stream) return object;
  const SharedBytes& buffer = stream->data.buffer;
  if (!buffer || buffer == file) return object;
  const size_t start = stream->data.start, end = stream->data.end;
  const size_t view = end < start ? 0 : end - start;
  if (view >= buffer->size()) return object;
  // A view into a foreign buffer keeps only its own bytes alive.
  const bool fits = start <= end && end <= buffer->size();
  stream->data = StreamData::from_vec(fits ? Bytes(buffer->data() + start, view) : Bytes());
  return object;
}

// ---- states, copies, snapshots ------------------------------------------------

DocumentState Document::state() const {
  DocumentState s;
  s.trailer = trailer;
  s.base = base;
  if (!changes.empty()) s.changes = changes;
  return s;
}

bool DocumentState::is_current(const Document& doc) const {
  auto token = base.lock();
  if (!token || token != doc.base) return false;
  if (!(trailer == doc.trailer)) return false;
  if (changes.size() != doc.changes.size()) return false;
  auto a = changes.begin();
  for (auto b = doc.changes.begin(); b != doc.changes.end(); ++a, ++b) {
    if (a->first != b->first || a->second.kind != b->second.kind || a->second.generation != b->second.generation) {
      return false;
    }
    if (a->second.kind == ObjectSlot::Kind::Present && a->second.object != b->second.object) return false;
  }
  return true;
}

DocumentSnapshot Document::snapshot() const {
  DocumentSnapshot s{clone(), 0};
  s.document.object_cache = std::make_shared<ObjectCache>();
  s.document.objstm_cache = std::make_shared<ObjstmCache>();
  return s;
}

StoredObjectCursor Document::stored_object_cursor(std::vector<uint32_t> numbers) const {
  StoredObjectCursor c{snapshot(), std::move(numbers), 0};
  c.snapshot.document.changes.clear();
  return c;
}

// ---- the repair log -------------------------------------------------------------

void Document::add_repair_note(std::string message) {
  auto next = std::make_shared<std::vector<std::string>>();
  if (repairs) {
    next->reserve(repairs->size() + 1);
    *next = *repairs;
  }
  next->push_back(std::move(message));
  repairs = std::move(next);
  repairs_owned_ = nullptr;
}

std::vector<std::string>& Document::repairs_mut() {
  // Only a list this function made itself and nobody else holds may be
  // written in place; anything else is copied first.
  if (!repairs || repairs.get() != repairs_owned_ || repairs.use_count() != 1) {
    auto own = repairs ? std::make_shared<std::vector<std::string>>(*repairs)
                       : std::make_shared<std::vector<std::string>>();
    repairs_owned_ = own.get();
    repairs = own;
    return *own;
  }
  return const_cast<std::vector<std::string>&>(*repairs);
}

// ---- revision ends and index checks --------------------------------------------

std::vector<uint64_t> Document::revision_ends() const {
  std::vector<uint64_t> ends;
  if (!revisions) return ends;
  const ByteView bytes = file_bytes();
  for (const XrefRevision& rev : *revisions) {
    uint64_t from = rev.offset > std::numeric_limits<uint64_t>::max() - header_offset
                        ? std::numeric_limits<uint64_t>::max()
                        : rev.offset + header_offset;
    from = std::min<uint64_t>(from, bytes.size());
    if (bytes.size() - from < 5) continue;
    const size_t at = bytes.find("%%EOF", static_cast<size_t>(from));
    if (at == ByteView::npos) continue;
    size_t end = at + 5;
    for (int i = 0; i < 2 && end < bytes.size() && (bytes[end] == '\r' || bytes[end] == '\n'); ++i) ++end;
    if (ends.empty() || end > ends.back()) ends.push_back(end);
  }
  return ends;
}

bool Document::xref_entry_matches(uint32_t num) const {
  if (!xref) return true;
  const ByteView bytes = file_bytes();
  auto entry = xref->entry(num, bytes);
  if (!entry || entry->kind == XrefEntry::Kind::Free) return true;
  if (entry->kind == XrefEntry::Kind::InUse) {
    auto at = [&](uint64_t offset) {
      auto parsed = parse_indirect_object(bytes, offset, file, LengthResolver{}, endstreams.get());
      return parsed && parsed->num == num;
    };
    if (at(entry->offset)) return true;
    if (header_offset == 0) return false;
    const uint64_t shifted = entry->offset > std::numeric_limits<uint64_t>::max() - header_offset
                                 ? std::numeric_limits<uint64_t>::max()
                                 : entry->offset + header_offset;
    return at(shifted);
  }
  auto stream = load_object_stream(entry->stream);
  if (!stream) return false;
  const auto& entries = (*stream)->entries;
  return entry->index < entries.size() && entries[entry->index].valid && entries[entry->index].num == num;
}

Result<void> Document::apply_differences(const Document& other) {
  const std::vector<uint32_t> mine = object_numbers();
  const std::vector<uint32_t> theirs = other.object_numbers();
  std::vector<uint32_t> deleted;
  std::set_difference(mine.begin(), mine.end(), theirs.begin(), theirs.end(), std::back_inserter(deleted));
  std::vector<uint32_t> changed;
  {
    DocumentSnapshot a = snapshot();
    DocumentSnapshot b = other.snapshot();
    for (uint32_t num : theirs) {
      if (std::binary_search(mine.begin(), mine.end(), num) && generation(num) == other.generation(num)) {
        auto x = load_object_trimmed(a, num);
        if (!x) return fail(x.error());
        auto y = load_object_trimmed(b, num);
        if (!y) return fail(y.error());
        if (**x == **y) continue;
      }
      changed.push_back(num);
    }
  }
  for (uint32_t num : deleted) delete_object(num, generation(num));
  DocumentSnapshot source = other.snapshot();
  for (uint32_t num : changed) {
    auto object = load_object_trimmed(source, num);
    if (!object) return fail(object.error());
    set_object(num, other.generation(num), Object(**object));
  }
  trailer = other.trailer;
  return {};
}

}  // namespace quillet::cos
