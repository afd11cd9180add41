// Object loading: the overlay, the object cache, parsing at indexed offsets
// with three fallbacks, object streams, /Length resolution, cycle checks and
// cache trimming.
//
// The cache locks are held only for lookups, insertions, copies, size
// measurements and evictions, never while parsing, decoding, decrypting or
// loading nested objects, and never together.

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "cos/document.hpp"
#include "cos/parser.hpp"
#include "crypt/security.hpp"
#include "load_watch.hpp"

namespace quillet::cos {

namespace {

constexpr uint64_t kMaxU64 = std::numeric_limits<uint64_t>::max();

uint64_t sat_add(uint64_t a, uint64_t b) { return a > kMaxU64 - b ? kMaxU64 : a + b; }

// The nested loads in progress on this thread, outermost first, and the
// /Length values resolved during the current outermost load.
struct ThreadLoads {
  std::vector<uint32_t> stack;
  std::unordered_map<uint32_t, std::optional<int64_t>, KeyedNumberHash> lengths{16, KeyedNumberHash()};
};

ThreadLoads& thread_loads() {
  thread_local ThreadLoads loads;
  return loads;
}

// Ends a nested load on every way out of it.
struct LoadGuard {
  LoadGuard() = default;
  LoadGuard(const LoadGuard&) = delete;
  LoadGuard& operator=(const LoadGuard&) = delete;
  ~LoadGuard() { end_load(); }
};

// Runs f on a cache's map under its lock. A poisoned lock fails; an
// exception escaping f poisons it.
template <class Cache, class F>
auto locked(Cache& cache, F&& f) -> Result<decltype(f(cache.map))> {
  std::lock_guard lock(cache.mutex);
  if (cache.poisoned) return fail(Error::lock_poisoned());
  try {
    if constexpr (std::is_void_v<decltype(f(cache.map))>) {
      f(cache.map);
      return {};
    } else {
      return f(cache.map);
    }
  } catch (...) {
    cache.poisoned = true;
    return fail(Error::lock_poisoned());
  }
}

// /N and /First: an integer, or a real without fraction (saturating); anything else 0.
int64_t whole_number(const Dictionary& dict, ByteView key) {
  const Object* value = dict.get(key);
  if (!value) return 0;
  if (auto i = value->as_integer()) return *i;
  if (auto r = value->as_real()) {
    if (!std::isfinite(*r) || *r != std::trunc(*r)) return 0;
    if (*r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (*r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(*r);
  }
  return 0;
}

uint64_t objstm_size(const ObjectStream& s) {
  const uint64_t slots = s.reserved > kMaxU64 / kObjstmEntrySize ? kMaxU64 : s.reserved * kObjstmEntrySize;
  return sat_add(slots, s.data ? s.data->size() : 0);
}

thread_local detail::LoadFallbackWatch* current_watch = nullptr;

}  // namespace

namespace detail {

LoadFallbackWatch::LoadFallbackWatch() : outer_(current_watch) { current_watch = this; }
LoadFallbackWatch::~LoadFallbackWatch() { current_watch = outer_; }

void note_load_fallback(uint32_t num, LoadFallback how) {
  if (current_watch && !current_watch->first_) current_watch->first_ = LoadFallbackHit{num, how};
}

}  // namespace detail

void end_load() {
  ThreadLoads& loads = thread_loads();
  if (!loads.stack.empty()) loads.stack.pop_back();
  if (loads.stack.empty()) loads.lengths.clear();
}

// ---- the header index ---------------------------------------------------------

void ObjectHeaderIndex::build() const {
  headers_ = scan_object_headers(file_ ? ByteView(*file_) : ByteView());
  by_number_.resize(headers_.size());
  for (uint32_t i = 0; i < by_number_.size(); ++i) by_number_[i] = i;
  std::stable_sort(by_number_.begin(), by_number_.end(),
                   [&](uint32_t a, uint32_t b) { return headers_[a].num < headers_[b].num; });
}

const std::vector<ObjectHeader>& ObjectHeaderIndex::headers() const {
  std::call_once(once_, [this] { build(); });
  return headers_;
}

std::span<const uint32_t> ObjectHeaderIndex::of_number(uint32_t num) const {
  std::call_once(once_, [this] { build(); });
  auto lo = std::partition_point(by_number_.begin(), by_number_.end(),
                                 [&](uint32_t i) { return headers_[i].num < num; });
  auto hi = std::partition_point(lo, by_number_.end(), [&](uint32_t i) { return headers_[i].num == num; });
  return std::span<const uint32_t>(by_number_.data() + (lo - by_number_.begin()), static_cast<size_t>(hi - lo));
}

const ObjectHeaderIndex& Document::headers() const {
  if (header_scan && header_scan->file() == file) return *header_scan;
  // A document whose file was replaced without its index gets one kept per
  // thread for the last file asked about.
  thread_local std::shared_ptr<ObjectHeaderIndex> spare;
  if (!spare || spare->file() != file) spare = std::make_shared<ObjectHeaderIndex>(file);
  return *spare;
}

// ---- loading --------------------------------------------------------------------

std::optional<Object> Document::decrypted(Object object, uint32_t num, uint16_t gen) const {
  if (security && encrypt_ref != num) return decrypt_object(object, *security, num, gen, CryptMode::Decrypt);
  return object;
}

std::optional<int64_t> Document::resolve_length(uint32_t num, uint16_t /*gen*/) const {
  ThreadLoads& loads = thread_loads();
  if (auto it = loads.lengths.find(num); it != loads.lengths.end()) return it->second;
  std::optional<int64_t> value;
  if (auto loaded = load_object(num)) {
    const Object& object = **loaded;
    if (auto i = object.as_integer()) {
      value = *i;
    } else if (auto r = object.as_real()) {
      if (std::isfinite(*r) && *r == std::trunc(*r)) {
        if (*r >= 9223372036854775807.0) {
          value = std::numeric_limits<int64_t>::max();
        } else if (*r <= -9223372036854775808.0) {
          value = std::numeric_limits<int64_t>::min();
        } else {
          value = static_cast<int64_t>(*r);
        }
      }
    }
  }
  // Outside any load the cache would outlive the load it belongs to (and
  // could then answer for another document): keep it only inside one.
  if (!loads.stack.empty()) loads.lengths[num] = value;
  return value;
}

std::optional<Object> Document::parse_object_at(uint32_t num, uint64_t offset) const {
  auto resolver = [this](uint32_t n, uint16_t g) { return resolve_length(n, g); };
  auto parsed = parse_indirect_object(file_bytes(), offset, file, resolver, endstreams.get());
  if (!parsed || parsed->num != num) return std::nullopt;
  return decrypted(std::move(parsed->object), parsed->num, parsed->gen);
}

std::optional<int64_t> ObjectHeaderIndex::remembered(uint32_t num) const {
  std::lock_guard lock(memo_mutex_);
  auto it = memo_.find(num);
  if (it == memo_.end()) return std::nullopt;
  return it->second;
}

void ObjectHeaderIndex::remember(uint32_t num, int64_t position) const {
  std::lock_guard lock(memo_mutex_);
  memo_.insert_or_assign(num, position);
}

std::optional<Document::FoundObject> Document::find_object_header(uint32_t num) const {
  // One scan of the file per document serves every lookup, and each
  // number's outcome is kept: the last header of the number that parses is
  // the one the file means, and damaged copies are parsed only once.
  const ObjectHeaderIndex& index = headers();
  const auto& all = index.headers();
  const ByteView bytes = file_bytes();
  auto parse_at = [&](uint32_t position) -> std::optional<FoundObject> {
    auto parsed = parse_indirect_object(bytes, all[position].offset, file, LengthResolver{}, endstreams.get());
    if (!parsed || parsed->num != num) return std::nullopt;
    return FoundObject{parsed->num, parsed->gen, std::move(parsed->object)};
  };
  if (auto known = index.remembered(num)) {
    if (*known < 0) return std::nullopt;
    return parse_at(static_cast<uint32_t>(*known));
  }
  const auto positions = index.of_number(num);
  for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
    if (auto found = parse_at(*it)) {
      index.remember(num, *it);
      return found;
    }
  }
  index.remember(num, -1);
  return std::nullopt;
}

Result<ObjectRef> Document::load_object(uint32_t num) const {
  if (auto it = changes.find(num); it != changes.end()) {
    if (it->second.kind == ObjectSlot::Kind::Deleted || !it->second.object) return std::make_shared<const Object>();
    return it->second.object;
  }
  auto hit = locked(*object_cache, [&](auto& map) -> ObjectRef {
    auto it = map.find(num);
    return it == map.end() ? nullptr : it->second;
  });
  if (!hit) return fail(hit.error());
  if (*hit) return std::move(*hit);

  ThreadLoads& loads = thread_loads();
  if (loads.stack.size() >= kMaxNestedLoads ||
      std::find(loads.stack.begin(), loads.stack.end(), num) != loads.stack.end()) {
    return fail(Error::syntax(fmt::format("reference cycle while loading object {}", num), 0));
  }
  loads.stack.push_back(num);
  LoadGuard guard;

  auto object = load_uncached(num);
  if (!object) return object;
  auto inserted = locked(*object_cache, [&](auto& map) { map.insert_or_assign(num, *object); });
  if (!inserted) return fail(inserted.error());
  if (auto trimmed = trim_object_cache(num, **object); !trimmed) return fail(trimmed.error());
  return object;
}

Result<ObjectRef> Document::load_uncached(uint32_t num) const {
  const ByteView bytes = file_bytes();
  auto entry = xref ? xref->entry(num, bytes) : std::nullopt;
  if (!entry || entry->kind == XrefEntry::Kind::Free) return std::make_shared<const Object>();

  if (entry->kind == XrefEntry::Kind::InUse) {
    std::optional<Object> found = parse_object_at(num, entry->offset);
    if (!found && header_offset != 0) {
      found = parse_object_at(num, sat_add(entry->offset, header_offset));
      if (found) detail::note_load_fallback(num, detail::LoadFallback::HeaderOffset);
    }
    if (!found && header_index) {
      if (auto it = header_index->find(num); it != header_index->end()) found = parse_object_at(num, it->second.first);
      if (found) detail::note_load_fallback(num, detail::LoadFallback::ByHeader);
    }
    if (!found) {
      if (auto by_header = find_object_header(num)) {
        found = decrypted(std::move(by_header->object), by_header->num, by_header->gen);
        if (found) detail::note_load_fallback(num, detail::LoadFallback::ByHeader);
      }
    }
    if (!found) return fail(Error::missing_object(num));
    return std::make_shared<const Object>(std::move(*found));
  }

  auto stream = load_object_stream(entry->stream);
  if (!stream) return fail(stream.error());
  const ObjectStream& os = **stream;
  const ObjectStreamEntry* chosen = nullptr;
  if (entry->index < os.entries.size() && os.entries[entry->index].valid && os.entries[entry->index].num == num) {
    chosen = &os.entries[entry->index];
  } else {
    for (const ObjectStreamEntry& e : os.entries) {
      if (e.valid && e.num == num) {
        chosen = &e;
        break;
      }
    }
  }
  if (!chosen) return fail(Error::missing_object(num));
  const ByteView data = os.data ? ByteView(*os.data) : ByteView();
  Parser parser(data, static_cast<size_t>(std::min<uint64_t>(chosen->offset, data.size())));
  auto parsed = parser.parse_object(0);
  if (!parsed) return fail(parsed.error());
  return std::make_shared<const Object>(std::move(*parsed));
}

Result<ObjectStreamRef> Document::load_object_stream(uint32_t s) const {
  auto hit = locked(*objstm_cache, [&](auto& map) -> ObjectStreamRef {
    auto it = map.find(s);
    return it == map.end() ? nullptr : it->second;
  });
  if (!hit) return fail(hit.error());
  if (*hit) return std::move(*hit);

  ObjectRef holder;
  const Stream* stream = nullptr;
  if (auto loaded = load_object(s); loaded && (*loaded)->is_stream()) {
    holder = std::move(*loaded);
    stream = holder->as_stream();
  } else {
    if (changes.contains(s)) return fail(Error::missing_object(s));
    auto entry = xref ? xref->entry(s, file_bytes()) : std::nullopt;
    if (entry && entry->kind == XrefEntry::Kind::Free) return fail(Error::missing_object(s));
    auto found = find_object_header(s);
    if (!found) return fail(Error::missing_object(s));
    auto object = decrypted(std::move(found->object), found->num, found->gen);
    if (!object || !object->is_stream()) return fail(Error::missing_object(s));
    holder = std::make_shared<const Object>(std::move(*object));
    stream = holder->as_stream();
  }

  int64_t n = std::clamp<int64_t>(whole_number(stream->dict, "N"), 0, kMaxObjectStreamPairs);
  const int64_t first = std::max<int64_t>(whole_number(stream->dict, "First"), 0);
  auto decoded = stream->decode_with_limit(decode_limit);
  if (!decoded) return fail(decoded.error());

  auto result = std::make_shared<ObjectStream>();
  result->data = std::make_shared<const Bytes>(std::move(*decoded));
  result->reserved = static_cast<uint64_t>(n);
  const ByteView data(*result->data);
  // Each pair takes at least four bytes, so a short stream cannot make a long list.
  result->entries.reserve(static_cast<size_t>(std::min<uint64_t>(n, data.size() / 4 + 1)));
  Parser parser(data);
  for (int64_t i = 0; i < n; ++i) {
    parser.count = 0;
    auto number = parser.parse_object(0);
    if (!number || !number->is_integer()) break;
    parser.count = 0;
    auto offset = parser.parse_object(0);
    if (!offset || !offset->is_integer()) break;
    const int64_t num = *number->as_integer(), off = *offset->as_integer();
    ObjectStreamEntry e;
    if (num >= 0 && num <= int64_t(std::numeric_limits<uint32_t>::max()) && off >= 0 &&
        uint64_t(off) < uint64_t(std::numeric_limits<int64_t>::max()) - uint64_t(first) &&
        uint64_t(off + first) < data.size()) {
      e.valid = true;
      e.num = static_cast<uint32_t>(num);
      e.offset = static_cast<uint64_t>(off + first);
    }
    result->entries.push_back(e);
  }

  ObjectStreamRef published = result;
  auto inserted = locked(*objstm_cache, [&](auto& map) { map.insert_or_assign(s, published); });
  if (!inserted) return fail(inserted.error());
  if (auto trimmed = trim_objstm_cache(*objstm_cache, s); !trimmed) return fail(trimmed.error());
  return published;
}

// ---- cache trimming -------------------------------------------------------------

uint64_t own_data_size(const Object& object, const SharedBytes& file, uint64_t depth) {
  if (depth > kMaxSizeDepth) return kMaxU64;
  switch (object.kind()) {
    case Object::Kind::String:
      return object.as_string()->bytes.size();
    case Object::Kind::Array: {
      uint64_t sum = 0;
      for (const Object& e : *object.as_array()) sum = sat_add(sum, own_data_size(e, file, depth + 1));
      return sum;
    }
    case Object::Kind::Dictionary: {
      uint64_t sum = 0;
      for (const auto& [key, value] : *object.as_dict()) sum = sat_add(sum, own_data_size(value, file, depth + 1));
      return sum;
    }
    case Object::Kind::Stream: {
      const Stream& s = *object.as_stream();
      uint64_t sum = 0;
      if (s.data.buffer != file) {
        const size_t size = s.data.buffer ? s.data.buffer->size() : 0;
        if (s.data.end >= s.data.start && s.data.end <= size) sum = s.data.end - s.data.start;
      }
      for (const auto& [key, value] : s.dict) sum = sat_add(sum, own_data_size(value, file, depth + 1));
      return sum;
    }
    default:
      return 0;
  }
}

Result<void> Document::trim_object_cache(uint32_t num, const Object& object) const {
  ObjectCache& cache = *object_cache;
  auto count = locked(cache, [](auto& map) { return map.size(); });
  if (!count) return fail(count.error());
  if (*count <= kObjectCacheMaxObjects && own_data_size(object, file) <= kObjectCacheBigObject) return {};

  using Pairs = std::vector<std::pair<uint32_t, ObjectRef>>;
  auto copy = locked(cache, [](auto& map) { return Pairs(map.begin(), map.end()); });
  if (!copy) return fail(copy.error());
  uint64_t sum = 0;
  for (const auto& [n, ref] : *copy) sum = sat_add(sum, own_data_size(*ref, file));
  if (copy->size() <= kObjectCacheMaxObjects && sum <= kObjectCacheMaxBytes) return {};

  Pairs released;  // dropped after the lock is released
  auto evicted = locked(cache, [&](auto& map) {
    uint64_t now = 0;
    for (const auto& [n, ref] : map) now = sat_add(now, own_data_size(*ref, file));
    if (map.size() <= kObjectCacheMaxObjects && now <= kObjectCacheMaxBytes) return;
    for (const auto& [n, ref] : *copy) {
      if (n == num) continue;
      auto it = map.find(n);
      if (it == map.end()) continue;
      released.emplace_back(n, std::move(it->second));
      map.erase(it);
    }
  });
  if (!evicted) return fail(evicted.error());
  return {};
}

Result<void> Document::trim_objstm_cache(ObjstmCache& cache, uint32_t s) {
  std::vector<ObjectStreamRef> released;
  auto done = locked(cache, [&](auto& map) {
    uint64_t sum = 0;
    for (const auto& [n, ref] : map) sum = sat_add(sum, ref ? objstm_size(*ref) : 0);
    if (sum <= kObjstmCacheMaxBytes && map.size() <= kObjstmCacheMaxStreams) return;
    for (auto it = map.begin(); it != map.end();) {
      if (it->first == s) {
        ++it;
      } else {
        released.push_back(std::move(it->second));
        it = map.erase(it);
      }
    }
  });
  if (!done) return fail(done.error());
  return {};
}

Result<ObjectRef> Document::load_object_trimmed(DocumentSnapshot& snapshot, uint32_t num) {
  Document& doc = snapshot.document;
  auto result = doc.load_object(num);

  std::optional<uint32_t> keep;
  if (doc.xref) {
    if (auto e = doc.xref->entry(num, doc.file_bytes()); e && e->kind == XrefEntry::Kind::Compressed) keep = e->stream;
  }
  std::vector<ObjectStreamRef> released_streams;
  (void)locked(*doc.objstm_cache, [&](auto& map) {
    if (map.size() == snapshot.trim_mark) return;
    uint64_t sum = 0;
    for (const auto& [n, ref] : map) sum = sat_add(sum, ref ? objstm_size(*ref) : 0);
    if (map.size() > kTrimmedMaxObjects || sum > kTrimmedMaxBytes) {
      for (auto it = map.begin(); it != map.end();) {
        if (keep && it->first == *keep) {
          ++it;
        } else {
          released_streams.push_back(std::move(it->second));
          it = map.erase(it);
        }
      }
    }
    snapshot.trim_mark = map.size();
  });

  std::vector<std::pair<uint32_t, ObjectRef>> released_objects;
  (void)locked(*doc.object_cache, [&](auto& map) {
    bool empty_it = map.size() > kTrimmedMaxObjects;
    if (!empty_it) {
      uint64_t sum = 0;
      for (const auto& [n, ref] : map) sum = sat_add(sum, own_data_size(*ref, doc.file));
      empty_it = sum > kTrimmedMaxBytes;
    }
    if (empty_it) {
      released_objects.assign(std::make_move_iterator(map.begin()), std::make_move_iterator(map.end()));
      map.clear();
    }
  });
  return result;
}

ObjectRef Document::get_object_trimmed(DocumentSnapshot& snapshot, uint32_t num) {
  auto loaded = load_object_trimmed(snapshot, num);
  if (!loaded || !*loaded) return std::make_shared<const Object>();
  return std::move(*loaded);
}

}  // namespace quillet::cos
