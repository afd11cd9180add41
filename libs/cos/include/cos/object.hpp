#pragma once
// PDF values: objects, identifiers, ordered dictionaries, streams, and the
// error type of the cos library.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace quillet::filters {
class Filter;
struct FilterParams;
class Error;
struct DecodeFailure;
}  // namespace quillet::filters

namespace quillet::cos {

// Byte lists are held in std::string (short names stay inline) and viewed
// through std::string_view; neither implies any text encoding.
using Bytes = std::string;
using ByteView = std::string_view;
// Immutable bytes shared between threads (file bytes, decoded data).
using SharedBytes = std::shared_ptr<const Bytes>;

struct ObjectId {
  uint32_t num = 0;
  uint16_t gen = 0;
  friend bool operator==(const ObjectId&, const ObjectId&) = default;
  friend auto operator<=>(const ObjectId&, const ObjectId&) = default;
  // "12 0 R"
  std::string to_string() const;
};

class Object;

struct Null {
  friend bool operator==(const Null&, const Null&) = default;
};

struct String {
  Bytes bytes;
  bool hex = false;
  friend bool operator==(const String&, const String&) = default;
};

struct Name {
  Bytes bytes;
  friend bool operator==(const Name&, const Name&) = default;
};

using Array = std::vector<Object>;

// Ordered key/value map. Small dictionaries are searched linearly; once a
// dictionary grows past kIndexThreshold entries through insert() it keeps a
// hash index of its keys for good.
class Dictionary {
 public:
  using Entry = std::pair<Bytes, Object>;
  static constexpr size_t kIndexThreshold = 30;

  Dictionary();
  // Built from a list of entries: no index, searched linearly whatever its size.
  explicit Dictionary(std::vector<Entry> entries);
  Dictionary(const Dictionary& other);
  Dictionary(Dictionary&&) noexcept;
  Dictionary& operator=(const Dictionary& other);
  Dictionary& operator=(Dictionary&&) noexcept;
  ~Dictionary();

  size_t len() const;  // defined below Object, which it needs complete
  bool empty() const;
  std::optional<size_t> index_of(ByteView key) const;
  const Object* get(ByteView key) const;
  Object* get_mut(ByteView key);
  bool contains(ByteView key) const { return index_of(key).has_value(); }
  void insert(Bytes key, Object value);
  std::optional<Object> remove(ByteView key);

  std::optional<int64_t> get_integer(ByteView key) const;
  std::optional<ByteView> get_name(ByteView key) const;
  std::optional<ObjectId> get_reference(ByteView key) const;

  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }
  bool has_index() const { return index_ != nullptr; }

  friend bool operator==(const Dictionary& a, const Dictionary& b);

 private:
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(ByteView k) const noexcept { return std::hash<ByteView>{}(k); }
  };
  struct KeyEq {
    using is_transparent = void;
    bool operator()(ByteView a, ByteView b) const noexcept { return a == b; }
  };
  using Index = std::unordered_map<Bytes, size_t, KeyHash, KeyEq>;

  std::vector<Entry> entries_;
  std::unique_ptr<Index> index_;
};

// A view of stream bytes inside a shared, immutable buffer.
struct StreamData {
  SharedBytes buffer;
  size_t start = 0;
  size_t end = 0;

  static StreamData from_vec(Bytes bytes);
  static StreamData copy_from(ByteView bytes);
  static StreamData view(SharedBytes buffer, size_t start, size_t end);
  // The viewed bytes; empty when the view lies outside its buffer.
  ByteView bytes() const;
  size_t size() const { return bytes().size(); }
  friend bool operator==(const StreamData& a, const StreamData& b);
};

class Error;

// Largest output any decode of one stream may produce.
inline constexpr uint64_t kMaxStreamDecode = 1073741824;  // 1 GiB

// What a budget decoder produced: the decoded bytes and the total output of
// the chain's codecs (intermediate outputs included).
struct BudgetOutput {
  Bytes data;
  uint64_t produced = 0;
};
using BudgetDecodeResult = std::expected<BudgetOutput, filters::DecodeFailure>;

