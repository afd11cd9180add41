// The document's security: reading the encryption dictionary, authenticating
// the caller's password or taking over a handler, upgrading to full rights,
// and decrypting (or encrypting) the strings and streams of one object.
// Passwords and keys stay in wiping storage and are never logged.

#include <cmath>
#include <limits>

#include "cos/document.hpp"
#include "crypt/security.hpp"

namespace quillet::cos {

// ---- credentials ------------------------------------------------------------

OpenCredentials OpenCredentials::password(Bytes&& p) {
  OpenCredentials c{Password{crypt::SecretBytes(p)}};
  crypt::wipe(p.data(), p.size());
  p.clear();
  return c;
}

OpenCredentials::~OpenCredentials() {
  // The password's storage wipes itself; dropping it here releases it with
  // the credentials rather than whenever the variant is next reassigned.
  if (auto* p = std::get_if<Password>(&value)) p->password.reset();
}

namespace {

Error security_error(const crypt::Error& e) { return Error::unsupported_security(e.message()); }

// An integer, or a real without fraction (clamped), like Dictionary::get_integer.
std::optional<int64_t> integer_of(const Object& value) {
  if (auto i = value.as_integer()) return *i;
  if (auto r = value.as_real()) {
    if (!std::isfinite(*r) || *r != std::trunc(*r)) return std::nullopt;
    if (*r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (*r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(*r);
  }
  return std::nullopt;
}

Bytes direct_name(const Dictionary& dict, ByteView key, ByteView fallback) {
  if (auto n = dict.get_name(key)) return Bytes(*n);
  return Bytes(fallback);
}

crypt::CryptMethod method_of(const Dictionary& filter) {
  auto cfm = filter.get_name("CFM");
  if (!cfm) return crypt::CryptMethod::None;
  if (*cfm == "V2") return crypt::CryptMethod::Rc4;
  if (*cfm == "AESV2") return crypt::CryptMethod::AesV2;
  if (*cfm == "AESV3") return crypt::CryptMethod::AesV3;
  return crypt::CryptMethod::None;
}

}  // namespace

Bytes Document::first_id_string() const {
  if (const Object* id = trailer.get("ID")) {
    if (const Array* a = id->as_array(); a && !a->empty()) {
      if (const String* s = a->front().as_string()) return s->bytes;
    }
  }
  return {};
}

Bytes Document::encrypt_string_bytes(const Dictionary& encrypt, ByteView key) const {
  const Object* value = encrypt.get(key);
  if (!value) return {};
  ObjectRef held = resolve(*value);
  if (const String* s = held->as_string()) return s->bytes;
  return {};
}

crypt::EncryptDict Document::read_encrypt_dict(const Dictionary& encrypt) const {
  auto integer = [&](ByteView key) -> std::optional<int64_t> {
    const Object* value = encrypt.get(key);
    if (!value) return std::nullopt;
    return integer_of(*resolve(*value));
  };
  crypt::EncryptDict ed;
  ed.filter = direct_name(encrypt, "Filter", "");
  ed.o = encrypt_string_bytes(encrypt, "O");
  ed.u = encrypt_string_bytes(encrypt, "U");
  ed.oe = encrypt_string_bytes(encrypt, "OE");
  ed.ue = encrypt_string_bytes(encrypt, "UE");
  ed.perms = encrypt_string_bytes(encrypt, "Perms");
  std::optional<Dictionary> std_cf;
  if (const Object* cf = encrypt.get("CF")) {
    ObjectRef cf_held = resolve(*cf);
    if (const Dictionary* filters = cf_held->dict_or_stream_dict()) {
      for (const auto& [name, value] : *filters) {
        ObjectRef entry = resolve(value);
        const Dictionary* fd = entry->dict_or_stream_dict();
        if (!fd) continue;
        ed.crypt_filters.push_back(crypt::CryptFilter{name, method_of(*fd)});
        if (name == "StdCF" && !std_cf) std_cf = *fd;
      }
    }
  }
  ed.stm_f = direct_name(encrypt, "StmF", "Identity");
  ed.str_f = direct_name(encrypt, "StrF", "Identity");
  ed.eff = direct_name(encrypt, "EFF", "");
  ed.v = integer("V").value_or(0);
  ed.r = integer("R").value_or(0);
  if (ed.v >= 5) {
    ed.length = 256;
  } else if (ed.v == 4) {
    ed.length = 128;
    if (std_cf) {
      if (auto len = std_cf->get_integer("Length"); len && *len > 0) ed.length = *len <= 32 ? *len * 8 : *len;
    }
  } else {
    ed.length = integer("Length").value_or(40);
  }
  ed.p = -1;
  if (auto p = integer("P")) ed.p = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(*p)));
  if (const Object* em = encrypt.get("EncryptMetadata"); em && em->is_bool()) ed.encrypt_metadata = *em->as_bool();

