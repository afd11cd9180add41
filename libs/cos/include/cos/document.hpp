#pragma once
// An opened (or new) PDF document: shared file bytes, the cross-reference
// index, loaded-object caches, the overlay of changes, security state and the
// repair log.
//
// A Document is read from many threads at once (its only shared mutable parts
// are the two caches, each behind its own lock) and changed by one holder at
// a time. Reads never fail: get_object/resolve give Null for anything
// missing or unreadable.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "cos/object.hpp"
#include "cos/parser.hpp"
#include "cos/xref.hpp"
#include "crypt/secret.hpp"

namespace quillet::crypt {
class SecurityHandler;
struct NewEncryption;
struct EncryptDict;
}  // namespace quillet::crypt

namespace quillet::cos {

// A number not given to any other document of this run (see Document::id_nonce).
uint64_t next_document_nonce();

// Largest decode limit; a document opened with less is read-only.
inline constexpr uint64_t kFullDecodeLimit = kMaxStreamDecode;  // 1 GiB

// Loading limits.
inline constexpr size_t kMaxNestedLoads = 32;  // per thread
inline constexpr size_t kObjectCacheMaxObjects = 1024;
inline constexpr uint64_t kObjectCacheMaxBytes = 33554432;  // 32 MiB of own data
inline constexpr uint64_t kObjectCacheBigObject = 262144;   // 256 KiB: check the cache in full
inline constexpr size_t kObjstmCacheMaxStreams = 256;
inline constexpr uint64_t kObjstmCacheMaxBytes = 33554432;  // 32 MiB
inline constexpr size_t kTrimmedMaxObjects = 127;           // whole-document passes
inline constexpr uint64_t kTrimmedMaxBytes = 8388608;       // 8 MiB
inline constexpr int64_t kMaxObjectStreamPairs = 1000000;
inline constexpr uint64_t kObjstmEntrySize = 24;  // bytes counted per header slot
inline constexpr uint64_t kMaxSizeDepth = 256;    // own_data_size nesting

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
  SharedBytes data;       // decoded bytes
  uint64_t reserved = 0;  // header slots reserved (/N, capped), counted by the cache's size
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

// Every object header of a file ("num gen obj"), found by one scan on first
// need and shared by every copy of the document. Holds the file bytes it
// indexes, so it stays valid whatever happens to the document's fields.
class ObjectHeaderIndex {
 public:
  explicit ObjectHeaderIndex(SharedBytes file) : file_(std::move(file)) {}
  ObjectHeaderIndex(const ObjectHeaderIndex&) = delete;
  ObjectHeaderIndex& operator=(const ObjectHeaderIndex&) = delete;

  const SharedBytes& file() const { return file_; }
  // In file order.
  const std::vector<ObjectHeader>& headers() const;
  // Positions in headers() of the headers of one number, in file order.
  std::span<const uint32_t> of_number(uint32_t num) const;

  // The outcome of an earlier by-header lookup of a number: the position in
  // headers() of the header that parsed, or -1 when none did; nothing when the
  // number was not looked up yet. Parsing depends only on the file bytes.
  std::optional<int64_t> remembered(uint32_t num) const;
  void remember(uint32_t num, int64_t position) const;

 private:
  void build() const;
  SharedBytes file_;
  mutable std::once_flag once_;
  mutable std::vector<ObjectHeader> headers_;
  mutable std::vector<uint32_t> by_number_;  // positions sorted by (number, offset)
  mutable std::mutex memo_mutex_;
  mutable std::unordered_map<uint32_t, int64_t> memo_;
};

// What a caller of open gives to unlock an encrypted file. Passwords live in
// wiping storage and never reach a log.
struct OpenCredentials {
  struct Password {
    std::optional<crypt::SecretBytes> password;  // absent: none given; empty: an empty password given
  };
  struct ReuseSecurity {
    Bytes id;  // first /ID string of the other document
    SecurityRef security;
  };
  std::variant<Password, ReuseSecurity> value;

