// The full rewrite: every object reachable from the trailer, renumbered from 1
// breadth first, optionally packed into object streams behind a
// cross-reference stream.

#include <fmt/format.h>

#include <deque>
#include <unordered_set>

#include "cos/document.hpp"
#include "cos/writer.hpp"
#include "crypt/security.hpp"

namespace quillet::cos {

namespace {

// The handler saving encrypts with, the number of the encryption dictionary
// it leaves in the clear, and how decrypt_object is to encrypt.
struct SavingSecurity {
  const crypt::SecurityHandler* handler = nullptr;
  std::optional<uint32_t> encrypt_ref;
  CryptMode mode = CryptMode::EncryptOpened;
};

SavingSecurity saving_security(const Document& doc) {
  if (doc.security_changed) return {doc.save_security.get(), doc.save_encrypt_ref, CryptMode::EncryptNew};
  return {doc.security.get(), doc.encrypt_ref, CryptMode::EncryptOpened};
}

Error too_many_objects() { return Error::syntax("too many objects to save", 0); }

using IdSet = std::unordered_set<ObjectId, RenumberHash>;

}  // namespace

void Document::apply_mod_date(const SaveOptions& options) {
  if (!options.mod_date) return;
  Object value = Object::string(*options.mod_date, false);
  const Object* info = trailer.get("Info");
  if (info && info->is_reference()) {
    ObjectId id = *info->as_reference();
    ObjectRef current = get_object(id.num);
    if (current->is_dict() || current->is_stream()) {
      Object copy = *current;
      copy.dict_or_stream_dict()->insert("ModDate", std::move(value));
      set_object(id.num, id.gen, std::move(copy));
    }
    return;
  }
  // A direct Info dictionary keeps its entries: dropping them would lose the
  // document's metadata.
  Dictionary fresh;
  if (info && info->is_dict()) fresh = *info->as_dict();
  fresh.insert("ModDate", std::move(value));
  uint32_t num = add_dictionary(std::move(fresh));
  trailer.insert("Info", Object::reference(num, 0));
}

Result<ObjectRef> Document::load_for_saving(DocumentSnapshot& snapshot, uint32_t num, bool expect_stream) {
  auto loaded = load_object_trimmed(snapshot, num);
  if (!loaded) return loaded;
  if ((*loaded)->is_null() || (*loaded)->is_stream() != expect_stream) {
    return fail(Error::syntax(fmt::format("object {} read differently while saving; nothing was written", num), 0));
  }
  return loaded;
}

Result<void> flush_object_stream(ObjectStreamBuilder& builder, XrefMap& entries, const DocumentSnapshot& snapshot,
                                 Bytes& out) {
  if (builder.count == 0) return {};
  if (builder.number == kMaxObjectNumber) return fail(too_many_objects());
  Dictionary dict;
  dict.insert("Type", Object::name("ObjStm"));
  dict.insert("N", Object::integer(builder.count));
  dict.insert("First", Object::integer(static_cast<int64_t>(builder.header.size())));
  Bytes bytes = std::move(builder.header);
  bytes += builder.data;
  Object stream(Stream::new_flate(std::move(dict), bytes));
  entries[builder.number] = XrefEntry::in_use(out.size(), 0);
  // The stream is encrypted as a whole; the objects inside are not, one by one.
  SavingSecurity sec = saving_security(snapshot.document);
  if (sec.handler) stream = decrypt_object(stream, *sec.handler, builder.number, 0, sec.mode);
  write_indirect_object(builder.number, 0, stream, out);
  ++builder.number;
  builder.header.clear();
  builder.data.clear();
  builder.count = 0;
  return {};
}

Result<Bytes> Document::save_full(const SaveOptions& options) const {
  if (decode_limit < kFullDecodeLimit) return fail(Error::read_only());

  DocumentSnapshot snap = snapshot();
  snap.document.apply_mod_date(options);
  const Dictionary old_trailer = snap.document.trailer;
  const SavingSecurity sec = saving_security(snap.document);

  // Discovery, breadth first from the trailer.
  std::deque<ObjectId> queue;
  std::vector<ObjectId> found;
  for (std::string_view key : {"Root", "Info", "Encrypt"}) {
    if (auto ref = old_trailer.get_reference(key)) queue.push_back(*ref);
  }
  for (const auto& [key, value] : old_trailer) {
    // A direct Info dictionary is carried over below, with what it references.
    if (!is_rebuilt_trailer_key(key) || (key == "Info" && value.is_dict())) collect_references(value, found);
  }
  queue.insert(queue.end(), found.begin(), found.end());
  NumberMap numbers;
  std::vector<std::pair<ObjectId, bool>> list;  // old id, was a stream
  IdSet unreadable;
  while (!queue.empty()) {
    const ObjectId id = queue.front();
    queue.pop_front();
    if (numbers.contains(id) || unreadable.contains(id)) continue;
    ObjectRef object = get_object_trimmed(snap, id.num);
    if (object->is_null()) {
      unreadable.insert(id);
      continue;
    }
    if (list.size() >= kMaxObjectNumber) return fail(too_many_objects());
    numbers.emplace(id, static_cast<uint32_t>(list.size() + 1));
    list.emplace_back(id, object->is_stream());
    found.clear();
    collect_references(*object, found);
    queue.insert(queue.end(), found.begin(), found.end());
  }

  // What must stay out of object streams: the encryption dictionary with all
  // it reaches, and the catalog of an encrypted file.
  IdSet excluded;
  if (auto encrypt = old_trailer.get_reference("Encrypt")) {
    std::vector<ObjectId> stack{*encrypt};
    while (!stack.empty()) {
      ObjectId id = stack.back();
      stack.pop_back();
      if (!excluded.insert(id).second) continue;
      collect_references(*get_object_trimmed(snap, id.num), stack);
    }
  }
  if (sec.handler) {
    if (auto root = old_trailer.get_reference("Root")) excluded.insert(*root);
  }

  Bytes out;
  Bytes version = snap.document.version.substr(0, 3);
  if (options.use_object_streams && version < "1.5") version = "1.5";
  out += "%PDF-";
  out += version;
  out += "\n%\xE2\xE3\xCF\xD3\n";

  XrefMap entries;
  std::vector<std::pair<uint32_t, ObjectId>> deferred;
  for (size_t k = 0; k < list.size(); ++k) {
    const auto [id, was_stream] = list[k];
    const uint32_t g = static_cast<uint32_t>(k + 1);
    if (options.use_object_streams && !was_stream && !excluded.contains(id)) {
      deferred.emplace_back(g, id);
      continue;
    }
    auto loaded = load_for_saving(snap, id.num, was_stream);
    if (!loaded) return fail(loaded.error());
    Object copy = renumber_references(**loaded, numbers);
    entries[g] = XrefEntry::in_use(out.size(), 0);
    if (sec.handler && sec.encrypt_ref != id.num) copy = decrypt_object(copy, *sec.handler, g, 0, sec.mode);
    write_indirect_object(g, 0, copy, out);
  }

  if (list.size() >= kMaxObjectNumber) return fail(too_many_objects());
  ObjectStreamBuilder builder;
  builder.number = static_cast<uint32_t>(list.size() + 1);
  Bytes text;
  for (const auto& [g, id] : deferred) {
    auto loaded = load_for_saving(snap, id.num, false);
    if (!loaded) return fail(loaded.error());
    text.clear();
    write_to(renumber_references(**loaded, numbers), text);
    if (builder.count > 0 && builder.data.size() + text.size() > kObjectStreamMaxData - 1) {
      if (auto r = flush_object_stream(builder, entries, snap, out); !r) return fail(r.error());
    }
    builder.header += fmt::format("{} {} ", g, builder.data.size());
    builder.data += text;
    builder.data += '\n';
    entries[g] = XrefEntry::compressed(builder.number, builder.count);
    ++builder.count;
    if (builder.count >= kObjectStreamMaxObjects || builder.data.size() >= kObjectStreamMaxData) {
      if (auto r = flush_object_stream(builder, entries, snap, out); !r) return fail(r.error());
    }
  }
  if (auto r = flush_object_stream(builder, entries, snap, out); !r) return fail(r.error());
  const uint32_t s = builder.number;

  // The new trailer.
  Dictionary trailer;
  for (std::string_view key : {"Root", "Info", "Encrypt"}) {
    const Object* value = old_trailer.get(key);
    if (!value) continue;
    if (auto ref = value->as_reference()) {
      if (auto it = numbers.find(*ref); it != numbers.end()) {
        trailer.insert(Bytes(key), Object::reference(it->second, 0));
      }
    } else if (key == "Info" && value->is_dict()) {
      // A direct Info dictionary (not the usual form, but found in files) is
      // kept rather than dropped with the document's metadata.
      trailer.insert("Info", renumber_references(*value, numbers));
    }
  }
  if (const Object* encrypt = old_trailer.get("Encrypt"); encrypt && encrypt->is_dict()) {
    trailer.insert("Encrypt", *encrypt);
  }
  if (const Object* id = old_trailer.get("ID")) trailer.insert("ID", *id);
  for (const auto& [key, value] : old_trailer) {
    if (!is_rebuilt_trailer_key(key)) trailer.insert(key, renumber_references(value, numbers));
  }
  if (!sec.handler) {
    ensure_trailer_id(trailer, options.id_seed, snap.document.id_nonce, snap.document.file ? ByteView(*snap.document.file) : ByteView(), out);
  }

  if (options.use_object_streams) {
    write_xref_stream(out, 0, trailer, std::move(entries), s);
  } else {
    trailer.insert("Size", Object::integer(s));
    const uint64_t xref_offset = out.size();
    XrefRows rows;
    for (const auto& [num, e] : entries) rows.emplace(num, XrefRow{e.offset, 0, true});
    write_xref_table(out, rows, true);
    write_table_tail(out, trailer, xref_offset);
  }
  return out;
}

}  // namespace quillet::cos
