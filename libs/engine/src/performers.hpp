#pragma once
// The engine's own performers, declared by family; performers.cpp lists which
// kind each one performs, and the dispatcher fills its table from that list.

#include <span>

#include "engine/action.hpp"

namespace quillet::cos {
class Document;
}

namespace quillet::engine::detail {

struct PerformerEntry {
  ActionKind kind;
  Performer performer;
};

// Every kind the engine performs, with its performer.
std::span<const PerformerEntry> builtin_performers();

// ---- security (perform_security.cpp)
Result<void> perform_protect(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_remove_security(cos::Document& doc, const Action& action, ApplyContext& context);

// ---- comments (perform_comments.cpp)
Result<void> perform_add_comment(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_reply(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_replace_text(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_move_comment(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_reshape_comment(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_resize_comment(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_change_properties(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_change_fill(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_change_font_size(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_change_details(cos::Document& doc, const Action& action, ApplyContext& context);

// ---- batches (dispatch.cpp)
Result<void> perform_batch(cos::Document& doc, const Action& action, ApplyContext& context);

}  // namespace quillet::engine::detail
