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

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quillet::ui
