#pragma once
// Textures of the painter: RGBA8, linear filtering, clamped at the edges, no
// mipmaps. A released texture stays valid until the frame that may still
// draw it has been painted; its size can be asked for as long as it lives.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillet::window {

using TextureId = uint64_t;

// What the painter does with texture memory; absent in a headless context,
// where textures exist only as their sizes.
class TextureBackend {
 public:
  virtual ~TextureBackend() = default;
  // Returns the painter's handle of a new texture holding the pixels.
  virtual uintptr_t create(uint32_t width, uint32_t height, std::span<const uint8_t> rgba) = 0;
  virtual void update(uintptr_t handle, uint32_t width, uint32_t height, std::span<const uint8_t> rgba) = 0;
  virtual void destroy(uintptr_t handle) = 0;
};

class TextureManager {
 public:
  explicit TextureManager(std::unique_ptr<TextureBackend> backend = nullptr);
  ~TextureManager();
  TextureManager(const TextureManager&) = delete;
  TextureManager& operator=(const TextureManager&) = delete;

  // `rgba` holds width × height × 4 bytes; a wrong length gives nothing.
  std::optional<TextureId> create(uint32_t width, uint32_t height, std::span<const uint8_t> rgba);
  bool update(TextureId id, uint32_t width, uint32_t height, std::span<const uint8_t> rgba);
  // Frees the texture after the current frame has been painted.
  void release(TextureId id);
  // Width and height in pixels; nothing for an unknown or released texture.
  std::optional<std::pair<uint32_t, uint32_t>> size(TextureId id) const;
  // The painter's handle for drawing (0 when unknown).
  uintptr_t handle(TextureId id) const;
  size_t count() const { return live_.size(); }
  // Called by the framework once the frame is painted.
  void end_frame();

 private:
  struct Entry {
    uintptr_t handle = 0;
    uint32_t width = 0, height = 0;
  };
  std::unique_ptr<TextureBackend> backend_;
  std::unordered_map<TextureId, Entry> live_;
  std::vector<Entry> released_;
  TextureId next_ = 0;
};

}  // namespace quillet::window