struct Stream {
  Dictionary dict;
  StreamData data;

  Stream() = default;
  Stream(Dictionary d, StreamData sd) : dict(std::move(d)), data(std::move(sd)) {}
  // A stream owning a new buffer of the bytes.
  Stream(Dictionary d, Bytes bytes) : dict(std::move(d)), data(StreamData::from_vec(std::move(bytes))) {}
  friend bool operator==(const Stream&, const Stream&) = default;

  // ---- decoding (definitions in stream_filters.cpp and stream_decode.cpp; include filters/chain.hpp to use the
  // chains) ----
  using FilterChain = std::vector<std::pair<filters::Filter, filters::FilterParams>>;
  // /Filter names paired with /DecodeParms by position; indirect values count
  // as absent and malformed parts are skipped. Never fails.
  static FilterChain filter_chain(const Dictionary& dict);
  // As filter_chain, but a /Filter that is neither missing, null, a name nor
  // an array of names is refused.
  static std::expected<FilterChain, filters::Error> validated_filter_chain(const Dictionary& dict);
  // Strict decode through the whole chain, at most 1 GiB per filter.
  std::expected<Bytes, Error> decode() const;
  // Lenient decode (damaged data yields what came before the damage), at most
  // min(limit, 1 GiB) per filter.
  std::expected<Bytes, Error> decode_with_limit(uint64_t limit) const;
  // Strict decode through the first filter only (for image codecs behind it).
  std::expected<Bytes, Error> decode_outer_filter(uint64_t limit) const;
  // Decoders for DecodeBudget: the limit covers every filter's output summed,
  // and the codecs' total output is reported; errors are not converted.
  BudgetDecodeResult decode_for_budget(uint64_t limit) const;
  BudgetDecodeResult decode_for_budget_strict(uint64_t limit) const;
  // A stream of the bytes compressed with zlib: /Filter /FlateDecode set,
  // /DecodeParms removed, /Length left as it is.
  static Stream new_flate(Dictionary dict, ByteView bytes);
};

class Object {
 public:
  enum class Kind : uint8_t { Null, Boolean, Integer, Real, String, Name, Array, Dictionary, Stream, Reference };
  using Variant = std::variant<Null, bool, int64_t, double, String, Name, Array, Dictionary, Stream, ObjectId>;

  Object() = default;
  Object(Null) {}
  Object(String s) : v_(std::move(s)) {}
  Object(Name n) : v_(std::move(n)) {}
  Object(Array a) : v_(std::move(a)) {}
  Object(Dictionary d) : v_(std::move(d)) {}
  Object(Stream s) : v_(std::move(s)) {}
  Object(ObjectId id) : v_(id) {}

