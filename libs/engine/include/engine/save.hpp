#pragma once
// Writing documents that are not a session's (split results and the like).
// The saves of a session are members of engine::Session.

#include <cstdint>
#include <functional>

#include "cos/document.hpp"
#include "engine/errors.hpp"

namespace quillet::engine {

// A complete rewrite with the current time as /ModDate (from the clock when
// given), without the values of password fields.
Result<cos::SharedBytes> write_derived_document(const std::function<int64_t()>& clock, const cos::Document& document);

}  // namespace quillet::engine
