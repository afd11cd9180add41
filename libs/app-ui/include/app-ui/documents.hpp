#pragma once
// The interface's one door to the engine: the open document sessions, what
// the window shows of them and their page pictures. Nothing else in the
// interface names engine or render types, so their shapes can change behind
// this class.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::engine {
class Session;
class DocumentSession;
struct OpenContext;
}
#include "app-ui/settings_records.hpp"

namespace quillet::ui {

struct DocumentInfo {
  uint64_t id = 0;
  std::string name;
  std::optional<std::string> path;
  uint64_t pages = 0;
  bool modified = false;
};

struct OpenFailure {
  enum class Kind : uint8_t { PasswordRequired, WrongPassword, Other };
  Kind kind = Kind::Other;
  std::string text;  // as the interface words it
};

// A document's file bytes, shared read-only by the open worker, the engine
// and the interface.
using SharedBytes = std::shared_ptr<const std::string>;

// What opening a document takes from the engine object, copied on the
// interface thread so that the open worker never touches the engine.
class OpenContext {
 public:
  explicit OpenContext(std::shared_ptr<const engine::OpenContext> values) : values_(std::move(values)) {}
  const engine::OpenContext& values() const { return *values_; }

 private:
  std::shared_ptr<const engine::OpenContext> values_;
};

// A document opened away from the engine object (by the open worker); it has
// no id until Documents::adopt keeps it.
class OpenedDocument {
 public:
  explicit OpenedDocument(std::unique_ptr<engine::DocumentSession> session);
  OpenedDocument(OpenedDocument&&) noexcept;
  OpenedDocument& operator=(OpenedDocument&&) noexcept;
  ~OpenedDocument();
  engine::DocumentSession& session() { return *session_; }

 private:
  std::unique_ptr<engine::DocumentSession> session_;
};

// The catalog's initial view as a new tab uses it.
struct InitialViewInfo {
  enum class PageMode : uint8_t { None, UseOutlines, UseThumbs, UseAttachments, UseOC };
  enum class PageLayout : uint8_t { Unset, SinglePage, OneColumn, TwoPageLeft, TwoColumnLeft, TwoPageRight, TwoColumnRight };
  // The OpenAction's zoom: ActualSize is XYZ at 100 %, Zoom another percentage.
  enum class Zoom : uint8_t { None, ActualSize, Fit, FitH, FitV, FitB, Zoom };
  PageMode page_mode = PageMode::None;
  bool full_screen = false;
  PageMode non_full_screen_page_mode = PageMode::None;
  PageLayout page_layout = PageLayout::Unset;
  uint64_t open_page = 0;
  Zoom zoom = Zoom::None;
  double zoom_percent = 0;  // Zoom only
};

// One rendered page picture: straight RGBA rows from the top, or an error.
struct PagePicture {
  uint64_t page = 0;
  float scale = 1;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  std::optional<std::string> error;
};

class Documents {
 public:
  Documents();
  ~Documents();
  Documents(const Documents&) = delete;
  Documents& operator=(const Documents&) = delete;

  // Opens the bytes as a new session (the id), or says why not.
  std::expected<uint64_t, OpenFailure> open(std::string name, std::optional<std::string> path, std::string bytes);
  bool close(uint64_t id);
  // ---- opening away from the engine object (the open worker)
  OpenContext open_context() const;
  // DocumentSession::open: parses, inspects and checks the bytes; touches no
  // engine object, so any thread may call it.
  static std::expected<OpenedDocument, OpenFailure> open_detached(const OpenContext& context, std::string name,
                                                                 std::optional<std::string> path, SharedBytes bytes,
                                                                 std::optional<std::string_view> password);
  // A linked PDF's bytes after the engine's checks of its name, kind and
  // size, or the reader's message.
  static std::expected<SharedBytes, std::string> read_linked_file(const std::string& path);
  // Gives the document the next id and keeps it; the id.
  uint64_t adopt(OpenedDocument document);
  // The displayed height of every page in points; empty for an unknown id.
  std::vector<float> page_heights(uint64_t id) const;
  // The document's initial view; the default record without an editable
  // document or for an unknown id.
  InitialViewInfo initial_view(uint64_t id) const;
  // The document's own title when it asks for it, else the display name;
  // none for an unknown id.
  std::optional<std::string> document_title(uint64_t id) const;
  // In the order they were opened.
  std::vector<DocumentInfo> list() const;
  std::optional<DocumentInfo> info(uint64_t id) const;
  // The displayed size of a page in points.
  std::optional<std::pair<float, float>> page_size(uint64_t id, uint64_t page) const;
  // The page pictures the view wants now (replacing earlier wishes).
  void want_page(uint64_t id, uint64_t page, float scale);
  // Pictures finished since the last call.
  std::vector<PagePicture> take_pictures(uint64_t id);

  // The engine object itself, for the options the Preferences dialog edits
  // (date format and language, scripts).
  engine::Session& engine();
  const engine::Session& engine() const;
  // ---- the engine's settings
  // The stored date pattern and date language; none: "m/d/yyyy", and the
  // interface language.
  std::optional<std::string> date_format() const;
  std::optional<std::string> date_language() const;
  // Validate and store; a refusal (the engine's message) keeps the old value.
  std::expected<void, std::string> set_date_format(std::string_view pattern);
  std::expected<void, std::string> set_date_language(std::optional<std::string_view> code);
  // No document script runs while set.
  bool scripts_off() const;
  void set_scripts_off(bool off);
  // The replacement colours of a document's pages; true when they changed.
  bool set_reading_params(uint64_t id, const std::optional<ReadingParams>& params);
  // False only for a document whose standard security, opened without full
  // rights, forbids copying text and images.
  bool copy_allowed(uint64_t id) const;
  // The index of the document's optional-content layer of that exact name.
  std::optional<uint64_t> layer_named(uint64_t id, std::string_view name) const;
  // Shows or hides a layer; true when that changed how pages are drawn.
  bool set_layer_visible(uint64_t id, uint64_t layer, bool visible);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quillet::ui
