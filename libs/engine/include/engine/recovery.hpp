#pragma once
// What the recovery folder needs of a document with unsaved changes.

#include <cstdint>
#include <optional>
#include <string>

#include "cos/object.hpp"

namespace quillet::engine {

struct RecoverySnapshot {
  std::string display_name;
  std::optional<std::string> source_path;
  // Never holds the values of password fields.
  cos::SharedBytes bytes;
  uint64_t session_id = 0;
  // The file was encrypted when opened, or the document now has a security handler.
  bool protected_file = false;
};

}  // namespace quillet::engine
