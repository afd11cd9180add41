#pragma once
// Helpers shared by the session's source files.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cos/document.hpp"
#include "cos/writer.hpp"
#include "crypt/secret.hpp"
#include "render/request.hpp"

namespace quillet::render {
class Renderer;
}

namespace quillet::engine::detail {

// Whole seconds since 1970 of a system time; none before 1970.
std::optional<int64_t> unix_seconds(std::chrono::system_clock::time_point time);
// The engine's time: the clock's value when set, else the system time (0
// before 1970).
int64_t engine_time(const std::function<int64_t()>& clock, std::chrono::system_clock::time_point system);

// The text of a caught fault, or "unknown error".
std::string fault_text(std::exception_ptr fault);
// The options of every internal write: the fixed identity seed, the first
// flag set, and a modification date only when a time is given.
cos::SaveOptions internal_save_options(std::optional<int64_t> mod_time = std::nullopt);
// A threaded renderer with this machine's worker count.
std::unique_ptr<render::Renderer> make_renderer(const cos::SharedBytes& bytes, const render::RenderOptions& options);
std::optional<std::string_view> password_view(const std::optional<crypt::SecretBytes>& password);
// Whether the next save writes the document encrypted.
bool saves_encrypted(const cos::Document& doc);

}  // namespace quillet::engine::detail
