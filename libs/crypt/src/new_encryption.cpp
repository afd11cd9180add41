// New standard encryption for saving.

#include <openssl/rand.h>

#include "crypt/security.hpp"
#include "primitives.hpp"

namespace quillet::crypt {

using namespace detail;

namespace {

// /P keeps the eight permission bits (print, modify, copy, annotate, fill in,
// accessibility, assemble, print in high quality); bits 1-2 are clear and
// bits 7-8 and 13-32 set, as the standard requires.
constexpr uint32_t kPermissionBits = 0xF3C;
constexpr int32_t kRequiredBits = -3904;

int32_t stored_permissions(int32_t wanted) {
  return static_cast<int32_t>((static_cast<uint32_t>(wanted) & kPermissionBits) | static_cast<uint32_t>(kRequiredBits));
}

EncryptionKind normalised(EncryptionKind kind) {
  switch (kind) {
    case EncryptionKind::Rc4_40:
    case EncryptionKind::Rc4_128:
    case EncryptionKind::Aes256:
      return kind;
    default:
      return EncryptionKind::Aes128;
  }
}

SecurityHandler new_rc4_or_aes128(const NewEncryption& options, EncryptionKind kind, ByteView id) {
  EncryptDict d;
  d.filter = "Standard";
  d.p = stored_permissions(options.permissions);
  d.encrypt_metadata = true;
  switch (kind) {
    case EncryptionKind::Rc4_40:
      d.v = 1;
      d.r = 2;
      d.length = 40;
      break;
    case EncryptionKind::Rc4_128:
      d.v = 2;
      d.r = 3;
      d.length = 128;
      break;
    default:
      d.v = 4;
      d.r = 4;
      d.length = 128;
      d.crypt_filters = {CryptFilter{"StdCF", CryptMethod::AesV2}};
      d.stm_f = d.str_f = "StdCF";
      d.encrypt_metadata = options.encrypt_metadata;
      break;
  }
  SecretBytes user = pdfdoc_password(options.user_password);
  SecretBytes owner = pdfdoc_password(options.owner_password);
  // Without an owner password of its own (none given, or one with nothing
  // left after preparation) the empty password would open with full rights.
  if (owner.empty()) owner = user;

  const SecretBytes owner_key = owner_rc4_key(owner, d.r, d.length);
  SecretBytes o = prepare_password(EncryptionKind::Rc4_40, user.view());  // the padded user password
  rc4_into(owner_key, o, o.data());
  if (d.r >= 3) {
    for (unsigned char i = 1; i <= 19; ++i) {
      SecretBytes key(owner_key);
      for (size_t k = 0; k < key.size(); ++k) key[k] = static_cast<char>(static_cast<unsigned char>(key[k]) ^ i);
      rc4_into(key, o, o.data());
    }
  }
  d.o = Bytes(o.view());
  SecretBytes file_key = rc4_file_key(d, id, user);
  d.u = compute_u(file_key, d.r, id);
  return SecurityHandler::build(std::move(d), std::move(file_key), false, std::move(user));
}

Bytes aes256_wrap(ByteView key, ByteView data) { return aes_cbc_encrypt(key, ByteView(kZeroIv, kBlock), data, false); }

Result<SecurityHandler> new_aes256(const NewEncryption& options) {
  EncryptDict d;
  d.filter = "Standard";
  d.v = 5;
  d.r = 6;
  d.length = 256;
  d.p = stored_permissions(options.permissions);
  d.encrypt_metadata = options.encrypt_metadata;
  d.crypt_filters = {CryptFilter{"StdCF", CryptMethod::AesV3}};
  d.stm_f = d.str_f = "StdCF";

  const SecretBytes user = saslprep_password(options.user_password);
  SecretBytes owner = saslprep_password(options.owner_password);
  if (owner.empty()) owner = user;

  // Key, salts and filler must differ between any two files, whatever the
  // caller passed: they come from the system's random source.
  std::array<uint8_t, 32> seed;
  if (RAND_bytes(seed.data(), static_cast<int>(seed.size())) != 1) {
    return std::unexpected(Error::unsupported("no random numbers for the encryption keys"));
  }
  SecretBytes file_key = derive_bytes(seed, "file key", 32);
  const SecretBytes salts = derive_bytes(seed, "salts", 32);
  const SecretBytes filler = derive_bytes(seed, "perms", 4);
  wipe(seed.data(), seed.size());
  const ByteView user_validation = salts.view().substr(0, 8), user_key = salts.view().substr(8, 8);
  const ByteView owner_validation = salts.view().substr(16, 8), owner_key = salts.view().substr(24, 8);

  d.u = Bytes(password_hash(6, user, user_validation, {}).view());
  d.u.append(user_validation);
  d.u.append(user_key);
  d.ue = aes256_wrap(password_hash(6, user, user_key, {}), file_key);
  d.o = Bytes(password_hash(6, owner, owner_validation, d.u).view());
  d.o.append(owner_validation);
  d.o.append(owner_key);
  d.oe = aes256_wrap(password_hash(6, owner, owner_key, d.u), file_key);

  const auto p = static_cast<uint32_t>(d.p);
  SecretBytes perms;
  for (int shift = 0; shift < 32; shift += 8) perms.push_back(static_cast<char>(p >> shift));
  perms.append("\xFF\xFF\xFF\xFF");
  perms.push_back(d.encrypt_metadata ? 'T' : 'F');
  perms.append("adb");
  perms.append(filler);
  d.perms = aes256_wrap(file_key, perms);

  return SecurityHandler::build(std::move(d), std::move(file_key), false, std::nullopt);
}

}  // namespace

SecretBytes derive_bytes(const std::array<uint8_t, 32>& seed, std::string_view label, size_t n) {
  SecretBytes md(32, 0);
  Hasher(Digest::Sha256)
      .update(ByteView(reinterpret_cast<const char*>(seed.data()), seed.size()))
      .update(label)
      .update(ByteView("\0\0\0\0", 4))
      .finish(reinterpret_cast<unsigned char*>(md.data()));
  md.resize(std::min<size_t>(n, 32));
  return md;
}

Result<SecurityHandler> SecurityHandler::new_for_saving(const NewEncryption& options, ByteView id) {
  const EncryptionKind kind = normalised(options.kind);
  if (kind == EncryptionKind::Aes256) return new_aes256(options);
  return new_rc4_or_aes128(options, kind, id);
}

}  // namespace quillet::crypt