  return ed;
}

Result<void> Document::open_security(Object encrypt, const OpenCredentials& credentials) {
  base = std::make_shared<const int>(0);

  std::optional<Dictionary> dict;
  std::optional<uint32_t> ref;
  if (const Dictionary* d = encrypt.as_dict()) {
    dict = *d;
  } else if (auto id = encrypt.as_reference()) {
    ObjectRef target = get_object(id->num);
    if (const Dictionary* d = target->dict_or_stream_dict()) {
      dict = *d;
      ref = id->num;
    }
  }
  if (!dict) {
    repairs_mut().push_back(
        "the trailer names an /Encrypt dictionary that does not exist; reading the file as unencrypted");
    trailer.remove("Encrypt");
    return {};
  }

  crypt::EncryptDict ed = read_encrypt_dict(*dict);
  // RC4 of revision 3 or later without /Length: 40 bits is the default, but
  // writers that leave it out mostly used 128. Tried when 40 bits fails.
  std::optional<crypt::EncryptDict> wide;
  if (ed.v >= 2 && ed.v <= 3 && ed.r >= 3) {
    const Object* length = dict->get("Length");
    if (!length || !integer_of(*resolve(*length))) {
      wide = ed;
      wide->length = 128;
    }
  }
  constexpr const char* kWideNote =
      "the encryption dictionary has no /Length and a 40-bit key does not fit; using a 128-bit key";

  const Bytes id = first_id_string();
  SecurityRef handler;
  if (const auto* given = std::get_if<OpenCredentials::Password>(&credentials.value)) {
    std::optional<ByteView> password;
    if (given->password) password = given->password->view();
    auto opened = crypt::SecurityHandler::open(std::move(ed), id, password);
    if (!opened && wide && opened.error().kind() == crypt::Error::Kind::WrongPassword) {
      if (auto retried = crypt::SecurityHandler::open(std::move(*wide), id, password)) {
        opened = std::move(retried);
        repairs_mut().push_back(kWideNote);
      }
    }
    if (!opened) {
      if (opened.error().kind() == crypt::Error::Kind::WrongPassword) {
        return fail(given->password ? Error::wrong_password() : Error::password_required());
      }
      return fail(security_error(opened.error()));
    }
    handler = std::make_shared<const crypt::SecurityHandler>(std::move(*opened));
  } else {
    const auto& reuse = std::get<OpenCredentials::ReuseSecurity>(credentials.value);
    if (!reuse.security || reuse.id != id) return fail(Error::password_required());
    if (!(reuse.security->dict == ed)) {
      if (!wide || !(reuse.security->dict == *wide)) return fail(Error::password_required());
      repairs_mut().push_back(kWideNote);
    }
    handler = reuse.security;
  }

  security = std::move(handler);
  encrypt_ref = ref;
  object_cache = std::make_shared<ObjectCache>();
  objstm_cache = std::make_shared<ObjstmCache>();
  return {};
}

Result<void> Document::upgrade_security(ByteView password) {
  if (!security || !security->restricted) return {};
  auto upgraded = security->upgrade(first_id_string(), password);
  if (!upgraded) {
    if (upgraded.error().kind() == crypt::Error::Kind::WrongPassword) return fail(Error::wrong_password());
    return fail(security_error(upgraded.error()));
  }
  security = std::make_shared<const crypt::SecurityHandler>(std::move(*upgraded));
  return {};
}

// ---- strings and streams of one object ---------------------------------------

namespace {

struct Crypter {
  const crypt::SecurityHandler& handler;
  uint32_t num;
  uint16_t gen;
  CryptMode mode;

  bool encrypting() const { return mode != CryptMode::Decrypt; }
  bool legacy() const { return handler.dict.v < 4; }

  Bytes transform(crypt::CryptMethod method, ByteView data) const {
    return crypt::crypt_bytes(handler.file_key.view(), method, num, gen, data, encrypting());
  }

  static bool is_signature(const Dictionary& d) {
    if (d.contains("Subtype")) return false;
    if (const Object* type = d.get("Type")) return type->is_name("Sig") || type->is_name("DocTimeStamp");
    const Object* contents = d.get("Contents");
    const Object* range = d.get("ByteRange");
    return contents && contents->is_string() && range && range->is_array();
  }

