#include "window/capture.hpp"

#include <fmt/core.h>

namespace quillet::window::capture {
namespace {

struct Registry {
  // Tokens are unique per context; the high bit keeps them apart from any
  // other user data of screenshot commands.
  uint64_t next_token = uint64_t{1} << 63;
  std::vector<std::pair<uint64_t, std::weak_ptr<CaptureSlot>>> slots;
};

// The checks of a delivered picture, in order; nothing when it is usable.
std::optional<std::string> check(const ScreenshotEvent& event, uint64_t byte_limit) {
  const uint64_t w = event.width, h = event.height;
  const uint64_t count = event.pixels.size() / 4;
  if (w == 0 || h == 0) return fmt::format("screenshot has {} pixels for its {}×{} dimensions", count, w, h);
  if (h > UINT64_MAX / w || w * h >= (uint64_t{1} << 62)) {
    return fmt::format("screenshot dimensions {}×{} overflow the checked pixel or byte count", w, h);
  }
  if (event.pixels.size() % 4 != 0 || count != w * h) {
    return fmt::format("screenshot has {} pixels for its {}×{} dimensions", count, w, h);
  }
  if (w * h * 4 > byte_limit) {
    return fmt::format("screenshot uses {} bytes, over the {}-byte per-image limit", w * h * 4, byte_limit);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Result> CaptureSlot::take() {
  std::lock_guard lock(mutex_);
  if (state_ != State::Stored) return std::nullopt;
  state_ = State::Taken;
  return std::exchange(result_, std::nullopt);
}

void CaptureSlot::cancel() {
  std::lock_guard lock(mutex_);
  state_ = State::Abandoned;
  result_.reset();
}

bool CaptureSlot::waiting() const {
  std::lock_guard lock(mutex_);
  return state_ == State::Waiting;
}

bool CaptureSlot::fill(const ScreenshotEvent& event) {
  std::lock_guard lock(mutex_);
  if (state_ != State::Waiting) return false;
  if (auto error = check(event, byte_limit_)) {
    result_ = Result(std::move(*error));
  } else {
    result_ = Result(Image{event.width, event.height, event.pixels});
  }
  state_ = State::Stored;
  return true;
}

Request request(Context& context, uint64_t byte_limit) {
  std::shared_ptr<void>& holder = context.slot("capture");
  if (!holder) {
    auto registry = std::make_shared<Registry>();
    holder = registry;
    context.add_screenshot_handler([registry](Context& ctx, const ScreenshotEvent& event) {
      for (auto it = registry->slots.begin(); it != registry->slots.end(); ++it) {
        if (it->first != event.user_data) continue;
        auto slot = it->second.lock();
        registry->slots.erase(it);
        if (slot && slot->fill(event)) ctx.request_repaint();
        return;
      }
    });
  }
  auto* registry = static_cast<Registry*>(holder.get());
  // Forget slots nobody holds any more.
  std::erase_if(registry->slots, [](const auto& entry) { return entry.second.expired(); });
  Request out{std::make_shared<CaptureSlot>(byte_limit), registry->next_token++};
  registry->slots.emplace_back(out.command_token, out.slot);
  return out;
}

}  // namespace quillet::window::capture
