// Authentication against a standard encryption dictionary and the handler
// that results.

#include <openssl/crypto.h>

#include <fmt/format.h>
#include <algorithm>

#include "crypt/security.hpp"
#include "primitives.hpp"

namespace quillet::crypt {

using namespace detail;
using textutil::lossy_utf8;

std::string Error::message() const {
  switch (kind_) {
    case Kind::WrongPassword:
      return "the password is incorrect";
    case Kind::Unsupported:
      return fmt::format("unsupported security handler: {}", text_);
    case Kind::Malformed:
      return fmt::format("malformed encryption dictionary: {}", text_);
  }
  return {};
}

namespace {

constexpr size_t kRc4PasswordMax = 32;
constexpr size_t kAesHashRoundsMin = 64;

bool same_bytes(ByteView a, ByteView b) {
  return a.size() == b.size() && (a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0);
}


// Number of bytes of an RC4 or AESV2 file key.
size_t rc4_key_bytes(int64_t r, int64_t length) {
  if (r == 2) return 5;
  return static_cast<size_t>(std::clamp<int64_t>(length, 40, 128) / 8);
}

// The first 32 bytes of the prepared password, completed with the padding.
SecretBytes padded_password(ByteView password) {
  SecretBytes out(password.substr(0, kRc4PasswordMax));
  out.append(padding().substr(0, kRc4PasswordMax - out.size()));
  return out;
}

SecretBytes xored_key(ByteView key, unsigned char x) {
  SecretBytes out(key);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(static_cast<unsigned char>(out[i]) ^ x);
  return out;
}

struct Outcome {
  SecretBytes file_key;
  bool restricted = false;
  std::optional<SecretBytes> user_password;
};

// The decrypted /O value without its padding.
SecretBytes strip_padding(const SecretBytes& decrypted) {
  if (decrypted.size() < kRc4PasswordMax) return decrypted;
  size_t keep = decrypted.size();
  for (size_t k = kRc4PasswordMax; k > 0; --k) {
    if (decrypted.view().substr(decrypted.size() - k) == padding().substr(0, k)) {
      keep = decrypted.size() - k;
      break;
    }
  }
  return SecretBytes(decrypted.view().substr(0, keep));
}

Result<Outcome> authenticate_rc4(const EncryptDict& dict, ByteView id, ByteView password) {
  std::vector<SecretBytes> candidates;
  candidates.push_back(pdfdoc_password(password));
  if (has_unmappable(password)) candidates.emplace_back(password.substr(0, kRc4PasswordMax));
  for (const SecretBytes& candidate : candidates) {
    // Owner: /O decrypts to the padded user password.
    const SecretBytes owner_key = owner_rc4_key(candidate, dict.r, dict.length);
    SecretBytes user(ByteView(dict.o).substr(0, 32));
    if (dict.r == 2) {
      rc4_into(owner_key, user, user.data());
    } else {
      for (int i = 19; i >= 0; --i) rc4_into(xored_key(owner_key, static_cast<unsigned char>(i)), user, user.data());
    }
    if (auto key = authenticate_user(dict, id, user)) return Outcome{std::move(*key), false, strip_padding(user)};
    if (auto key = authenticate_user(dict, id, candidate)) return Outcome{std::move(*key), true, std::nullopt};
  }
  return std::unexpected(Error::wrong_password());
}

Result<Outcome> authenticate_aes256(const EncryptDict& dict, ByteView password) {
  if (dict.u.size() < 48 || dict.o.size() < 48)
    return std::unexpected(Error::malformed("/O and /U must be 48 bytes for R5/R6"));
  const SecretBytes prepared = saslprep_password(password);
  const ByteView o(dict.o), u(dict.u);
  struct Side {
    ByteView hash, validation_salt, key_salt, user_data, key_entry;
    bool restricted;
  };
  const Side sides[] = {
      {o.substr(0, 32), o.substr(32, 8), o.substr(40, 8), u.substr(0, 48), dict.oe, false},
      {u.substr(0, 32), u.substr(32, 8), u.substr(40, 8), ByteView(), dict.ue, true},
  };
  for (const Side& side : sides) {
    if (!same_bytes(password_hash(dict.r, prepared, side.validation_salt, side.user_data), side.hash)) continue;
    if (side.key_entry.size() < 32) return std::unexpected(Error::malformed("/OE or /UE must be 32 bytes"));
    const SecretBytes key_hash = password_hash(dict.r, prepared, side.key_salt, side.user_data);
    SecretBytes file_key(32, 0);
    aes_cbc_decrypt_into(key_hash, ByteView(kZeroIv, kBlock), side.key_entry.substr(0, 32), false, file_key.data());
    return Outcome{std::move(file_key), side.restricted, std::nullopt};
  }
  return std::unexpected(Error::wrong_password());
}

}  // namespace

SecretBytes owner_rc4_key(ByteView password, int64_t r, int64_t length) {
  SecretBytes md = digest(Digest::Md5, padded_password(password));
  if (r >= 3) {
    for (int i = 0; i < 50; ++i) md = digest(Digest::Md5, md);
  }
  md.resize(r == 2 ? 5 : std::min<size_t>(rc4_key_bytes(r, length), 16));
  return md;
}

SecretBytes rc4_file_key(const EncryptDict& dict, ByteView id, ByteView password) {
  const size_t n = rc4_key_bytes(dict.r, dict.length);
  const auto p = static_cast<uint32_t>(dict.p);
  const char p_bytes[4] = {static_cast<char>(p), static_cast<char>(p >> 8), static_cast<char>(p >> 16),
                           static_cast<char>(p >> 24)};
  Hasher h(Digest::Md5);
  h.update(padded_password(password)).update(ByteView(dict.o).substr(0, 32)).update(ByteView(p_bytes, 4)).update(id);
  if (dict.r >= 4 && !dict.encrypt_metadata) h.update("\xFF\xFF\xFF\xFF");
  SecretBytes md(16, 0);
  h.finish(reinterpret_cast<unsigned char*>(md.data()));
  if (dict.r >= 3) {
    for (int i = 0; i < 50; ++i) md = digest(Digest::Md5, md.view().substr(0, n));
  }
  md.resize(n);
  return md;
}

Bytes compute_u(ByteView file_key, int64_t r, ByteView id) {
  if (r == 2) return rc4(file_key, padding());
  unsigned char md[16];
  Hasher(Digest::Md5).update(padding()).update(id).finish(md);
  Bytes u(reinterpret_cast<const char*>(md), 16);
  rc4_into(file_key, u, u.data());
  for (unsigned char i = 1; i <= 19; ++i) rc4_into(xored_key(file_key, i), u, u.data());
  u.append(16, '\0');
  return u;
}

std::optional<SecretBytes> authenticate_user(const EncryptDict& dict, ByteView id, ByteView password) {
  const size_t compared = dict.r == 2 ? 32 : 16;
  auto attempt = [&](const EncryptDict& d) -> std::optional<SecretBytes> {
    SecretBytes key = rc4_file_key(d, id, password);
    if (d.u.size() < compared) return std::nullopt;
    const Bytes expected = compute_u(key, d.r, id);
    if (!same_bytes(ByteView(expected).substr(0, compared), ByteView(d.u).substr(0, compared))) return std::nullopt;
    return key;
  };
  if (auto key = attempt(dict)) return key;
  // Some writers compute /U as if metadata were encrypted even when it is not.
  if (dict.r >= 4 && !dict.encrypt_metadata) {
    EncryptDict as_if = dict;
    as_if.encrypt_metadata = true;
    return attempt(as_if);
  }
  return std::nullopt;
}

SecretBytes password_hash(int64_t r, ByteView password, ByteView salt, ByteView user_data) {
  SecretBytes input(password);
  input.append(salt);
  input.append(user_data);
  SecretBytes k = digest(Digest::Sha256, input);
  if (r == 5) return k;
  SecretBytes k1;
  SecretBytes e;
  for (size_t round = 1;; ++round) {
    k1.clear();
    for (int i = 0; i < 64; ++i) {
      k1.append(password);
      k1.append(k);
      k1.append(user_data);
    }
    e.resize(k1.size());
    aes_cbc_encrypt_into(k.view().substr(0, 16), k.view().substr(16, 16), k1, false, e.data());
    unsigned sum = 0;
    for (size_t i = 0; i < 16; ++i) sum += static_cast<unsigned char>(e[i]);
    const Digest next = sum % 3 == 0 ? Digest::Sha256 : sum % 3 == 1 ? Digest::Sha384 : Digest::Sha512;
    k = digest(next, e);
    const auto last = static_cast<unsigned char>(e[e.size() - 1]);
    if (round >= kAesHashRoundsMin && size_t(last) + 32 <= round) break;
  }
  k.resize(32);
  return k;
}

// ---- the handler ------------------------------------------------------------

Result<SecurityHandler> SecurityHandler::open(EncryptDict dict, ByteView id, std::optional<ByteView> password) {
  if (!dict.filter.empty() && dict.filter != "Standard")
    return std::unexpected(Error::unsupported("/Filter /" + lossy_utf8(dict.filter)));
  const ByteView typed = password.value_or(ByteView());
  Result<Outcome> outcome = std::unexpected(Error::wrong_password());
  if (dict.r >= 2 && dict.r <= 4) {
    outcome = authenticate_rc4(dict, id, typed);
  } else if (dict.r == 5 || dict.r == 6) {
    outcome = authenticate_aes256(dict, typed);
  } else {
    return std::unexpected(Error::unsupported(fmt::format("revision {}", dict.r)));
  }
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return build(std::move(dict), std::move(outcome->file_key), outcome->restricted, std::move(outcome->user_password));
}

Result<SecurityHandler> SecurityHandler::upgrade(ByteView id, std::optional<ByteView> password) const {
  Result<SecurityHandler> opened = open(dict, id, password);
  if (!opened) return opened;
  if (opened->restricted || !same_bytes(opened->file_key, file_key)) return std::unexpected(Error::wrong_password());
  return opened;
}

SecurityHandler SecurityHandler::build(EncryptDict dict, SecretBytes file_key, bool restricted,
                                       std::optional<SecretBytes> user_password) {
  SecurityHandler h;
  h.dict = std::move(dict);
  h.file_key = std::move(file_key);
  h.user_password = std::move(user_password);
  h.restricted = restricted;
  for (const CryptFilter& f : h.dict.crypt_filters) h.crypt_filters.try_emplace(f.name, f.method);
  h.string_method = h.crypt_method(h.dict.str_f);
  h.stream_method = h.crypt_method(h.dict.stm_f);
  h.file_method = h.crypt_method(h.dict.eff.empty() ? h.dict.stm_f : h.dict.eff);
  return h;
}

CryptMethod SecurityHandler::crypt_method(ByteView name) const {
  if (name.empty() || name == "Identity" || crypt_filters.empty()) return CryptMethod::None;
  auto it = crypt_filters.find(Bytes(name));
  return it == crypt_filters.end() ? CryptMethod::None : it->second;
}

std::pair<int32_t, bool> SecurityHandler::permissions() const {
  uint32_t mask = 0xFFFFFFFFu;
  if ((dict.r == 5 || dict.r == 6) && dict.perms.size() >= kBlock) {
    unsigned char block[kBlock];
    aes_cbc_decrypt_into(file_key, ByteView(kZeroIv, kBlock), ByteView(dict.perms).substr(0, kBlock), false,
                         reinterpret_cast<char*>(block));
    if (block[9] == 'a' && block[10] == 'd' && block[11] == 'b')
      mask = uint32_t(block[0]) | uint32_t(block[1]) << 8 | uint32_t(block[2]) << 16 | uint32_t(block[3]) << 24;
    wipe(block, sizeof block);
  }
  return {static_cast<int32_t>(static_cast<uint32_t>(dict.p) & mask), !restricted};
}

}  // namespace quillet::crypt
