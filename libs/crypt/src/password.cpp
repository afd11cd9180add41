// Password preparation: PDFDocEncoding for revisions 2-4, SASLprep for 5-6.

#include <unicode/usprep.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <vector>

#include "crypt/security.hpp"
#include "primitives.hpp"

namespace quillet::crypt {

using namespace detail;

namespace {

constexpr size_t kRc4PasswordMax = 32;
constexpr size_t kAesPasswordMax = 127;

struct Special {
  char32_t cp;
  uint8_t byte;
};
// The characters PDFDocEncoding places at 0x18-0x1F, 0x80-0x9E and 0xA0.
constexpr Special kSpecials[] = {
    {0x02D8, 0x18}, {0x02C7, 0x19}, {0x02C6, 0x1A}, {0x02D9, 0x1B}, {0x02DD, 0x1C}, {0x02DB, 0x1D},
    {0x02DA, 0x1E}, {0x02DC, 0x1F}, {0x2022, 0x80}, {0x2020, 0x81}, {0x2021, 0x82}, {0x2026, 0x83},
    {0x2014, 0x84}, {0x2013, 0x85}, {0x0192, 0x86}, {0x2044, 0x87}, {0x2039, 0x88}, {0x203A, 0x89},
    {0x2212, 0x8A}, {0x2030, 0x8B}, {0x201E, 0x8C}, {0x201C, 0x8D}, {0x201D, 0x8E}, {0x2018, 0x8F},
    {0x2019, 0x90}, {0x201A, 0x91}, {0x2122, 0x92}, {0xFB01, 0x93}, {0xFB02, 0x94}, {0x0141, 0x95},
    {0x0152, 0x96}, {0x0160, 0x97}, {0x0178, 0x98}, {0x017D, 0x99}, {0x0131, 0x9A}, {0x0142, 0x9B},
    {0x0153, 0x9C}, {0x0161, 0x9D}, {0x017E, 0x9E}, {0x20AC, 0xA0},
};

using WipedUChars = std::vector<UChar, WipingAllocator<UChar>>;

SecretBytes first_bytes(ByteView s, size_t n) { return SecretBytes(s.substr(0, n)); }

}  // namespace

std::optional<uint8_t> pdfdoc_byte(char32_t c) {
  if (c <= 0x17 || (c >= 0x20 && c <= 0x7F) || (c >= 0xA1 && c <= 0xFF)) return static_cast<uint8_t>(c);
  for (const Special& s : kSpecials) {
    if (s.cp == c) return s.byte;
  }
  return std::nullopt;
}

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
