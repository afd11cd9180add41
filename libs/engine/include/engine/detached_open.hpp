#pragma once
// Opening a document away from the engine object. The values opening takes
// from the engine are copied on the engine's thread; the document is parsed,
// inspected and checked on another (the interface's document-open worker),
// touching no engine object; the engine then keeps it under its next id.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cos/object.hpp"
#include "engine/document_session.hpp"

namespace quillet::engine {

class Session;
// What opening takes from the engine object besides the document.
struct OpenContext;

// A copy of the engine object's opening values (its clock, trusted
// certificates, script time factor and script switch).
std::shared_ptr<const OpenContext> open_context(const Session& engine);

// Opens bytes as a session that belongs to no engine object yet (id 0); any
// thread may call it. Internal faults are caught and reported as an
// unreadable file.
std::expected<DocumentSession, InspectError> open_detached(const OpenContext& context, std::string display_name,
                                                           std::optional<std::string> source_path,
                                                           cos::SharedBytes file,
                                                           std::optional<std::string_view> password);

// Keeps a session made by open_detached under the engine's next id (the
// first gets 1); the id.
uint64_t adopt(Session& engine, DocumentSession session);

}  // namespace quillet::engine
