#pragma once
// Lexer and object parser: the Parser cursor, indirect objects, and the two
// repair scans (object headers, endstream positions).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "cos/object.hpp"

namespace quillet::cos {

// Deepest nesting Parser::parse_object accepts (top-level calls pass 0).
inline constexpr size_t kMaxNestingDepth = 128;
// Most parse_object calls allowed since Parser::count was last reset.
inline constexpr size_t kMaxObjectCount = 4'194'304;

// Character classes of PDF syntax.
namespace detail {
enum : uint8_t { kRegular = 0, kWhitespace = 1, kDelimiter = 2 };
struct CharClassTable {
  uint8_t of[256];
};
constexpr CharClassTable make_char_class_table() {
  CharClassTable t{};
  for (unsigned char c : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) t.of[c] = kWhitespace;
  for (unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) t.of[c] = kDelimiter;
  return t;
}
inline constexpr CharClassTable kCharClass = make_char_class_table();
}  // namespace detail

inline constexpr bool is_whitespace(unsigned char c) { return detail::kCharClass.of[c] == detail::kWhitespace; }
inline constexpr bool is_delimiter(unsigned char c) { return detail::kCharClass.of[c] == detail::kDelimiter; }
inline constexpr bool is_regular(unsigned char c) { return detail::kCharClass.of[c] == detail::kRegular; }

// A cursor over PDF bytes with the lexical primitives and the recursive
// object parser. Belongs to one thread; holds nothing but its cursor and
// count, so a failed parse can be retried elsewhere with a new Parser.
class Parser {
 public:
  explicit Parser(ByteView data, size_t pos = 0) : data(data), end(data.size()), pos(pos) {}

  ByteView data;
  size_t end = 0;    // length of data; nothing at or beyond it is read
  size_t pos = 0;    // the cursor; error offsets are positions in data
  size_t count = 0;  // parse_object calls since last reset (saturating)

  // Skips white space and comments.
  void skip_whitespace();
  // Skips white space and comments, then consumes the keyword when it is
  // followed by the end, white space or a delimiter.
  bool eat_keyword(ByteView keyword);
  // The run of regular bytes at pos (possibly empty); no skipping first.
  ByteView read_regular();

  // One direct object. Errors are always Syntax errors.
  Result<Object> parse_object(size_t depth);
  // Bodies parse_object dispatches to, entered just after the opening
  // delimiter ("(", "<", "/", "<<", "[").
  Result<Bytes> parse_literal_string();
  Result<Bytes> parse_hex_string();
  Bytes parse_name();
  Result<Dictionary> parse_dictionary(size_t depth);
  Result<Array> parse_array(size_t depth);

  bool at_end() const { return pos >= end; }
  // The byte at pos; only valid when !at_end().
  unsigned char peek() const { return static_cast<unsigned char>(data.data()[pos]); }

 private:
  Result<Object> parse_number();
  // Drops the next token of a container nested past the depth limit; false,
  // with pos unchanged, at an object keyword (obj or endobj).
  bool drop_too_deep();

  // Scratch stacks the elements of arrays and small dictionaries are
  // gathered on while they are parsed (nested ones above their parents), so
  // each container is allocated once at its final size.
  std::vector<Object> items_;
  std::vector<Dictionary::Entry> entries_;
};

// The positions of every "endstream" in a file, found in one pass on first
// use. Safe to share between threads: the first users wait for the one build.
// The viewed bytes must outlive the index (the document owns both).
class EndstreamIndex {
 public:
  explicit EndstreamIndex(ByteView data) : data_(data) {}
  EndstreamIndex(const EndstreamIndex&) = delete;
  EndstreamIndex& operator=(const EndstreamIndex&) = delete;

  // Ascending positions of the first byte of each "endstream".
  const std::vector<uint64_t>& positions() const;
  // The first recorded position at or after pos.
  std::optional<uint64_t> first_at_or_after(uint64_t pos) const;
  // The first "endobj" at or after pos. Its list is built apart, on the first
  // stream that has no "endstream" after its data at all.
  std::optional<uint64_t> first_endobj_at_or_after(uint64_t pos) const;

 private:
  ByteView data_;
  mutable std::once_flag once_;
  mutable std::vector<uint64_t> positions_;
  mutable std::once_flag endobj_once_;
  mutable std::vector<uint64_t> endobj_positions_;
};

// Resolves an indirect /Length (number, generation) to its value. A
// non-owning callable reference: the callable must outlive the call it is
// passed to. A default-constructed one resolves nothing.
class LengthResolver {
 public:
  LengthResolver() = default;
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, LengthResolver> &&
           std::is_invocable_r_v<std::optional<int64_t>, F&, uint32_t, uint16_t>)
      LengthResolver(F&& f)  // NOLINT(google-explicit-constructor)
      : obj_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* o, uint32_t num, uint16_t gen) -> std::optional<int64_t> {
          return (*static_cast<std::remove_reference_t<F>*>(o))(num, gen);
        }) {}

  std::optional<int64_t> operator()(uint32_t num, uint16_t gen) const {
    return call_ ? call_(obj_, num, gen) : std::nullopt;
  }
  explicit operator bool() const { return call_ != nullptr; }

 private:
  void* obj_ = nullptr;
  std::optional<int64_t> (*call_)(void*, uint32_t, uint16_t) = nullptr;
};

struct IndirectObject {
  uint32_t num = 0;
  uint16_t gen = 0;
  Object object;
};

// Parses "num gen obj", the object, and for a stream the extent of its data.
// `buffer`, when set, must hold exactly the bytes of `data`; stream data then
// views it without copying. The number and generation are returned as read.
Result<IndirectObject> parse_indirect_object(ByteView data, uint64_t offset, const SharedBytes& buffer = {},
                                             LengthResolver resolve_length = {},
                                             const EndstreamIndex* endstreams = nullptr);

struct ObjectHeader {
  uint64_t offset = 0;  // first digit of the object number
  uint32_t num = 0;
  uint16_t gen = 0;
  uint64_t body = 0;  // just after "obj"
  friend bool operator==(const ObjectHeader&, const ObjectHeader&) = default;
};

// Every "num gen obj" header in the bytes, in ascending offset order.
std::vector<ObjectHeader> scan_object_headers(ByteView data);

}  // namespace quillet::cos
