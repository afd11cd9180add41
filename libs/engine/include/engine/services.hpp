#pragma once
// Small services of the engine for the interface: a detached source for
// rendering pages apart from a session's own renderer, choosing pages by
// parity and orientation, shortcut texts, writing a document for previews,
// error wording, the text entries of an Info dictionary and the generations
// of object numbers. Each is a pure function of its inputs (the renderer
// aside, which starts a worker).

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cos/document.hpp"
#include "cos/object.hpp"
#include "engine/actions/common.hpp"
#include "engine/document_session.hpp"
#include "render/request.hpp"

namespace quillet::render {
class Renderer;
}

namespace quillet::engine {

// ---- rendering apart from the session ---------------------------------------------

// A renderer of its own over the bytes and a copy of the options: one worker,
// never synchronous, so previews need not wait for the session's renderer.
// The previews that draw on a transparent page pass options with
// clear_background set.
std::unique_ptr<render::Renderer> start_renderer(const cos::SharedBytes& file, const render::RenderOptions& options);

// What rendering a session's pages needs, detached from the session: it keeps
// the bytes alive and does not follow later edits.
struct RenderSnapshot {
  // Per page in page order, the displayed width and height.
  std::vector<std::pair<float, float>> page_sizes;
  // A copy of the session's render options (password and layer states shared).
  render::RenderOptions options;
  // The bytes the session's renderer reads, shared, not copied.
  cos::SharedBytes file;
  // The number of entries of page_sizes.
  uint64_t page_count = 0;

  std::unique_ptr<render::Renderer> start_renderer() const;
};

// ---- choosing pages -----------------------------------------------------------------

// By 1-based page number.
enum class PageParity : uint8_t { All = 0, Even = 1, Odd = 2 };
// Landscape is wider than high; a square page is portrait.
enum class PageOrientation : uint8_t { Any = 0, Landscape = 1, Portrait = 2 };

// The given indices, in their order and with their repetitions, that name a
// page and match both filters. A size that is not a number matches neither
// orientation.
std::vector<uint64_t> filter_pages(std::span<const PageGeometry> pages, std::span<const uint64_t> indices,
                                   PageParity parity, PageOrientation orientation);

// ---- shortcut texts ----------------------------------------------------------------

struct Shortcut {
  std::string_view key;  // the key's name: "O", "Tab", "F4"
  bool command = false;
  bool shift = false;
  bool ctrl = false;
};

// With symbols, "⌃", "⇧", "⌘" as set and the key, with no separator;
// otherwise "Ctrl" (command or ctrl, once), "Shift" and the key joined by
// "+". English: the interface translates the modifier names.
std::string shortcut_text(const Shortcut& shortcut, bool symbols);

// ---- writing and wording -------------------------------------------------------------

// The whole document written as every internal write writes it (no
// modification date), for a renderer of live previews; or the writer's
// display text.
std::expected<cos::SharedBytes, std::string> save_to_shared_bytes(const cos::Document& document);

// The display text of an object-model error.
std::string document_error_text(cos::Error error);

// ---- reading Info and object numbers --------------------------------------------------

// The string entries of an Info dictionary in its order: the key as text
// (invalid bytes replaced) with the value decoded as a PDF text string.
// References are resolved (a missing object is null); values that are not
// strings are left out.
std::vector<std::pair<std::string, std::string>> info_text_entries(const cos::Document& document,
                                                                   const cos::Dictionary& info);

// Each number with its generation: the one of the document's changes, else
// of its cross-reference entry when that is an ordinary or free entry, else 0.
std::vector<cos::ObjectId> object_ids_of(const cos::Document& document, std::span<const uint32_t> numbers);

}  // namespace quillet::engine
