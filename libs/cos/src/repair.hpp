#pragma once
// The repairs open makes to a damaged file's index: completing it from the
// object headers the file holds, or rebuilding it from them when the
// cross-reference chain leads nowhere. Every workaround becomes one line of
// the repair log.

#include <cstdint>
#include <limits>

#include "cos/document.hpp"

namespace quillet::cos::detail {

// The largest object number, which can never be given out again.
inline constexpr uint32_t kMaxNumber = std::numeric_limits<uint32_t>::max();

// A dictionary with /Type /Catalog or a /Pages entry.
bool is_catalog(const Object& object);

// When the index read from the chain gives reason to doubt it (object 0 in
// use, or a number a section was unsure of missing), adds the objects it
// leaves out that the file holds by their headers and keeps those headers
// as the document's header index. The index is only ever completed.
void complete_index_from_headers(Document& doc);

// Makes the index from the file itself (object headers, then the members of
// object streams) and takes the trailer that reaches a catalog. Fails when
// the file has no objects or no catalog.
Result<void> rebuild_index_from_headers(Document& doc);

}  // namespace quillet::cos::detail
