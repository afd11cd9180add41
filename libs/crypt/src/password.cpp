// Password preparation: PDFDocEncoding for revisions 2-4, SASLprep for 5-6.

#include <unicode/usprep.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <vector>

#include "crypt/security.hpp"
#include "primitives.hpp"
#include "textutil/pdfdoc.hpp"

namespace quillet::crypt {

using namespace detail;

namespace {

constexpr size_t kRc4PasswordMax = 32;
constexpr size_t kAesPasswordMax = 127;

using WipedUChars = std::vector<UChar, WipingAllocator<UChar>>;

SecretBytes first_bytes(ByteView s, size_t n) { return SecretBytes(s.substr(0, n)); }

}  // namespace

std::optional<uint8_t> pdfdoc_byte(char32_t c) { return textutil::pdfdoc_byte(c); }

SecretBytes pdfdoc_password(ByteView password) {
  SecretBytes out;
  out.reserve(kRc4PasswordMax);
  for_each_code_point(password, [&](char32_t c, bool) {
    if (out.size() >= kRc4PasswordMax) return;
    if (auto b = pdfdoc_byte(c)) out.push_back(static_cast<char>(*b));
  });
  return out;
}

namespace detail {
bool has_unmappable(ByteView password) {
  bool any = false;
  for_each_code_point(password, [&](char32_t c, bool valid) { any = any || !valid || !pdfdoc_byte(c); });
  return any;
}
}  // namespace detail

SecretBytes saslprep_password(ByteView password) {
  if (password.empty()) return SecretBytes();
  // Far beyond any typed password; keeps the ICU lengths within int32_t.
  if (password.size() > (size_t(1) << 24)) return first_bytes(password, kAesPasswordMax);
  UErrorCode status = U_ZERO_ERROR;
  // UTF-16 never needs more units than UTF-8 has bytes.
  WipedUChars src(password.size() + 1);
  int32_t src_len = 0;
  u_strFromUTF8(src.data(), static_cast<int32_t>(src.size()), &src_len, password.data(),
                static_cast<int32_t>(password.size()), &status);
  if (U_FAILURE(status)) return first_bytes(password, kAesPasswordMax);

  UStringPrepProfile* profile = usprep_openByType(USPREP_RFC4013_SASLPREP, &status);
  if (U_FAILURE(status)) return first_bytes(password, kAesPasswordMax);
  WipedUChars prepared(static_cast<size_t>(src_len) * 2 + 16);
  UParseError parse_error;
  int32_t len = usprep_prepare(profile, src.data(), src_len, prepared.data(), static_cast<int32_t>(prepared.size()),
                               USPREP_DEFAULT, &parse_error, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    prepared.assign(static_cast<size_t>(len) + 1, 0);
    len = usprep_prepare(profile, src.data(), src_len, prepared.data(), static_cast<int32_t>(prepared.size()),
                         USPREP_DEFAULT, &parse_error, &status);
  }
  usprep_close(profile);
  // Prohibited characters, the bidirectional rule and unassigned code points
  // refuse the text: the password's own bytes are used then.
  if (U_FAILURE(status)) return first_bytes(password, kAesPasswordMax);

  SecretBytes out(static_cast<size_t>(len) * 3 + 1, 0);
  int32_t out_len = 0;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_len, prepared.data(), len, &status);
  if (U_FAILURE(status)) return first_bytes(password, kAesPasswordMax);
  out.resize(std::min<size_t>(static_cast<size_t>(out_len), kAesPasswordMax));
  return out;
}

SecretBytes prepare_password(EncryptionKind kind, ByteView password) {
  if (kind == EncryptionKind::Aes256) return saslprep_password(password);
  SecretBytes prepared = pdfdoc_password(password);
  prepared.append(padding().substr(0, kRc4PasswordMax - prepared.size()));
  return prepared;
}

}  // namespace quillet::crypt
