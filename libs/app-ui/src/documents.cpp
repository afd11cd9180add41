#include "app-ui/documents.hpp"

#include <cstring>

#include "engine/dates.hpp"
#include "engine/session.hpp"
#include "inspect/inspect.hpp"
#include "render/renderer.hpp"

namespace quillet::ui {

struct Documents::State {
  engine::Session engine;
};

Documents::Documents() : state_(std::make_unique<State>()) {}
Documents::~Documents() = default;

std::expected<uint64_t, OpenFailure> Documents::open(std::string name, std::optional<std::string> path,
                                                     std::string bytes) {
  auto shared = std::make_shared<const std::string>(std::move(bytes));
  auto opened = state_->engine.open(std::move(name), std::move(path), std::move(shared), std::nullopt);
  if (opened) return *opened;
  const auto& error = opened.error();
  OpenFailure failure;
  switch (error.kind()) {
    case inspect::LoadError::Kind::PasswordRequired:
      failure.kind = OpenFailure::Kind::PasswordRequired;
      break;
    case inspect::LoadError::Kind::WrongPassword:
      failure.kind = OpenFailure::Kind::WrongPassword;
      break;
    default:
      failure.kind = OpenFailure::Kind::Other;
      break;
  }
  failure.text = error.message();
  return std::unexpected(std::move(failure));
}

bool Documents::close(uint64_t id) { return state_->engine.close(id); }

engine::Session& Documents::engine() { return state_->engine; }
const engine::Session& Documents::engine() const { return state_->engine; }

namespace {
DocumentInfo describe(const engine::DocumentSession& session) {
  return DocumentInfo{session.id(), session.display_name(), session.source_path(), session.page_count(),
                      session.modified()};
}
}  // namespace

std::vector<DocumentInfo> Documents::list() const {
  std::vector<DocumentInfo> out;
  for (uint64_t id : state_->engine.ids()) {
    if (const auto* session = state_->engine.find(id)) out.push_back(describe(*session));
  }
  return out;
}

std::optional<DocumentInfo> Documents::info(uint64_t id) const {
  if (const auto* session = state_->engine.find(id)) return describe(*session);
  return std::nullopt;
}

std::optional<std::pair<float, float>> Documents::page_size(uint64_t id, uint64_t page) const {
  const auto* session = state_->engine.find(id);
  if (session == nullptr || page >= session->pages().size()) return std::nullopt;
  const auto& geometry = session->pages()[page];
  return std::pair{geometry.width, geometry.height};
}

void Documents::want_page(uint64_t id, uint64_t page, float scale) {
  const auto* session = state_->engine.find(id);
  if (session == nullptr) return;
  render::RenderRequest request;
  request.page = page;
  request.scale = scale;
  session->renderer().submit({request});
}

std::vector<PagePicture> Documents::take_pictures(uint64_t id) {
  std::vector<PagePicture> out;
  const auto* session = state_->engine.find(id);
  if (session == nullptr) return out;
  while (auto result = session->renderer().poll()) {
    if (result->request.kind != render::RenderKind::Pixels) continue;
    PagePicture picture;
    picture.page = result->request.page;
    picture.scale = result->request.scale;
    picture.error = result->error;
    if (!picture.error && result->has_image()) {
      picture.width = result->width;
      picture.height = result->height;
      picture.rgba.resize(result->pixels.size() * 4);
      std::memcpy(picture.rgba.data(), result->pixels.data(), picture.rgba.size());
      // The renderer hands premultiplied pixels; the painter blends straight ones.
      for (size_t i = 0; i < picture.rgba.size(); i += 4) {
        const unsigned a = picture.rgba[i + 3];
        if (a == 0 || a == 255) continue;
        for (size_t c = 0; c < 3; ++c)
          picture.rgba[i + c] = static_cast<uint8_t>(std::min(255u, (picture.rgba[i + c] * 255u + a / 2) / a));
      }
    } else if (!picture.error) {
      picture.error = "the page has no picture";
    }
    out.push_back(std::move(picture));
  }
  return out;
}

// ---- the engine's settings

std::optional<std::string> Documents::date_format() const { return state_->engine.date_format; }

std::optional<std::string> Documents::date_language() const { return state_->engine.date_language; }

std::expected<void, std::string> Documents::set_date_format(std::string_view pattern) {
  return engine::normalize_date_format(state_->engine, pattern);
}

std::expected<void, std::string> Documents::set_date_language(std::optional<std::string_view> code) {
  return engine::date_language(state_->engine, code);
}

bool Documents::scripts_off() const { return state_->engine.scripts_off; }

void Documents::set_scripts_off(bool off) { state_->engine.scripts_off = off; }

bool Documents::set_reading_params(uint64_t id, const std::optional<ReadingParams>& params) {
  std::optional<render::ReadingParams> converted;
  if (params) converted = render::ReadingParams{params->text, params->background, params->only_black, params->line_art};
  return state_->engine.set_reading_params(id, converted);
}

}  // namespace quillet::ui
