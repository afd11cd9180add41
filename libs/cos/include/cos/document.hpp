#pragma once
// An opened (or new) PDF document: shared file bytes, the cross-reference
// index, loaded-object caches, the overlay of changes, security state and the
// repair log.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "cos/object.hpp"
#include "cos/xref.hpp"

namespace quillet::crypt {
class SecurityHandler;
}

namespace quillet::cos {

class EndstreamIndex;

// Largest decode limit; a document opened with less is read-only.
inline constexpr uint64_t kFullDecodeLimit = 1073741824;  // 1 GiB

using SecurityRef = std::shared_ptr<const crypt::SecurityHandler>;

struct ObjectSlot {
  enum class Kind : uint16_t { Present = 0, Deleted = 1 };
  Kind kind = Kind::Present;
  uint16_t generation = 0;
  ObjectRef object;  // present slots only
};

struct ObjectStreamEntry {
  bool valid = false;
  uint32_t num = 0;
  uint64_t offset = 0;  // position in data: the header's offset plus /First
};

struct ObjectStream {
  std::vector<ObjectStreamEntry> entries;
  SharedBytes data;  // decoded bytes
};
using ObjectStreamRef = std::shared_ptr<const ObjectStream>;

// Hash of object numbers keyed with random keys drawn when the cache is made.
struct KeyedNumberHash {
  uint64_t key0 = 0, key1 = 0;
  KeyedNumberHash();  // draws fresh keys
  size_t operator()(uint32_t num) const noexcept;
};

// A hash map behind its own lock. The lock is marked poisoned when an
// operation fails unexpectedly while holding it; every later use fails.
template <class V>
struct LockedCache {
  std::mutex mutex;
  bool poisoned = false;
  std::unordered_map<uint32_t, V, KeyedNumberHash> map{16, KeyedNumberHash()};
};
using ObjectCache = LockedCache<ObjectRef>;
using ObjstmCache = LockedCache<ObjectStreamRef>;

// What a caller of open gives to unlock an encrypted file.
struct OpenCredentials {
  struct Password {
    std::optional<Bytes> password;  // absent: none given; empty: an empty password given
  };
  struct ReuseSecurity {
    Bytes id;  // first /ID string of the other document
    SecurityRef security;
  };
  std::variant<Password, ReuseSecurity> value;

  static OpenCredentials none() { return OpenCredentials{Password{}}; }
  static OpenCredentials password(Bytes p) { return OpenCredentials{Password{std::move(p)}}; }
  OpenCredentials(std::variant<Password, ReuseSecurity> v) : value(std::move(v)) {}
  OpenCredentials(const OpenCredentials&) = default;
  OpenCredentials(OpenCredentials&&) = default;
  OpenCredentials& operator=(const OpenCredentials&) = default;
  OpenCredentials& operator=(OpenCredentials&&) = default;
  ~OpenCredentials();  // wipes a password
};

class Document;
struct DocumentSnapshot;

// A captured trailer and overlay, used to tell whether a document changed.
struct DocumentState {
  Dictionary trailer;
  std::weak_ptr<const void> base;
  std::map<uint32_t, ObjectSlot> changes;
  bool is_current(const Document& doc) const;
};

struct StoredObjectCursor;

class Document {
 public:
  // ---- record -------------------------------------------------------------
  Dictionary trailer;
  Bytes version = "1.7";
  std::optional<uint32_t> encrypt_ref;
  std::optional<uint32_t> save_encrypt_ref;
  SharedBytes file;
  std::shared_ptr<EndstreamIndex> endstreams;
  std::shared_ptr<const void> base;
  XrefRef xref;
  std::shared_ptr<const std::vector<XrefRevision>> revisions;
  std::shared_ptr<const XrefSuspects> suspects;
  std::shared_ptr<const std::map<uint32_t, std::pair<uint64_t, uint16_t>>> header_index;
  std::shared_ptr<const std::vector<std::string>> repairs;
  std::shared_ptr<ObjectCache> object_cache;
  std::shared_ptr<ObjstmCache> objstm_cache;
  uint64_t decode_limit = kFullDecodeLimit;
  std::map<uint32_t, ObjectSlot> changes;
  uint64_t header_offset = 0;
  SecurityRef security;
  SecurityRef save_security;
  uint32_t next_number = 1;
  bool security_changed = false;
  bool full_rewrite = false;

