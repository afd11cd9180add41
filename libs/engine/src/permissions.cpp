#include "engine/permissions.hpp"

#include "cos/document.hpp"
#include "crypt/security.hpp"

namespace quillet::engine {

std::optional<Permissions> document_permissions(const cos::Document& doc) {
  if (!doc.security) return std::nullopt;
  const auto [p, owner] = doc.security->permissions();
  return Permissions{static_cast<uint32_t>(p), owner};
}

std::optional<Permissions> permissions_in_force(const cos::Document& doc) {
  const bool security_removed = doc.security_changed && !doc.save_security;
  if (security_removed) return std::nullopt;
  return document_permissions(doc);
}

}  // namespace quillet::engine
