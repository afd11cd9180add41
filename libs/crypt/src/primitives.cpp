#include "primitives.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quillet::crypt {

void wipe(void* data, size_t n) noexcept {
  if (data && n) OPENSSL_cleanse(data, n);
}

namespace detail {

void openssl_failed(const char* what) {
  std::fprintf(stderr, "quillet crypt: OpenSSL %s failed\n", what);
  std::abort();
}

namespace {
// memcpy that accepts the null pointer of an empty view.
void copy_bytes(void* dst, const void* src, size_t n) {
  if (n) std::memcpy(dst, src, n);
}

const EVP_MD* md_of(Digest d) {
  switch (d) {
    case Digest::Md5:
      return EVP_md5();
    case Digest::Sha256:
      return EVP_sha256();
    case Digest::Sha384:
      return EVP_sha384();
    case Digest::Sha512:
      return EVP_sha512();
  }
  return EVP_sha256();
}
}  // namespace

Hasher::Hasher(Digest d) : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_ || EVP_DigestInit_ex(ctx_, md_of(d), nullptr) != 1) openssl_failed("digest");
}

Hasher::~Hasher() { EVP_MD_CTX_free(ctx_); }

Hasher& Hasher::update(ByteView bytes) {
  if (!bytes.empty() && EVP_DigestUpdate(ctx_, bytes.data(), bytes.size()) != 1) openssl_failed("digest");
  return *this;
}

size_t Hasher::finish(unsigned char* out) {
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx_, out, &len) != 1) openssl_failed("digest");
  return len;
}

SecretBytes digest(Digest d, ByteView bytes) {
  SecretBytes out(EVP_MAX_MD_SIZE, 0);
  size_t len = Hasher(d).update(bytes).finish(reinterpret_cast<unsigned char*>(out.data()));
  out.resize(len);
  return out;
}

AesEcb::AesEcb(ByteView key, bool encrypt) : ctx_(EVP_CIPHER_CTX_new()) {
  if (!ctx_) openssl_failed("cipher");
  unsigned char k[32] = {};
  const EVP_CIPHER* cipher;
  if (key.size() >= 32) {
    std::memcpy(k, key.data(), 32);
    cipher = EVP_aes_256_ecb();
  } else {
    copy_bytes(k, key.data(), key.size() < 16 ? key.size() : 16);
    cipher = EVP_aes_128_ecb();
  }
  int ok = EVP_CipherInit_ex(ctx_, cipher, nullptr, k, nullptr, encrypt ? 1 : 0);
  wipe(k, sizeof k);
  if (ok != 1 || EVP_CIPHER_CTX_set_padding(ctx_, 0) != 1) openssl_failed("cipher");
}

AesEcb::~AesEcb() { EVP_CIPHER_CTX_free(ctx_); }

void AesEcb::run(const unsigned char* in, unsigned char* out, size_t len) {
  // EVP takes int lengths: feed large inputs in slices.
  constexpr size_t kSlice = size_t(1) << 30;
  while (len > 0) {
    size_t part = len < kSlice ? len : kSlice;
    int outl = 0;
    if (EVP_CipherUpdate(ctx_, out, &outl, in, static_cast<int>(part)) != 1 || size_t(outl) != part)
      openssl_failed("cipher");
    in += part;
    out += part;
    len -= part;
  }
}

void rc4_into(ByteView key, ByteView data, char* out) {
  if (key.empty()) {
    if (!data.empty() && out != data.data()) std::memmove(out, data.data(), data.size());
    return;
  }
  unsigned char s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
  unsigned char j = 0;
  for (size_t i = 0; i < 256; ++i) {
    j = static_cast<unsigned char>(j + s[i] + static_cast<unsigned char>(key[i % key.size()]));
    std::swap(s[i], s[j]);
  }
  unsigned char a = 0, b = 0;
  for (size_t k = 0; k < data.size(); ++k) {
    a = static_cast<unsigned char>(a + 1);
    b = static_cast<unsigned char>(b + s[a]);
    std::swap(s[a], s[b]);
    unsigned char ks = s[static_cast<unsigned char>(s[a] + s[b])];
    out[k] = static_cast<char>(static_cast<unsigned char>(data[k]) ^ ks);
  }
  wipe(s, sizeof s);
}

size_t cbc_encrypted_size(size_t n, bool pad) {
  if (pad) return n + (kBlock - n % kBlock);
  return (n + kBlock - 1) / kBlock * kBlock;
}

void aes_cbc_encrypt_into(ByteView key, ByteView iv, ByteView data, bool pad, char* out) {
  const size_t total = cbc_encrypted_size(data.size(), pad);
  const size_t whole = data.size() / kBlock * kBlock;
  // The plaintext with its padding goes into out; each block is then chained
  // and encrypted in place.
  copy_bytes(out, data.data(), whole);
  if (total > whole) {
    const size_t rest = data.size() - whole;
    copy_bytes(out + whole, data.data() + whole, rest);
    const char fill = pad ? static_cast<char>(total - data.size()) : 0;
    std::memset(out + whole + rest, fill, total - whole - rest);
  }
  AesEcb aes(key, true);
  unsigned char prev[kBlock] = {};
  copy_bytes(prev, iv.data(), iv.size() < kBlock ? iv.size() : kBlock);
  auto* o = reinterpret_cast<unsigned char*>(out);
  for (size_t off = 0; off < total; off += kBlock) {
    for (size_t i = 0; i < kBlock; ++i) o[off + i] ^= prev[i];
    aes.run(o + off, o + off, kBlock);
    std::memcpy(prev, o + off, kBlock);
  }
}

size_t aes_cbc_decrypt_into(ByteView key, ByteView iv, ByteView data, bool unpad, char* out) {
  const size_t whole = data.size() / kBlock * kBlock;
  if (whole == 0) return 0;
  const auto* in = reinterpret_cast<const unsigned char*>(data.data());
  auto* o = reinterpret_cast<unsigned char*>(out);
  AesEcb aes(key, false);
  aes.run(in, o, whole);
  unsigned char first[kBlock] = {};
  copy_bytes(first, iv.data(), iv.size() < kBlock ? iv.size() : kBlock);
  for (size_t i = 0; i < kBlock; ++i) o[i] ^= first[i];
  for (size_t off = kBlock; off < whole; ++off) o[off] ^= in[off - kBlock];
  size_t len = whole;
  if (unpad) {
    const unsigned c = o[len - 1];
    if (c >= 1 && c <= kBlock) {
      bool ok = true;
      for (size_t i = len - c; i < len; ++i) ok = ok && o[i] == c;
      if (ok) len -= c;
    }
  }
  return len;
}

}  // namespace detail
}  // namespace quillet::crypt
