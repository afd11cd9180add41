#include "window/context.hpp"

#include <cmath>

namespace quillet::window {

void Repainter::request() {
  std::function<void()> waker;
  {
    std::lock_guard lock(mutex_);
    now_ = true;
    ++requests_;
    waker = waker_;
  }
  if (waker) waker();
}

void Repainter::request_after(std::chrono::milliseconds delay) {
  if (delay <= std::chrono::milliseconds::zero()) {
    request();
    return;
  }
  std::function<void()> waker;
  {
    std::lock_guard lock(mutex_);
    const auto when = std::chrono::steady_clock::now() + delay;
    if (!deadline_ || when < *deadline_) deadline_ = when;
    ++requests_;
    waker = waker_;
  }
  if (waker) waker();
}

bool Repainter::take_due(std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(mutex_);
  bool due = std::exchange(now_, false);
  if (deadline_ && *deadline_ <= now) {
    deadline_.reset();
    due = true;
  }
  return due;
}

std::optional<std::chrono::steady_clock::time_point> Repainter::next_deadline() const {
  std::lock_guard lock(mutex_);
  if (now_) return std::chrono::steady_clock::time_point::min();
  return deadline_;
}

uint64_t Repainter::request_count() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

Context::Context(std::unique_ptr<TextureBackend> textures) : textures_(std::move(textures)) {}

float Context::pixels_per_point() const {
  float native = viewport_.native_pixels_per_point.value_or(1.0f);
  if (!std::isfinite(native) || native <= 0) native = 1.0f;
  return native * zoom_factor_;
}

void Context::deliver_screenshot(const ScreenshotEvent& event) {
  // Handlers may register further handlers; walk by index.
  for (size_t i = 0; i < screenshot_handlers_.size(); ++i) {
    auto handler = screenshot_handlers_[i];
    handler(*this, event);
  }
}

std::shared_ptr<void>& Context::slot(std::string_view name) {
  for (auto& [key, value] : slots_) {
    if (key == name) return value;
  }
  slots_.emplace_back(std::string(name), nullptr);
  return slots_.back().second;
}

}  // namespace quillet::window
