#pragma once
// The standard security handler (revisions 2 to 6): password preparation,
// key derivation, authentication, permissions, and new encryption for saving.
// Knows nothing of PDF objects: the document reads its encryption dictionary
// into an EncryptDict and calls in.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "crypt/cipher.hpp"
#include "crypt/secret.hpp"

namespace quillet::crypt {

// One entry of /CF.
struct CryptFilter {
  Bytes name;
  CryptMethod method = CryptMethod::None;
  friend bool operator==(const CryptFilter&, const CryptFilter&) = default;
};

// The values of an encryption dictionary.
struct EncryptDict {
  Bytes filter;  // /Filter without its solidus; empty when absent
  Bytes o;
  Bytes u;
  Bytes oe;
  Bytes ue;
  Bytes perms;
  std::vector<CryptFilter> crypt_filters;
  Bytes stm_f;
  Bytes str_f;
  Bytes eff;  // empty when absent
  int64_t v = 0;
  int64_t r = 0;
  int64_t length = 0;  // file key length in bits
  int32_t p = 0;
  bool encrypt_metadata = true;
  friend bool operator==(const EncryptDict&, const EncryptDict&) = default;
};

// The error of the security handler.
class Error {
 public:
  enum class Kind : uint8_t { WrongPassword, Unsupported, Malformed };

  static Error wrong_password() { return Error(Kind::WrongPassword, {}); }
  static Error unsupported(std::string text) { return Error(Kind::Unsupported, std::move(text)); }
  static Error malformed(std::string text) { return Error(Kind::Malformed, std::move(text)); }

  Kind kind() const { return kind_; }
  // The payload of Unsupported and Malformed.
  const std::string& text() const { return text_; }
  // The display text.
  std::string message() const;

  friend bool operator==(const Error&, const Error&) = default;

 private:
  Error(Kind k, std::string text) : kind_(k), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
};

template <class T>
using Result = std::expected<T, Error>;

// Which revision and cipher new encryption uses. Any other code is Aes128.
enum class EncryptionKind : uint8_t {
  Rc4_40 = 0,   // /V 1 /R 2, 40-bit RC4
  Rc4_128 = 1,  // /V 2 /R 3, 128-bit RC4
  Aes128 = 2,   // /V 4 /R 4, AESV2
  Aes256 = 3,   // /V 5 /R 6, AESV3
};

// A request for new standard encryption.
struct NewEncryption {
  // Fresh per request; the document derives a new /ID from it. No key
  // material comes from it: file keys, salts and filler bytes are drawn from
  // the system's random source for every request.
  std::array<uint8_t, 32> seed{};
  SecretBytes user_password;   // UTF-8; empty opens without a password
  SecretBytes owner_password;  // UTF-8; empty means the user password
  int32_t permissions = 0;     // wanted /P bits
  EncryptionKind kind = EncryptionKind::Aes256;
  bool encrypt_metadata = true;  // revisions 4 and 6 only
};

// An authenticated (or newly made) standard security handler. Immutable once
// built; documents share it through std::shared_ptr<const SecurityHandler>.
class SecurityHandler {
 public:
  EncryptDict dict;
  SecretBytes file_key;
  // The user password recovered from /O when a revision 2-4 file was opened
  // with the owner password, or the prepared user password of new revision
  // 2-4 encryption.
  std::optional<SecretBytes> user_password;
  std::unordered_map<Bytes, CryptMethod> crypt_filters;
  CryptMethod string_method = CryptMethod::None;
  CryptMethod stream_method = CryptMethod::None;
  CryptMethod file_method = CryptMethod::None;
  // True when the password authenticated as the user password only.
  bool restricted = false;

  // Authenticates password (UTF-8 as typed; absent means empty) against dict,
  // owner before user. id is the first string of the trailer's /ID.
  static Result<SecurityHandler> open(EncryptDict dict, ByteView id, std::optional<ByteView> password);
  // A handler with full rights when password is the owner password giving the
  // same file key; WrongPassword otherwise. This handler is unchanged.
  Result<SecurityHandler> upgrade(ByteView id, std::optional<ByteView> password) const;
  static SecurityHandler build(EncryptDict dict, SecretBytes file_key, bool restricted,
                               std::optional<SecretBytes> user_password);
  // New encryption for saving. Fails only when the system's random source
  // cannot supply the key material.
  static Result<SecurityHandler> new_for_saving(const NewEncryption& options, ByteView id);

  CryptMethod crypt_method(ByteView name) const;
  // The effective /P bits and whether the owner password was given.
  std::pair<int32_t, bool> permissions() const;
};

// ---- password preparation ---------------------------------------------------

// The PDFDocEncoding byte of a character, if it has one.
std::optional<uint8_t> pdfdoc_byte(char32_t c);
// Revisions 2-4: the UTF-8 password mapped to PDFDocEncoding, characters
// without a byte dropped, at most 32 bytes.
SecretBytes pdfdoc_password(ByteView password);
// Revisions 5-6: SASLprep (RFC 4013), or the UTF-8 bytes unchanged when it
// refuses the text; at most 127 bytes.
SecretBytes saslprep_password(ByteView password);
// The bytes a password turns into for a kind of new encryption: SASLprep for
// Aes256, else PDFDocEncoding padded to 32 bytes.
SecretBytes prepare_password(EncryptionKind kind, ByteView password);

// ---- key derivation ---------------------------------------------------------

// The RC4/AESV2 file key of a (prepared) user password: MD5 of the padded
// password, /O, /P and the identifier, rehashed 50 times from revision 3.
SecretBytes rc4_file_key(const EncryptDict& dict, ByteView id, ByteView password);
// The RC4 key that encrypts /O, from a prepared owner password: MD5 of the
// padded password (rehashed 50 times from revision 3), cut to the key length.
SecretBytes owner_rc4_key(ByteView password, int64_t r, int64_t length);
// The /U value of a file key (32 bytes): the padding encrypted under the key
// for revision 2, else MD5 of the padding and identifier through 20 RC4 passes.
Bytes compute_u(ByteView file_key, int64_t r, ByteView id);
// The file key when password is the user password (its /U matches).
std::optional<SecretBytes> authenticate_user(const EncryptDict& dict, ByteView id, ByteView password);
// The revision 5/6 password hash (32 bytes): SHA-256 of password, salt and
// user data, then for revision 6 the rounds of AES and SHA-2 that harden it.
SecretBytes password_hash(int64_t r, ByteView password, ByteView salt, ByteView user_data);
// The first n (at most 32) bytes of SHA-256(seed, label, 0 0 0 0).
SecretBytes derive_bytes(const std::array<uint8_t, 32>& seed, std::string_view label, size_t n);

}  // namespace quillet::crypt
