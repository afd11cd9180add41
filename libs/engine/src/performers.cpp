// The one list of the engine's performers. A family adds its kinds here when
// its performers land; every kind left out is refused as not available yet.

#include "performers.hpp"

namespace quillet::engine::detail {

std::span<const PerformerEntry> builtin_performers() {
  static constexpr PerformerEntry kEntries[] = {
      // Security.
      {ActionKind::ProtectWithPassword, &perform_protect},
      {ActionKind::RemoveSecurity, &perform_remove_security},
      // Batches.
      {ActionKind::Batch, &perform_batch},
      // Document information, page numbering, initial view, attachments.
      {ActionKind::SetInfoField, &perform_set_info_field},
      {ActionKind::NumberPages, &perform_number_pages},
      {ActionKind::RemoveStandardIdentification, &perform_remove_identification},
  };
  return kEntries;
}

}  // namespace quillet::engine::detail