  // ---- opening and repair -------------------------------------------------
  static Result<Document> open(SharedBytes file, OpenCredentials credentials, uint64_t decode_limit);
  static Result<Document> reopen_with_security(const Document& existing, SharedBytes file);
  std::vector<std::string>& repairs_mut();

  // ---- cross-reference reading --------------------------------------------
  Result<XrefChain> read_xref_chain(std::vector<std::string>& notes) const;
  Result<std::variant<ScannedXrefSection, XrefNotRepresentable>> scan_xref_section(uint64_t offset) const;
  Result<ParsedXrefSection> parse_xref_section(uint64_t offset, XrefMap& entries, std::vector<uint32_t>& suspects,
                                               std::vector<std::string>& notes) const;

  // ---- object loading -----------------------------------------------------
  Result<ObjectRef> load_object(uint32_t num) const;
  Result<ObjectStreamRef> load_object_stream(uint32_t num) const;
  std::optional<Object> parse_object_at(uint32_t num, uint64_t offset) const;
  struct FoundObject {
    uint32_t num;
    uint16_t gen;
    Object object;
  };
  std::optional<FoundObject> find_object_header(uint32_t num) const;
  std::optional<int64_t> resolve_length(uint32_t num, uint16_t gen) const;
  Result<void> trim_object_cache(uint32_t num, const Object& object) const;
  static Result<void> trim_objstm_cache(ObjstmCache& cache, uint32_t num);
  static Result<ObjectRef> load_object_trimmed(DocumentSnapshot& snapshot, uint32_t num);
  static ObjectRef get_object_trimmed(DocumentSnapshot& snapshot, uint32_t num);

  // ---- object store -------------------------------------------------------
  Document();  // a new empty document with a page tree and a catalog
  uint32_t add_object(Object object);
  uint32_t add_dictionary(Dictionary dict);
  void set_object(uint32_t num, uint16_t gen, Object object);
  void delete_object(uint32_t num, uint16_t gen);
  uint16_t generation(uint32_t num) const;
  uint32_t next_object_number();
  std::vector<uint32_t> object_numbers() const;
  std::vector<uint32_t> changed_numbers() const;
  ObjectRef get_object(uint32_t num) const;
  ObjectRef resolve(const Object& object) const;
  std::optional<Dictionary> resolve_dictionary(const Object& object) const;
  std::optional<ObjectId> root_id() const;
  Object trim_stream_buffer(Object object) const;
  DocumentState state() const;
  Document clone() const { return *this; }
  DocumentSnapshot snapshot() const;
  StoredObjectCursor stored_object_cursor(std::vector<uint32_t> numbers) const;
  void add_repair_note(std::string message);
  std::vector<uint64_t> revision_ends() const;
  bool xref_entry_matches(uint32_t num) const;
  Result<void> apply_differences(const Document& other);

  // ---- security -----------------------------------------------------------
  Result<void> open_security(Object encrypt, const OpenCredentials& credentials);
  Result<void> upgrade_security(ByteView password);
  Bytes first_id_string() const;
};

// Ends one nested load on this thread.
void end_load();

// Scores a candidate trailer during a rebuild: 1 reaches a catalog, 0 another
// dictionary, 2 unusable.
std::pair<int, uint64_t> catalog_score(const Document& doc, uint64_t position, const Dictionary& candidate);

// Bytes held by an object that are not a view of the document's file bytes.
uint64_t own_data_size(const Object& object, const SharedBytes& file, uint64_t depth = 0);

struct DocumentSnapshot {
  Document document;
  uint64_t trim_mark = 0;
};

struct StoredObjectCursor {
  DocumentSnapshot snapshot;
  std::vector<uint32_t> numbers;
  size_t cursor = 0;
};

}  // namespace quillet::cos
