// The security family: protecting a document with passwords and removing
// the protection, with the checks of protection settings.

#include <array>
#include <variant>

#include "cos/document.hpp"
#include "crypt/security.hpp"
#include "engine/action.hpp"
#include "log/log.hpp"
#include "performers.hpp"
#include "session_internal.hpp"

namespace quillet::engine {
namespace {

constexpr std::string_view kLogTarget = "quillet_engine::action";

// Changing or removing security needs owner access (or a file whose
// restrictions already allow everything): a document opened with only the
// user password keeps its restrictions until it is unlocked with the owner
// password. Once the protection was replaced or removed in this session the
// opening handler no longer governs.
Result<void> guard_security_change(const cos::Document& doc) {
  if (doc.security_changed) return {};
  if (auto permissions = document_permissions(doc)) {
    return Action(Action::RemoveSecurity{}).check_permission(*permissions);
  }
  return {};
}

crypt::EncryptionKind encryption_kind(uint8_t choice) {
  return choice <= 3 ? static_cast<crypt::EncryptionKind>(choice) : crypt::EncryptionKind::Aes128;
}

bool printable_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<uint8_t>(c) < 0x20 || static_cast<uint8_t>(c) > 0x7E) return false;
  }
  return true;
}

}  // namespace

Result<void> check_protection(const ProtectionSettings& settings) {
  const auto& open = settings.open_password;
  const auto& perms = settings.permissions_password;
  if (!open && !perms) {
    return fail(EngineError::security("enter a password to open the document, a permissions password, or both"));
  }
  if (open && perms && open->view() == perms->view()) {
    return fail(EngineError::security("the open password and the permissions password must be different"));
  }
  if ((open && open->empty()) || (perms && perms->empty())) {
    return fail(EngineError::security("passwords can't be empty"));
  }
  const crypt::EncryptionKind kind = encryption_kind(settings.encryption);
  if (kind != crypt::EncryptionKind::Aes256) {
    if ((open && !printable_ascii(open->view())) || (perms && !printable_ascii(perms->view()))) {
      return fail(EngineError::security(
          "this compatibility level supports only plain ASCII passwords; use AES-256 (Acrobat X and later)"));
    }
  }
  const crypt::SecretBytes empty = crypt::prepare_password(kind, "");
  std::optional<crypt::SecretBytes> open_prepared, perms_prepared;
  if (open) open_prepared = crypt::prepare_password(kind, open->view());
  if (perms) perms_prepared = crypt::prepare_password(kind, perms->view());
  if ((open_prepared && *open_prepared == empty) || (perms_prepared && *perms_prepared == empty)) {
    return fail(EngineError::security(
        "passwords can't be empty or made only of characters that passwords ignore, such as soft hyphens"));
  }
  if (open_prepared && perms_prepared && *open_prepared == *perms_prepared) {
    return fail(EngineError::security(
        "the open password and the permissions password must be different (PDF readers treat these two as the "
        "same password)"));
  }
  return {};
}

int32_t permission_bits(const ProtectionSettings& settings) {
  if (!settings.permissions_password) return -1;
  uint32_t p = 0;
  if (settings.printing == 1) p |= 4;
  if (settings.printing == 2) p |= 2052;
  switch (settings.changes) {
    case 1:
      p |= 1024;
      break;
    case 2:
      p |= 256;
      break;
    case 3:
      p |= 288;
      break;
    case 4:
      p |= 296;
      break;
    default:
      break;
  }
  if (settings.allow_copying != 0) p |= 528;
  if (settings.allow_screen_readers != 0) p |= 512;
  return static_cast<int32_t>(p);
}

namespace detail {

Result<void> perform_protect(cos::Document& doc, const Action& action, ApplyContext& context) {
  const ProtectionSettings& settings = std::get<Action::ProtectWithPassword>(action.payload).settings;
  if (auto guard = guard_security_change(doc); !guard) return guard;
  if (auto checked = check_protection(settings); !checked) return checked;

  std::array<uint8_t, 32> material = random_bytes(context);
  std::array<uint8_t, 32> spare = random_bytes(context);

  crypt::NewEncryption request;
  request.seed = material;
  if (settings.open_password) request.user_password = *settings.open_password;
  if (settings.permissions_password) {
    request.owner_password = *settings.permissions_password;
  } else {
    // Nobody is meant to know this one: it only keeps the two passwords apart.
    static constexpr char kHex[] = "0123456789abcdef";
    request.owner_password.reserve(64);
    for (uint8_t b : spare) {
      request.owner_password.push_back(kHex[b >> 4]);
      request.owner_password.push_back(kHex[b & 15]);
    }
  }
  crypt::wipe(spare.data(), spare.size());
  crypt::wipe(material.data(), material.size());
  request.permissions = permission_bits(settings);
  request.kind = encryption_kind(settings.encryption);
  request.encrypt_metadata = settings.metadata != 0;

  if (auto done = doc.set_encryption(request); !done) return fail(EngineError::security(done.error().message()));
  QLOG_INFO(kLogTarget, "new password protection set up (kind {}, permissions {})", settings.encryption,
            request.permissions);
  return {};
}

Result<void> perform_remove_security(cos::Document& doc, const Action&, ApplyContext&) {
  if (!detail::saves_encrypted(doc)) return fail(EngineError::security("the document isn't protected"));
  if (auto guard = guard_security_change(doc); !guard) return guard;
  doc.remove_encryption();
  QLOG_INFO(kLogTarget, "password protection removed");
  return {};
}

}  // namespace detail
}  // namespace quillet::engine
