#include "engine/detached_open.hpp"

#include <fmt/core.h>

#include "engine/session.hpp"
#include "log/log.hpp"
#include "session_internal.hpp"
#include "session_state.hpp"

namespace quillet::engine {
namespace {
constexpr std::string_view kLogTarget = "quillet_engine::session";
}  // namespace

std::shared_ptr<const OpenContext> open_context(const Session& engine) {
  auto context = std::make_shared<OpenContext>();
  if (auto now = current_time(engine.clock); now && *now >= 0) context->time = static_cast<uint64_t>(*now);
  context->trusted_certificates = engine.trusted_certificates;
  context->script_time_factor = engine.script_time_factor.value_or(1);
  context->form_scripts_off = engine.scripts_off;
  return context;
}

std::expected<DocumentSession, InspectError> open_detached(const OpenContext& context, std::string display_name,
                                                           std::optional<std::string> source_path,
                                                           cos::SharedBytes file,
                                                           std::optional<std::string_view> password) {
  std::expected<SessionState, InspectError> opened = std::unexpected(InspectError::not_readable(""));
  try {
    opened = SessionState::open(context, std::move(display_name), std::move(source_path), std::move(file), password);
  } catch (...) {
    const std::string text = detail::fault_text(std::current_exception());
    QLOG_ERROR(kLogTarget, "opening a document failed unexpectedly: {}", text);
    return std::unexpected(InspectError::not_readable(fmt::format("reading it failed unexpectedly ({})", text)));
  }
  if (!opened) return std::unexpected(opened.error());
  return SessionAccess::wrap(std::move(*opened));
}

uint64_t adopt(Session& engine, DocumentSession session) { return SessionAccess::adopt(engine, std::move(session)); }

uint64_t SessionAccess::adopt(Session& engine, DocumentSession session) {
  engine.last_session_id_ += 1;
  state(session).id = engine.last_session_id_;
  engine.documents_.push_back(std::move(session));
  return engine.last_session_id_;
}

}  // namespace quillet::engine
