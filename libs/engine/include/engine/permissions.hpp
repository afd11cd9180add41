#pragma once
// The permission bits of a document's security settings and the one rule
// every permission question of the engine is answered by: changes checked
// before they are applied, pages taken from a second document, and the
// queries the interface enables its commands with.

#include <cstdint>
#include <optional>

namespace quillet::cos {
class Document;
}

namespace quillet::engine {

// Bits of the P entry, numbered from 1 as the PDF standard numbers them.
inline constexpr uint32_t kPermitPrint = 1u << 2;              // bit 3
inline constexpr uint32_t kPermitModify = 1u << 3;             // bit 4
inline constexpr uint32_t kPermitCopy = 1u << 4;               // bit 5: copy or extract text and images
inline constexpr uint32_t kPermitAnnotate = 1u << 5;           // bit 6: comments, and filling fields
inline constexpr uint32_t kPermitFillForms = 1u << 8;          // bit 9
inline constexpr uint32_t kPermitAccessibility = 1u << 9;      // bit 10
inline constexpr uint32_t kPermitAssemble = 1u << 10;          // bit 11: insert, rotate, delete pages
inline constexpr uint32_t kPermitPrintHighQuality = 1u << 11;  // bit 12

// Print, modify, copy, annotate, fill in forms, extract for accessibility,
// assemble and high-quality print.
inline constexpr uint32_t kSecurityPermissionMask = kPermitPrint | kPermitModify | kPermitCopy | kPermitAnnotate |
                                                    kPermitFillForms | kPermitAccessibility | kPermitAssemble |
                                                    kPermitPrintHighQuality;
static_assert(kSecurityPermissionMask == 0xF3C);

// The effective P value of a document and whether it was opened with owner access.
struct Permissions {
  uint32_t p = 0xFFFFFFFF;
  bool owner = true;
};

// What a change to a document, or a use of it, asks of its permissions.
enum class PermissionNeed : uint8_t {
  Print = 0,
  Modify = 1,
  Copy = 2,
  Annotate = 3,
  PageChanges = 4,  // assemble or modify
  FormFilling = 5,  // annotate or fill in forms
  Everything = 6,   // every bit of kSecurityPermissionMask
};

// Whether the permissions allow the need; owner access allows everything.
constexpr bool permits(const Permissions& permissions, PermissionNeed need) {
  if (permissions.owner) return true;
  const uint32_t p = permissions.p;
  switch (need) {
    case PermissionNeed::Print:
      return (p & kPermitPrint) != 0;
    case PermissionNeed::Modify:
      return (p & kPermitModify) != 0;
    case PermissionNeed::Copy:
      return (p & kPermitCopy) != 0;
    case PermissionNeed::Annotate:
      return (p & kPermitAnnotate) != 0;
    case PermissionNeed::PageChanges:
      return (p & (kPermitAssemble | kPermitModify)) != 0;
    case PermissionNeed::FormFilling:
      return (p & (kPermitAnnotate | kPermitFillForms)) != 0;
    case PermissionNeed::Everything:
      return (p & kSecurityPermissionMask) == kSecurityPermissionMask;
  }
  return false;
}

// The permissions a document was opened with; none when it is not encrypted.
std::optional<Permissions> document_permissions(const cos::Document& doc);

// The permissions that restrict an editable document; none when nothing
// does: its security was removed in this session (changed, with nothing to
// save with; the file on disk stays encrypted until the next save), or the
// file as opened is not encrypted. A security set in this session for the
// next save restricts nothing yet.
std::optional<Permissions> permissions_in_force(const cos::Document& doc);

}  // namespace quillet::engine
