#pragma once
// Building blocks shared by the sources of the library: OpenSSL digests and
// the AES block cipher, and the RC4 and CBC code working on caller buffers so
// that secret results can land directly in SecretBytes.

#include <cstddef>
#include <cstdint>

#include "crypt/secret.hpp"
#include "textutil/utf8.hpp"

typedef struct evp_md_ctx_st EVP_MD_CTX;
typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace quillet::crypt::detail {

inline constexpr size_t kBlock = 16;
inline constexpr char kZeroIv[kBlock] = {};

// The 32-byte password padding string of the standard security handler.
inline constexpr unsigned char kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                               0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                               0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
inline ByteView padding() { return ByteView(reinterpret_cast<const char*>(kPadding), sizeof kPadding); }

// A failing libcrypto primitive (no memory, a provider refusing MD5) leaves
// no sound result to return: stop rather than encrypt with garbage.
[[noreturn]] void openssl_failed(const char* what);

enum class Digest { Md5, Sha256, Sha384, Sha512 };

class Hasher {
 public:
  explicit Hasher(Digest d);
  ~Hasher();
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;
  Hasher& update(ByteView bytes);
  // Writes the digest (16, 32, 48 or 64 bytes) and returns its size.
  size_t finish(unsigned char* out);

 private:
  EVP_MD_CTX* ctx_;
};

// The digest of bytes into a SecretBytes.
SecretBytes digest(Digest d, ByteView bytes);

// AES in ECB mode without padding, keyed by the library's key choice rule.
class AesEcb {
 public:
  AesEcb(ByteView key, bool encrypt);
  ~AesEcb();
  AesEcb(const AesEcb&) = delete;
  AesEcb& operator=(const AesEcb&) = delete;
  // len is a multiple of 16; in and out may be the same buffer.
  void run(const unsigned char* in, unsigned char* out, size_t len);

 private:
  EVP_CIPHER_CTX* ctx_;
};

// RC4 of data into out (data.size() bytes; out may equal data.data()).
void rc4_into(ByteView key, ByteView data, char* out);

// Size of the CBC ciphertext of n bytes.
size_t cbc_encrypted_size(size_t n, bool pad);
// Writes cbc_encrypted_size(data.size(), pad) bytes to out.
void aes_cbc_encrypt_into(ByteView key, ByteView iv, ByteView data, bool pad, char* out);
// Writes the whole blocks of data, decrypted, to out (room for
// data.size() / 16 * 16 bytes); returns the length after unpadding.
size_t aes_cbc_decrypt_into(ByteView key, ByteView iv, ByteView data, bool unpad, char* out);

// Whether UTF-8 text holds a character without a PDFDocEncoding byte (an
// invalid sequence counts as one).
bool has_unmappable(ByteView password);

// Calls f(code point, valid) for each character of UTF-8 text; each maximal
// invalid subsequence is reported once as U+FFFD with valid false.
using textutil::for_each_code_point;

}  // namespace quillet::crypt::detail
