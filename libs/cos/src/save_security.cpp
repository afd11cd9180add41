// Changing the security the next save writes: new standard encryption, or
// none. The reading side (security, encrypt_ref) is left alone.

#include <openssl/rand.h>

#include <array>
#include <random>

#include "cos/document.hpp"
#include "cos/siphash.hpp"
#include "cos/writer.hpp"
#include "crypt/security.hpp"

namespace quillet::cos {

namespace {

void append_le64(Bytes& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>(v >> (8 * i));
}

// A fresh identifier from the request's seed. The seed is mixed with fresh
// random bytes first: a caller that passed a fixed (or forgotten, all-zero)
// seed must not give two documents the same /ID, and so the same key.
Bytes new_identifier(const std::array<uint8_t, 32>& request_seed) {
  std::array<uint8_t, 32> seed = request_seed;
  std::array<uint8_t, 32> fresh{};
  if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1) {
    std::random_device rd;
    for (auto& b : fresh) b = static_cast<uint8_t>(rd());
  }
  for (size_t i = 0; i < seed.size(); ++i) seed[i] ^= fresh[i];
  constexpr std::string_view kLabel = "quillet id";
  Bytes id;
  for (uint8_t half = 0; half < 2; ++half) {
    Bytes message;
    append_le64(message, 32);
    message.append(reinterpret_cast<const char*>(seed.data()), seed.size());
    message += static_cast<char>(half);
    append_le64(message, kLabel.size());
    message += kLabel;
    const uint64_t h = siphash13_zero_key(message);
    for (int i = 7; i >= 0; --i) id += static_cast<char>(h >> (8 * i));
  }
  return id;
}

Dictionary encrypt_dictionary(const crypt::EncryptDict& d) {
  Dictionary out;
  out.insert("Filter", Object::name("Standard"));
  out.insert("V", Object::integer(d.v));
  out.insert("R", Object::integer(d.r));
  out.insert("Length", Object::integer(d.length));
  out.insert("O", Object::string(d.o, true));
  out.insert("U", Object::string(d.u, true));
  out.insert("P", Object::integer(d.p));
  if (d.v > 3) {
    const bool aes128 = d.v == 4;
    Dictionary filter;
    filter.insert("Type", Object::name("CryptFilter"));
    filter.insert("CFM", Object::name(aes128 ? "AESV2" : "AESV3"));
    filter.insert("Length", Object::integer(aes128 ? 16 : 32));
    filter.insert("AuthEvent", Object::name("DocOpen"));
    Dictionary cf;
    cf.insert("StdCF", Object(std::move(filter)));
    out.insert("CF", Object(std::move(cf)));
    out.insert("StmF", Object::name("StdCF"));
    out.insert("StrF", Object::name("StdCF"));
    if (!d.encrypt_metadata) out.insert("EncryptMetadata", Object::boolean(false));
    if (!aes128) {
      out.insert("OE", Object::string(d.oe, true));
      out.insert("UE", Object::string(d.ue, true));
      out.insert("Perms", Object::string(d.perms, true));
    }
  }
  return out;
}

// The old encryption dictionary is not written again.
void delete_encrypt_object(Document& doc) {
  if (auto ref = doc.trailer.get_reference("Encrypt")) doc.delete_object(ref->num, ref->gen);
}

}  // namespace

Result<void> Document::set_encryption(const crypt::NewEncryption& request) {
  Bytes id;
  const Object* current = trailer.get("ID");
  const Array* a = current ? current->as_array() : nullptr;
  const String* first = a && a->size() == 2 ? (*a)[0].as_string() : nullptr;
  // An ID whose first string is missing or empty would enter the key as
  // nothing at all, the same for every such file: it is replaced too.
  if (first && !first->bytes.empty()) {
    id = first->bytes;
  } else {
    id = new_identifier(request.seed);
    trailer.insert("ID", Object(Array{Object::string(id, true), Object::string(id, true)}));
  }

  auto handler = crypt::SecurityHandler::new_for_saving(request, id);
  if (!handler) return fail(Error::unsupported_security(handler.error().message()));

  Dictionary dict = encrypt_dictionary(handler->dict);
  delete_encrypt_object(*this);
  const uint32_t num = add_dictionary(std::move(dict));
  trailer.insert("Encrypt", Object::reference(num, 0));
  save_security = std::make_shared<const crypt::SecurityHandler>(std::move(*handler));
  save_encrypt_ref = num;
  security_changed = true;
  return {};
}

void Document::remove_encryption() {
  delete_encrypt_object(*this);
  trailer.remove("Encrypt");
  save_security.reset();
  save_encrypt_ref.reset();
  security_changed = true;
}

}  // namespace quillet::cos