  Dictionary dictionary(const Dictionary& d, bool signature_rule) const {
    const bool keep_contents = signature_rule && is_signature(d);
    Dictionary out;
    for (const auto& [key, value] : d) {
      if (keep_contents && key == "Contents" && value.is_string()) {
        out.insert(key, value);
      } else {
        out.insert(key, object(value));
      }
    }
    return out;
  }

  Object object(const Object& o) const {
    switch (o.kind()) {
      case Object::Kind::String: {
        const String& s = *o.as_string();
        const crypt::CryptMethod method = legacy() ? crypt::CryptMethod::Rc4 : handler.string_method;
        return Object::string(transform(method, s.bytes), s.hex || encrypting());
      }
      case Object::Kind::Array: {
        Array out;
        out.reserve(o.as_array()->size());
        for (const Object& e : *o.as_array()) out.push_back(object(e));
        return Object(std::move(out));
      }
      case Object::Kind::Dictionary:
        return Object(dictionary(*o.as_dict(), true));
      case Object::Kind::Stream:
        return stream(*o.as_stream());
      default:
        return o;
    }
  }

  Object stream(const Stream& s) const {
    Dictionary dict = dictionary(s.dict, false);
    const bool xref = s.dict.get("Type") && s.dict.get("Type")->is_name("XRef");
    const bool metadata = s.dict.get("Type") && s.dict.get("Type")->is_name("Metadata");
    if ((mode == CryptMode::Decrypt && xref) || (metadata && !handler.dict.encrypt_metadata)) {
      return Object(Stream(std::move(dict), s.data));
    }

    // The Crypt filter, if any: its position among the names, and its /Name.
    const Object* filter = s.dict.get("Filter");
    std::optional<size_t> k;  // counting names only
    std::optional<size_t> j;  // counting every element
    if (filter && filter->is_name("Crypt")) {
      k = 0;
      j = 0;
    } else if (const Array* names = filter ? filter->as_array() : nullptr) {
      size_t names_seen = 0;
      for (size_t i = 0; i < names->size(); ++i) {
        if (!(*names)[i].is_name()) continue;
        if ((*names)[i].is_name("Crypt")) {
          k = names_seen;
          j = i;
          break;
        }
        ++names_seen;
      }
    }
    std::optional<Bytes> crypt_name;
    if (k) {
      crypt_name = "Identity";
      const Object* parms = s.dict.get("DecodeParms");
      const Dictionary* pd = nullptr;
      if (parms && parms->is_dict() && *k == 0) {
        pd = parms->as_dict();
      } else if (const Array* pa = parms ? parms->as_array() : nullptr; pa && pa->size() > *k) {
        pd = (*pa)[*k].dict_or_stream_dict();
      }
      if (pd) {
        if (auto n = pd->get_name("Name")) crypt_name = Bytes(*n);
      }
    }
    if (crypt_name && mode == CryptMode::EncryptNew) {
      bool known = false;
      for (const crypt::CryptFilter& cf : handler.dict.crypt_filters) known = known || cf.name == *crypt_name;
      if (!known) {
        remove_crypt_filter(dict, *j);
        crypt_name.reset();
      }
    }

    crypt::CryptMethod method;
    if (legacy()) {
      method = crypt::CryptMethod::Rc4;
    } else if (crypt_name) {
      method = handler.crypt_method(*crypt_name);
    } else if (s.dict.get("Type") && s.dict.get("Type")->is_name("EmbeddedFile")) {
      method = handler.file_method;
    } else {
      method = handler.stream_method;
    }
    return Object(Stream(std::move(dict), transform(method, s.data.bytes())));
  }

  static void remove_crypt_filter(Dictionary& dict, size_t j) {
    if (Object* filter = dict.get_mut("Filter")) {
      if (filter->is_name()) {
        dict.remove("Filter");
      } else if (Array* a = filter->as_array(); a && j < a->size()) {
        a->erase(a->begin() + static_cast<std::ptrdiff_t>(j));
        if (a->empty()) dict.remove("Filter");
      }
    }
    if (Object* parms = dict.get_mut("DecodeParms")) {
      if (Array* a = parms->as_array()) {
        if (a->size() > j) a->erase(a->begin() + static_cast<std::ptrdiff_t>(j));
      } else if (parms->is_dict() && j == 0) {
        dict.remove("DecodeParms");
      }
    }
    if (const Object* parms = dict.get("DecodeParms"); parms && parms->as_array() && parms->as_array()->empty()) {
      dict.remove("DecodeParms");
    }
  }
};

}  // namespace

Object decrypt_object(const Object& object, const crypt::SecurityHandler& handler, uint32_t num, uint16_t gen,
                      CryptMode mode) {
  return Crypter{handler, num, gen, mode}.object(object);
}

}  // namespace quillet::cos
