#include "crypt/cipher.hpp"

#include <algorithm>

#include "primitives.hpp"

namespace quillet::crypt {

using namespace detail;

Bytes rc4(ByteView key, ByteView data) {
  Bytes out(data.size(), '\0');
  rc4_into(key, data, out.data());
  return out;
}

Bytes aes_cbc_encrypt(ByteView key, ByteView iv, ByteView data, bool pad) {
  Bytes out(cbc_encrypted_size(data.size(), pad), '\0');
  aes_cbc_encrypt_into(key, iv, data, pad, out.data());
  return out;
}

Bytes aes_cbc_decrypt(ByteView key, ByteView iv, ByteView data, bool unpad) {
  Bytes out(data.size() / kBlock * kBlock, '\0');
  out.resize(aes_cbc_decrypt_into(key, iv, data, unpad, out.data()));
  return out;
}

SecretBytes object_key(ByteView file_key, CryptMethod method, uint32_t num, uint16_t gen) {
  if (method == CryptMethod::AesV3) return SecretBytes(file_key);
  const char ids[5] = {static_cast<char>(num), static_cast<char>(num >> 8), static_cast<char>(num >> 16),
                       static_cast<char>(gen), static_cast<char>(gen >> 8)};
  Hasher h(Digest::Md5);
  h.update(file_key).update(ByteView(ids, sizeof ids));
  if (method == CryptMethod::AesV2) h.update("sAlT");
  SecretBytes md(16, 0);
  h.finish(reinterpret_cast<unsigned char*>(md.data()));
  md.resize(std::min<size_t>(file_key.size() + 5, 16));
  return md;
}

Bytes crypt_bytes(ByteView file_key, CryptMethod method, uint32_t num, uint16_t gen, ByteView data, bool encrypt) {
  switch (method) {
    case CryptMethod::None:
      return Bytes(data);
    case CryptMethod::AesV2:
    case CryptMethod::AesV3:
      break;
    default:
      return rc4(object_key(file_key, CryptMethod::Rc4, num, gen), data);
  }
  const SecretBytes key = object_key(file_key, method, num, gen);
  if (!encrypt) {
    if (data.size() < kBlock) return Bytes();
    return aes_cbc_decrypt(key, data.substr(0, kBlock), data.substr(kBlock), true);
  }
  // The IV is a function of key, object and plaintext: unpredictable without
  // the key, and saving the same object twice gives the same bytes.
  const char ids[6] = {static_cast<char>(num),       static_cast<char>(num >> 8), static_cast<char>(num >> 16),
                       static_cast<char>(num >> 24), static_cast<char>(gen),      static_cast<char>(gen >> 8)};
  unsigned char md[32];
  Hasher(Digest::Sha256).update(key).update(ByteView(ids, sizeof ids)).update(data).finish(md);
  Bytes out(kBlock + cbc_encrypted_size(data.size(), true), '\0');
  std::copy(md, md + kBlock, out.begin());
  aes_cbc_encrypt_into(key, ByteView(out.data(), kBlock), data, true, out.data() + kBlock);
  return out;
}

}  // namespace quillet::crypt
