#include "app-ui/documents.hpp"

#include <cstring>

#include "engine/dates.hpp"
#include "engine/detached_open.hpp"
#include "engine/document_queries.hpp"
#include "engine/file_links.hpp"
#include "engine/session.hpp"
#include "inspect/inspect.hpp"
#include "render/renderer.hpp"

namespace quillet::ui {

struct Documents::State {
  engine::Session engine;
};

Documents::Documents() : state_(std::make_unique<State>()) {}
Documents::~Documents() = default;

namespace {

OpenFailure failure_from(const engine::InspectError& error) {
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
  return failure;
}

}  // namespace

OpenedDocument::OpenedDocument(std::unique_ptr<engine::DocumentSession> session) : session_(std::move(session)) {}
OpenedDocument::OpenedDocument(OpenedDocument&&) noexcept = default;
OpenedDocument& OpenedDocument::operator=(OpenedDocument&&) noexcept = default;
OpenedDocument::~OpenedDocument() = default;

OpenContext Documents::open_context() const {
  return OpenContext(engine::open_context(state_->engine));
}

std::expected<OpenedDocument, OpenFailure> Documents::open_detached(const OpenContext& context, std::string name,
                                                                    std::optional<std::string> path,
                                                                    SharedBytes bytes,
                                                                    std::optional<std::string_view> password) {
  auto opened =
      engine::open_detached(context.values(), std::move(name), std::move(path), std::move(bytes), password);
  if (!opened) return std::unexpected(failure_from(opened.error()));
  return OpenedDocument(std::make_unique<engine::DocumentSession>(std::move(*opened)));
}

std::expected<SharedBytes, std::string> Documents::read_linked_file(const std::string& path) {
  auto read = engine::read_linked_pdf(path);
  if (!read) return std::unexpected(read.error().message());
  return std::make_shared<const std::string>(std::move(*read));
}

uint64_t Documents::adopt(OpenedDocument document) {
  return engine::adopt(state_->engine, std::move(document.session()));
}

std::vector<float> Documents::page_heights(uint64_t id) const {
  std::vector<float> out;
  if (const auto* session = state_->engine.find(id)) {
    out.reserve(session->pages().size());
    for (const auto& page : session->pages()) out.push_back(page.height);
  }
  return out;
}

InitialViewInfo Documents::initial_view(uint64_t id) const {
  InitialViewInfo out;
  const auto* session = state_->engine.find(id);
  if (session == nullptr) return out;
  const organize::InitialView view = session->initial_view();
  out.page_mode = static_cast<InitialViewInfo::PageMode>(view.page_mode);
  out.full_screen = view.full_screen;
  out.non_full_screen_page_mode = static_cast<InitialViewInfo::PageMode>(view.non_full_screen_page_mode);
  out.page_layout = static_cast<InitialViewInfo::PageLayout>(view.page_layout);
  out.open_page = view.open_page;
  using Kind = organize::OpenView::Kind;
  switch (view.open_view.kind) {
    case Kind::Default:
      out.zoom = InitialViewInfo::Zoom::None;
      break;
    case Kind::ActualSize:
      out.zoom = InitialViewInfo::Zoom::ActualSize;
      break;
    case Kind::FitPage:
      out.zoom = InitialViewInfo::Zoom::Fit;
      break;
    case Kind::FitWidth:
      out.zoom = InitialViewInfo::Zoom::FitH;
      break;
    case Kind::FitHeight:
      out.zoom = InitialViewInfo::Zoom::FitV;
      break;
    case Kind::FitVisible:
      out.zoom = InitialViewInfo::Zoom::FitB;
      break;
    case Kind::Zoom:
      // An XYZ without a positive zoom counts as none.
      if (view.open_view.zoom_percent > 0) {
        out.zoom = InitialViewInfo::Zoom::Zoom;
        out.zoom_percent = view.open_view.zoom_percent;
      }
      break;
  }
  return out;
}

std::optional<std::string> Documents::document_title(uint64_t id) const {
  if (const auto* session = state_->engine.find(id)) return session->document_title();
  return std::nullopt;
}

std::expected<uint64_t, OpenFailure> Documents::open(std::string name, std::optional<std::string> path,
                                                     std::string bytes) {
  auto shared = std::make_shared<const std::string>(std::move(bytes));
  auto opened = state_->engine.open(std::move(name), std::move(path), std::move(shared), std::nullopt);
  if (opened) return *opened;
  return std::unexpected(failure_from(opened.error()));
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

bool Documents::copy_allowed(uint64_t id) const {
  const engine::DocumentSession* session = state_->engine.find(id);
  if (session == nullptr) return true;
  const auto security = session->security_summary();
  constexpr uint32_t kCopyBit = 16;  // P bit 5: copy or extract text and graphics
  return !security || security->full_rights || (security->permissions & kCopyBit) != 0;
}

std::optional<uint64_t> Documents::layer_named(uint64_t id, std::string_view name) const {
  const engine::DocumentSession* session = state_->engine.find(id);
  if (session == nullptr) return std::nullopt;
  const auto& layers = session->report().layers;
  for (size_t i = 0; i < layers.size(); ++i) {
    if (layers[i].name == name) return i;
  }
  return std::nullopt;
}

bool Documents::set_layer_visible(uint64_t id, uint64_t layer, bool visible) {
  return state_->engine.set_layer_visible(id, layer, visible);
}

}  // namespace quillet::ui