  static OpenCredentials none() { return OpenCredentials{Password{}}; }
  // Takes the password (UTF-8 as typed) and wipes the caller's buffer.
  static OpenCredentials password(Bytes&& p);
  static OpenCredentials password(crypt::SecretBytes p) { return OpenCredentials{Password{std::move(p)}}; }
  OpenCredentials(std::variant<Password, ReuseSecurity> v) : value(std::move(v)) {}
  OpenCredentials(const OpenCredentials&) = default;
  OpenCredentials(OpenCredentials&&) = default;
  OpenCredentials& operator=(const OpenCredentials&) = default;
  OpenCredentials& operator=(OpenCredentials&&) = default;
  ~OpenCredentials();  // wipes a password
};

class Document;
struct DocumentSnapshot;
struct SaveOptions;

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
  // The whole file; endstreams views these bytes: replace both together.
  SharedBytes file;
  std::shared_ptr<EndstreamIndex> endstreams;
  // Built on the first by-header fallback (or repair scan) and shared by copies.
  std::shared_ptr<ObjectHeaderIndex> header_scan;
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
  // Drawn for each new or opened document and kept by its copies; see
  // ensure_trailer_id.
  uint64_t id_nonce = next_document_nonce();

  // ---- opening and repair -------------------------------------------------
  // The credentials are wiped when open returns.
  static Result<Document> open(SharedBytes file, OpenCredentials credentials, uint64_t decode_limit);
  static Result<Document> reopen_with_security(const Document& existing, SharedBytes file);
  // The repair log for appending (copied first when shared).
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
  // The last object of that number in the file that parses, undecrypted.
  std::optional<FoundObject> find_object_header(uint32_t num) const;
  std::optional<int64_t> resolve_length(uint32_t num, uint16_t gen) const;
  Result<void> trim_object_cache(uint32_t num, const Object& object) const;
  static Result<void> trim_objstm_cache(ObjstmCache& cache, uint32_t num);
  static Result<ObjectRef> load_object_trimmed(DocumentSnapshot& snapshot, uint32_t num);
  static ObjectRef get_object_trimmed(DocumentSnapshot& snapshot, uint32_t num);

  // ---- object store -------------------------------------------------------
  Document();  // a new empty document with a page tree (object 1) and a catalog (object 2)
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

  // ---- saving (writer.cpp, save_*.cpp) -------------------------------------
  Result<Bytes> save(const SaveOptions& options) const;
  Result<Bytes> save_full(const SaveOptions& options) const;
  // Every object of the index and the overlay under its own number and
  // generation, as loaded, behind one cross-reference table: what our repair
  // recovered from a damaged file, for readers that would repair it
  // differently. Encrypted, when the file was, with the handler it was opened
  // with; object and cross-reference streams are left out (their members are
  // written on their own). Fails when the security was changed.
  Result<Bytes> write_as_read() const;
  void apply_mod_date(const SaveOptions& options);
  static Result<ObjectRef> load_for_saving(DocumentSnapshot& snapshot, uint32_t num, bool expect_stream);
  Result<void> set_encryption(const crypt::NewEncryption& request);
  void remove_encryption();

  // ---- security -----------------------------------------------------------
  Result<void> open_security(Object encrypt, const OpenCredentials& credentials);
  Result<void> upgrade_security(ByteView password);
  // The first string of the trailer's /ID, or empty.
  Bytes first_id_string() const;
  // The bytes of a string-valued key of the encryption dictionary, resolved.
  Bytes encrypt_string_bytes(const Dictionary& encrypt, ByteView key) const;
  // The values of an encryption dictionary as the security handler takes
  // them, with the defaults for absent entries.
  crypt::EncryptDict read_encrypt_dict(const Dictionary& encrypt) const;

 private:
  struct Raw {};
  explicit Document(Raw);  // fresh handles, no objects: the start of open
  // The file bytes, or an empty view.
  ByteView file_bytes() const { return file ? ByteView(*file) : ByteView(); }
  const ObjectHeaderIndex& headers() const;
  Result<ObjectRef> load_uncached(uint32_t num) const;
  std::optional<Object> decrypted(Object object, uint32_t num, uint16_t gen) const;
  const void* repairs_owned_ = nullptr;  // the log repairs_mut last made for itself
};

// Ends one nested load on this thread.
void end_load();

// How many times this process has parsed a document's bytes: every call of
// Document::open (reopen_with_security included), whatever its outcome. A
// diagnostic for tests and benchmarks that check a file is not parsed again.
uint64_t parse_count() noexcept;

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

// What decrypt_object does to the strings and streams of one object.
enum class CryptMode : uint8_t {
  Decrypt = 0,        // read from the file with the document's handler
  EncryptOpened = 1,  // saved with the handler the document was opened with
  EncryptNew = 2,     // saved with a handler made for saving
};

// Decrypts or encrypts every string and stream of the indirect object num/gen.
// Never fails and never changes its input. Callers skip the encryption
// dictionary itself and objects taken out of object streams.
Object decrypt_object(const Object& object, const crypt::SecurityHandler& handler, uint32_t num, uint16_t gen,
                      CryptMode mode);

}  // namespace quillet::cos
