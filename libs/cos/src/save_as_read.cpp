// The document as loaded, written under its own object numbers: the copy of a
// repaired file that other readers are given, so that the object identities
// they report are those of the editable document.

#include <map>

#include <fmt/format.h>

#include "cos/document.hpp"
#include "cos/writer.hpp"
#include "crypt/security.hpp"

namespace quillet::cos {

namespace {

// Streams that only package other objects or the index: their members are
// written on their own and the new table replaces the index.
bool packaging_stream(const Object& object) {
  const Stream* stream = object.as_stream();
  if (!stream) return false;
  auto type = stream->dict.get_name("Type");
  return type && (*type == "ObjStm" || *type == "XRef");
}

}  // namespace

Result<Bytes> Document::write_as_read() const {
  if (security_changed) return fail(Error::syntax("the security was changed; nothing was written", 0));
  DocumentSnapshot snap = snapshot();
  const Document& doc = snap.document;
  const ByteView file = doc.file ? ByteView(*doc.file) : ByteView();

  std::map<uint32_t, uint16_t> numbers;  // number -> generation
  if (doc.xref) {
    for (uint32_t num : doc.xref->in_use_numbers(file)) {
      auto e = doc.xref->entry(num, file);
      numbers[num] = e && e->kind == XrefEntry::Kind::InUse ? e->generation : 0;
    }
  }
  for (const auto& [num, slot] : doc.changes) {
    if (slot.kind == ObjectSlot::Kind::Deleted) {
      numbers.erase(num);
    } else {
      numbers[num] = slot.generation;
    }
  }
  numbers.erase(0);

  const crypt::SecurityHandler* handler = doc.security.get();
  Bytes out;
  out += "%PDF-";
  out += doc.version.substr(0, 3);
  out += "\n%\xE2\xE3\xCF\xD3\n";
  XrefRows rows;
  for (const auto& [num, gen] : numbers) {
    ObjectRef object = get_object_trimmed(snap, num);
    // An object that cannot be read is left out, as it reads: null.
    if (object->is_null() || packaging_stream(*object)) continue;
    rows.emplace(num, XrefRow{out.size(), gen, true});
    if (handler && doc.encrypt_ref != num) {
      write_indirect_object(num, gen, decrypt_object(*object, *handler, num, gen, CryptMode::EncryptOpened), out);
    } else {
      write_indirect_object(num, gen, *object, out);
    }
  }

  Dictionary trailer;
  for (std::string_view key : {"Root", "Info", "Encrypt", "ID"}) {
    if (const Object* value = doc.trailer.get(key)) trailer.insert(Bytes(key), *value);
  }
  for (const auto& [key, value] : doc.trailer) {
    if (!is_rebuilt_trailer_key(key)) trailer.insert(key, value);
  }
  const uint32_t size = rows.empty() ? 1 : (rows.rbegin()->first == kMaxObjectNumber ? kMaxObjectNumber
                                                                                      : rows.rbegin()->first + 1);
  trailer.insert("Size", Object::integer(size));
  const uint64_t xref_offset = out.size();
  write_xref_table(out, rows, true);
  write_table_tail(out, trailer, xref_offset);
  return out;
}

}  // namespace quillet::cos