  static Object null() { return Object(); }
  static Object boolean(bool b) {
    Object o;
    o.v_ = b;
    return o;
  }
  static Object integer(int64_t i) {
    Object o;
    o.v_ = i;
    return o;
  }
  static Object real(double d) {
    Object o;
    o.v_ = d;
    return o;
  }
  static Object string(Bytes bytes, bool hex = false) { return Object(String{std::move(bytes), hex}); }
  static Object name(ByteView bytes) { return Object(Name{Bytes(bytes)}); }
  static Object reference(uint32_t num, uint16_t gen) { return Object(ObjectId{num, gen}); }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  const Variant& variant() const { return v_; }
  Variant& variant() { return v_; }

  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Boolean; }
  bool is_integer() const { return kind() == Kind::Integer; }
  bool is_real() const { return kind() == Kind::Real; }
  bool is_number() const { return is_integer() || is_real(); }
  bool is_string() const { return kind() == Kind::String; }
  bool is_name() const { return kind() == Kind::Name; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_dict() const { return kind() == Kind::Dictionary; }
  bool is_stream() const { return kind() == Kind::Stream; }
  bool is_reference() const { return kind() == Kind::Reference; }
  // A name with exactly these bytes.
  bool is_name(ByteView n) const {
    auto p = std::get_if<Name>(&v_);
    return p && p->bytes == n;
  }

  std::optional<bool> as_bool() const {
    if (auto p = std::get_if<bool>(&v_)) return *p;
    return std::nullopt;
  }
  std::optional<int64_t> as_integer() const {
    if (auto p = std::get_if<int64_t>(&v_)) return *p;
    return std::nullopt;
  }
  std::optional<double> as_real() const {
    if (auto p = std::get_if<double>(&v_)) return *p;
    return std::nullopt;
  }
  // An Integer or a Real, as a float.
  std::optional<double> as_number() const;
  const String* as_string() const { return std::get_if<String>(&v_); }
  std::optional<ByteView> as_name() const {
    if (auto p = std::get_if<Name>(&v_)) return ByteView(p->bytes);
    return std::nullopt;
  }
  const Array* as_array() const { return std::get_if<Array>(&v_); }
  Array* as_array() { return std::get_if<Array>(&v_); }
  const Dictionary* as_dict() const { return std::get_if<Dictionary>(&v_); }
  Dictionary* as_dict() { return std::get_if<Dictionary>(&v_); }
  const Stream* as_stream() const { return std::get_if<Stream>(&v_); }
  Stream* as_stream() { return std::get_if<Stream>(&v_); }
  std::optional<ObjectId> as_reference() const {
    if (auto p = std::get_if<ObjectId>(&v_)) return *p;
    return std::nullopt;
  }
  // The dictionary of a Dictionary, or of a Stream.
  const Dictionary* dict_or_stream_dict() const;
  Dictionary* dict_or_stream_dict();

  friend bool operator==(const Object& a, const Object& b) { return a.v_ == b.v_; }

 private:
  Variant v_;
};

inline size_t Dictionary::len() const { return entries_.size(); }
inline bool Dictionary::empty() const { return entries_.empty(); }

// Shared, read-only loaded object.
using ObjectRef = std::shared_ptr<const Object>;

// The error of every fallible operation of the cos library.
class Error {
 public:
  enum class Kind : uint8_t {
    NotPdf,
    Syntax,
    MissingObject,
    NotDictionary,
    Decode,
    PasswordRequired,
    WrongPassword,
    UnsupportedSecurity,
    LockPoisoned,
    ReadOnly,
  };

  static Error not_pdf() { return Error(Kind::NotPdf); }
  static Error syntax(std::string message, uint64_t offset) {
    Error e(Kind::Syntax);
    e.text_ = std::move(message);
    e.offset_ = offset;
    return e;
  }
  static Error missing_object(uint32_t num) {
    Error e(Kind::MissingObject);
    e.id_.num = num;
    return e;
  }
  static Error not_dictionary(ObjectId id) {
    Error e(Kind::NotDictionary);
    e.id_ = id;
    return e;
  }
  static Error decode(std::string text) {
    Error e(Kind::Decode);
    e.text_ = std::move(text);
    return e;
  }
  static Error password_required() { return Error(Kind::PasswordRequired); }
  static Error wrong_password() { return Error(Kind::WrongPassword); }
  static Error unsupported_security(std::string text) {
    Error e(Kind::UnsupportedSecurity);
    e.text_ = std::move(text);
    return e;
  }
  static Error lock_poisoned() { return Error(Kind::LockPoisoned); }
  static Error read_only() { return Error(Kind::ReadOnly); }

  Kind kind() const { return kind_; }
  // The payload text of Syntax, Decode and UnsupportedSecurity.
  const std::string& text() const { return text_; }
  uint64_t offset() const { return offset_; }
  ObjectId id() const { return id_; }
  // The display text.
  std::string message() const;

  friend bool operator==(const Error&, const Error&) = default;

 private:
  explicit Error(Kind k) : kind_(k) {}
  Kind kind_;
  std::string text_;
  uint64_t offset_ = 0;
  ObjectId id_{};
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }

}  // namespace quillet::cos
