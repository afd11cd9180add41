#include "window/textures.hpp"

namespace quillet::window {

TextureManager::TextureManager(std::unique_ptr<TextureBackend> backend) : backend_(std::move(backend)) {}

TextureManager::~TextureManager() {
  end_frame();
  if (backend_) {
    for (auto& [id, entry] : live_) backend_->destroy(entry.handle);
  }
}

namespace {
bool fits(uint32_t width, uint32_t height, size_t bytes) {
  return width != 0 && height != 0 && static_cast<uint64_t>(width) * height * 4 == bytes;
}
}  // namespace

std::optional<TextureId> TextureManager::create(uint32_t width, uint32_t height, std::span<const uint8_t> rgba) {
  if (!fits(width, height, rgba.size())) return std::nullopt;
  Entry entry{0, width, height};
  if (backend_) entry.handle = backend_->create(width, height, rgba);
  const TextureId id = ++next_;
  live_.emplace(id, entry);
  return id;
}

bool TextureManager::update(TextureId id, uint32_t width, uint32_t height, std::span<const uint8_t> rgba) {
  auto it = live_.find(id);
  if (it == live_.end() || !fits(width, height, rgba.size())) return false;
  if (backend_) backend_->update(it->second.handle, width, height, rgba);
  it->second.width = width;
  it->second.height = height;
  return true;
}

void TextureManager::release(TextureId id) {
  auto it = live_.find(id);
  if (it == live_.end()) return;
  released_.push_back(it->second);
  live_.erase(it);
}

std::optional<std::pair<uint32_t, uint32_t>> TextureManager::size(TextureId id) const {
  auto it = live_.find(id);
  if (it == live_.end()) return std::nullopt;
  return std::pair{it->second.width, it->second.height};
}

uintptr_t TextureManager::handle(TextureId id) const {
  auto it = live_.find(id);
  return it == live_.end() ? 0 : it->second.handle;
}

void TextureManager::end_frame() {
  if (backend_) {
    for (const Entry& entry : released_) backend_->destroy(entry.handle);
  }
  released_.clear();
}

}  // namespace quillet::window
