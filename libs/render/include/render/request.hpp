#pragma once
// What callers ask the render service for and what they get back: requests,
// results, the record of a running job, the results store entry and the
// options a service is built with.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crypt/secret.hpp"
#include "render/pixel_buffer.hpp"
#include "text/page_text.hpp"

namespace quillet::interpreter {
class CancelFlag;
class LockWaits;
}

namespace quillet::render {

enum class RenderKind : uint8_t { Pixels = 0, Text = 1 };

struct RenderRegion {
  enum class Tag : uint8_t { WholePage = 0, Tile = 1 };
  Tag tag = Tag::WholePage;
  // In device pixels at the request's scale; meaningless for WholePage.
  uint32_t x = 0, y = 0, width = 0, height = 0;

  static RenderRegion whole_page() { return {}; }
  static RenderRegion tile(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    return {Tag::Tile, x, y, width, height};
  }
};

// Bit 60 of the key: render without the document's reading colours (print previews).
inline constexpr uint64_t kKeyIgnoreReadingMode = uint64_t{1} << 60;

struct RenderRequest {
  uint64_t page = 0;  // zero-based
  RenderKind kind = RenderKind::Pixels;
  RenderRegion region;
  float scale = 1;      // device pixels per page unit
  uint64_t key = 0;     // the caller's; part of the identity
  uint8_t options = 0;  // handed unchanged to the page renderer

  // Identity: scales compare by bit pattern, tile fields only for tiles.
  friend bool operator==(const RenderRequest& a, const RenderRequest& b) noexcept;
};

struct RenderRequestHash {
  size_t operator()(const RenderRequest& r) const noexcept;
};

struct RenderResult {
  PixelBuffer pixels;             // bytes r, g, b, a in memory order, premultiplied
  std::vector<uint8_t> warnings;  // interpreter warning codes, each at most once
  std::optional<std::string> error;
  RenderRequest request;
  std::shared_ptr<const text::PageText> text;  // Text requests
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t elapsed_ms = 0;

  // Whether the pixels can be shown as an image.
  bool has_image() const noexcept {
    return width != 0 && height != 0 && pixels.size() == static_cast<size_t>(width) * height;
  }
};

// A result the service builds itself (time-outs, stuck workers): no pixels,
// no warnings, no text, zero sizes and elapsed time.
RenderResult message_result(const RenderRequest& request, std::string message);

using SharedFlag = std::shared_ptr<std::atomic<bool>>;

enum class JobPhase : uint8_t { Untimed = 0, SharedDocument = 1, OwnDocument = 2 };

struct RenderJob {
  RenderRequest request;
  std::chrono::steady_clock::time_point started;
  std::shared_ptr<interpreter::CancelFlag> cancel;
  SharedFlag keep;  // true while the job's result may be used
  JobPhase phase = JobPhase::Untimed;
  // The job's waits for the shared parse, or for the interpreter's shared
  // locks, while another job held them.
  std::shared_ptr<interpreter::LockWaits> waits;
};

struct StoredResult {
  RenderResult result;
  std::vector<SharedFlag> flags;  // all must hold for the result to be handed out
  uint64_t size = 0;
};

// The estimated size of a result in the results store (saturating).
uint64_t estimated_size(const RenderResult& result) noexcept;

// Packed ReadingParams with no reading mode in force.
inline constexpr uint64_t kNoReadingMode = 2;

// The i16 setting of RenderOptions: the low byte is the interpreter switch
// (non-zero: only Link and Widget annotations are drawn); this bit makes the
// renderer refuse a whole-page scale above its limit instead of lowering it.
inline constexpr int16_t kSettingStrictScale = 0x100;

struct RenderOptions {
  std::shared_ptr<const crypt::SecretBytes> password;
  std::shared_ptr<const std::vector<uint32_t>> hidden_layers;  // optional-content group object numbers
  uint64_t reading = kNoReadingMode;                           // packed ReadingParams
  int16_t setting = 0;
  uint8_t clear_background = 0;  // non-zero: fully transparent page background
};

// How long one page job may run, on a worker or on the caller's thread.
inline constexpr std::chrono::nanoseconds kRenderTimeLimit = std::chrono::seconds(20);

// "page 3 took longer than 20 s and was skipped; ..." (see the time limit).
std::string timeout_message(const RenderRequest& request, std::chrono::nanoseconds limit);
// "page 3 was skipped earlier because rendering failed or took too long".
std::string skip_message(uint64_t page);

}  // namespace quillet::render
