#pragma once
// Writing PDF syntax: objects, indirect objects, cross-reference tables and
// streams, the section tail and the document identifier; the options every
// save takes and the helpers of the full rewrite.
//
// Every writer appends to an output byte list and cannot fail.

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>

#include "cos/object.hpp"
#include "cos/xref.hpp"

namespace quillet::cos {

class Document;
struct DocumentSnapshot;

// One row of a classic cross-reference table.
struct XrefRow {
  uint64_t offset = 0;  // 0 in a free row
  uint16_t generation = 0;
  bool in_use = false;
  friend bool operator==(const XrefRow&, const XrefRow&) = default;
};
using XrefRows = std::map<uint32_t, XrefRow>;

// The seed every caller passes: the bytes "TORVELIN" read big-endian.
inline constexpr uint64_t kDefaultIdSeed = 0x544F5256454C494EULL;

// What every save takes.
struct SaveOptions {
  // Stored as the Info dictionary's ModDate before writing (a PDF date text).
  std::optional<Bytes> mod_date;
  uint64_t id_seed = kDefaultIdSeed;
  // Full save only: pack objects into object streams, write a cross-reference stream.
  bool use_object_streams = false;
  // Incremental update only: leave out new objects that nothing reaches.
  bool prune_unreachable = false;
};

// Limits of the full rewrite's object streams.
inline constexpr uint32_t kObjectStreamMaxObjects = 100;
inline constexpr size_t kObjectStreamMaxData = 0x800000;  // 8 MiB of object text
// Largest number a save may hand out.
inline constexpr uint32_t kMaxObjectNumber = 4294967295u;

// ---- serialisation ----------------------------------------------------------

// The object's PDF syntax, with no white space around it.
void write_to(const Object& object, Bytes& out);
// "<<", each key as a name, one space and its value, ">>".
void write_to(const Dictionary& dict, Bytes& out);
// "/" and the name with delimiters, white space and bytes outside 0x21..0x7E escaped as #XX.
void write_name(ByteView name, Bytes& out);
// "{num} {gen} obj\n", the object, "\nendobj\n".
void write_indirect_object(uint32_t num, uint16_t gen, const Object& object, Bytes& out);

// ---- cross-reference output -------------------------------------------------

// "xref\n" and the rows in runs of consecutive numbers; with_head puts the
// free row 0 (generation 65535) in front. No rows at all give "0 0".
void write_xref_table(Bytes& out, const XrefRows& rows, bool with_head);
// The tail that follows a table: "trailer\n", the trailer, "\nstartxref\n{offset}\n%%EOF\n".
void write_table_tail(Bytes& out, const Dictionary& trailer, uint64_t xref_offset);
// The cross-reference stream as object `number` followed by the startxref tail.
// Offsets are `base` plus the output's length. Sets the trailer's Size to number + 1.
void write_xref_stream(Bytes& out, uint64_t base, Dictionary& trailer, XrefMap entries, uint32_t number);

// Gives the trailer a two-element ID (two equal 16-byte hexadecimal strings)
// unless it has one. The identifier mixes the seed, a digest of the given
// content, random bytes drawn once per run and the document's nonce
// (Document::id_nonce): no two documents share an /ID, and writing the same
// document again gives the same one, so its bytes do not change.
void ensure_trailer_id(Dictionary& trailer, uint64_t seed, uint64_t document_nonce, ByteView content,
                       ByteView more_content = {});

// ---- full rewrite helpers ---------------------------------------------------

// Appends every reference inside the object, depth first in document order
// (array elements, then dictionary and stream-dictionary values in entry order).
void collect_references(const Object& object, std::vector<ObjectId>& out);

// Trailer keys that a full save rebuilds instead of carrying over.
bool is_rebuilt_trailer_key(ByteView key);

struct RenumberHash {
  size_t operator()(const ObjectId& id) const noexcept {
    return std::hash<uint64_t>{}((uint64_t(id.num) << 16) | id.gen);
  }
};
using NumberMap = std::unordered_map<ObjectId, uint32_t, RenumberHash>;

// A copy of the object whose references point at their new numbers
// (generation 0); a reference the map lacks becomes null.
Object renumber_references(const Object& object, const NumberMap& numbers);

// The object stream being filled by a full save.
struct ObjectStreamBuilder {
  Bytes header;
  Bytes data;
  uint32_t count = 0;
  uint32_t number = 0;  // the number the stream will get
};

// Writes the pending object stream (nothing when it is empty), records it,
// encrypts it when the snapshot's saving security applies, and moves the
// builder on to the next number.
Result<void> flush_object_stream(ObjectStreamBuilder& builder, XrefMap& entries, const DocumentSnapshot& snapshot,
                                 Bytes& out);

}  // namespace quillet::cos
