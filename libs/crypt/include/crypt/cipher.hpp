#pragma once
// The cipher layer of the standard security handler: per-object keys, RC4,
// and AES-CBC with the IV and padding conventions of PDF encryption.

#include <cstdint>

#include "crypt/secret.hpp"

namespace quillet::crypt {

// How one string or stream is encrypted.
enum class CryptMethod : uint8_t {
  None = 0,   // passes unchanged
  Rc4 = 1,    // RC4 with a per-object key
  AesV2 = 2,  // AES-128-CBC with a per-object key
  AesV3 = 3,  // AES-256-CBC with the file key
};

// Encrypts (encrypt = true) or decrypts one string or stream of object
// num/gen. Cannot fail: short or damaged AES input decrypts to what it can.
Bytes crypt_bytes(ByteView file_key, CryptMethod method, uint32_t num, uint16_t gen, ByteView data, bool encrypt);

// The key for one object: the file key itself for AesV3, otherwise the MD5
// of the file key, the object's number and generation (and "sAlT" for AesV2).
SecretBytes object_key(ByteView file_key, CryptMethod method, uint32_t num, uint16_t gen);

// data XORed with the RC4 keystream of key; the same call decrypts. An empty
// key copies the data.
Bytes rc4(ByteView key, ByteView data);

// A key of 32 bytes or more selects AES-256 (its first 32 bytes), a shorter
// one AES-128 (its first 16 bytes, zero-extended when shorter). iv must hold
// 16 bytes.
//
// With pad, PKCS #7 padding is added; without, zero bytes up to a whole block.
// The result is the ciphertext without the IV.
Bytes aes_cbc_encrypt(ByteView key, ByteView iv, ByteView data, bool pad);
// Decrypts the whole blocks of data (a trailing partial block is ignored);
// with unpad, removes PKCS #7 padding when it checks out, else keeps it.
Bytes aes_cbc_decrypt(ByteView key, ByteView iv, ByteView data, bool unpad);

}  // namespace quillet::crypt
