#pragma once
// The payloads of the security actions: password protection and its removal,
// with the checks of protection settings.

#include <cstdint>
#include <optional>

#include "crypt/secret.hpp"
#include "engine/errors.hpp"

namespace quillet::engine {

// The settings of password protection.
struct ProtectionSettings {
  std::optional<crypt::SecretBytes> open_password;
  std::optional<crypt::SecretBytes> permissions_password;
  uint8_t printing = 2;  // 0 none, 1 low resolution, 2 high resolution
  uint8_t changes = 4;   // 0 none ... 4 any except extracting pages
  uint8_t allow_copying = 1;
  uint8_t allow_screen_readers = 1;
  uint8_t encryption = 3;  // 0 RC4 40, 1 RC4 128, 2 AES 128, 3 AES 256
  uint8_t metadata = 1;    // encrypt the metadata
};

// Action inherits this holder, so each payload is named Action::ProtectWithPassword etc.
struct SecurityPayloads {
  struct ProtectWithPassword {
    ProtectionSettings settings;
  };
  struct RemoveSecurity {};
};

// Refuses protection settings that give a useless or misleading protection.
Result<void> check_protection(const ProtectionSettings& settings);
// The P value of the settings: -1 without a permissions password.
int32_t permission_bits(const ProtectionSettings& settings);

}  // namespace quillet::engine
