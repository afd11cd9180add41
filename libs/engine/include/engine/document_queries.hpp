#pragma once
// What the interface shows of a document's security and comments: the
// answer of DocumentSession::security_summary and the names comments are
// listed and sorted by.

#include <cstdint>
#include <string>
#include <string_view>

#include "inspect/inspect.hpp"

namespace quillet::engine {

// The security a document has, or the one its next save writes once the
// security was changed in this session.
struct SecuritySummary {
  // "AES, 256-bit", "AES, 128-bit", "RC4, 128-bit", "RC4, 40-bit" or
  // "Attachments only".
  std::string_view cipher;
  // The effective P value.
  uint32_t permissions = 0;
  // Opened with full rights, and the security was not changed since.
  bool full_rights = false;
  // Opened with more than the user password alone, and the security was not
  // changed since; always equals full_rights.
  bool unrestricted = false;
  // The security was changed in this session: the summary describes what the
  // next save writes.
  bool pending = false;

  friend bool operator==(const SecuritySummary&, const SecuritySummary&) = default;
};

// The cipher texts of a summary.
inline constexpr std::string_view kCipherAes256 = "AES, 256-bit";
inline constexpr std::string_view kCipherAes128 = "AES, 128-bit";
inline constexpr std::string_view kCipherRc4_128 = "RC4, 128-bit";
inline constexpr std::string_view kCipherRc4_40 = "RC4, 40-bit";
inline constexpr std::string_view kCipherAttachmentsOnly = "Attachments only";

// The phrase of the refusal to copy text and images.
inline constexpr std::string_view kCopyPermissionPhrase = "copying text and images";

// A comment's type as summaries name it: its intent first (a cloud, a
// callout, a typewriter), else its subtype.
std::string comment_type_name(const inspect::CommentInfo& comment);
// The English name of an annotation subtype; an unknown subtype is its own
// name. Compared byte for byte.
std::string annotation_subtype_name(std::string_view subtype);

}  // namespace quillet::engine
