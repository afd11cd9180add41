#pragma once
// The methods that synthesise keyboard and pointer input: each checks its
// params, builds the batches (one per frame) and queues them.

#include <optional>
#include <string>
#include <string_view>

#include "app-ui/control/control.hpp"

namespace quillet::ui::control {

ControlOutcome type(ControlShared& shared, const Json& params, Instant submitted_at);
ControlOutcome key(ControlShared& shared, const Json& params, Instant submitted_at);
ControlOutcome move(ControlShared& shared, const Json& params, Instant submitted_at);
ControlOutcome click_at(ControlShared& shared, const Json& params, Instant submitted_at);
ControlOutcome drag(ControlShared& shared, const Json& params, Instant submitted_at);

// The batches of the methods above, for tests and the executor.
std::variant<std::vector<InputBatch>, std::string> key_batches(const Json& params);
std::variant<std::vector<InputBatch>, std::string> drag_batches(const Json& params);

}  // namespace quillet::ui::control
