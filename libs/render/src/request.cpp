#include "render/request.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include <fmt/format.h>

namespace quillet::render {

bool operator==(const RenderRequest& a, const RenderRequest& b) noexcept {
  if (a.page != b.page || a.kind != b.kind || a.key != b.key || a.options != b.options ||
      a.region.tag != b.region.tag || std::bit_cast<uint32_t>(a.scale) != std::bit_cast<uint32_t>(b.scale)) {
    return false;
  }
  if (a.region.tag == RenderRegion::Tag::Tile) {
    return a.region.x == b.region.x && a.region.y == b.region.y && a.region.width == b.region.width &&
           a.region.height == b.region.height;
  }
  return true;
}

namespace {
void mix(size_t& h, uint64_t v) { h ^= std::hash<uint64_t>{}(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); }
}  // namespace

size_t RenderRequestHash::operator()(const RenderRequest& r) const noexcept {
  size_t h = 0;
  mix(h, r.page);
  mix(h, static_cast<uint64_t>(r.kind));
  mix(h, static_cast<uint64_t>(r.region.tag));
  if (r.region.tag == RenderRegion::Tag::Tile) {
    mix(h, (uint64_t{r.region.x} << 32) | r.region.y);
    mix(h, (uint64_t{r.region.width} << 32) | r.region.height);
  }
  mix(h, std::bit_cast<uint32_t>(r.scale));
  mix(h, r.key);
  mix(h, r.options);
  return h;
}

RenderResult message_result(const RenderRequest& request, std::string message) {
  RenderResult result;
  result.error = std::move(message);
  result.request = request;
  return result;
}

namespace {

uint64_t add(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

uint64_t mul(uint64_t a, uint64_t b) {
  if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) return std::numeric_limits<uint64_t>::max();
  return a * b;
}

// Heap bytes a string holds (none while its text lives inside the object).
uint64_t allocated(const std::string& s) {
  static const size_t inline_capacity = std::string().capacity();
  return s.capacity() > inline_capacity ? s.capacity() : 0;
}

}  // namespace

uint64_t estimated_size(const RenderResult& result) noexcept {
  uint64_t size = sizeof(RenderResult);
  size = add(size, mul(4, result.pixels.capacity()));
  if (result.error) size = add(size, allocated(*result.error));
  if (result.text) {
    const text::PageText& t = *result.text;
    size = add(size, sizeof(text::PageText));
    size = add(size, mul(t.glyphs.capacity(), sizeof(text::TextGlyph)));
    size = add(size, mul(4, t.lines.capacity()));
    size = add(size, t.space_before.capacity());
    for (const text::TextGlyph& g : t.glyphs) size = add(size, allocated(g.text));
  }
  return size;
}

std::string timeout_message(const RenderRequest& request, std::chrono::nanoseconds limit) {
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(limit);
  const auto nanos = limit - secs;
  float seconds = static_cast<float>(secs.count()) + static_cast<float>(nanos.count()) / 1e9f;
  seconds = std::max(seconds, 1.0f);
  return fmt::format("{} {} took longer than {:.0f} s and was skipped; the page may be damaged or extremely complex",
                     request.kind == RenderKind::Pixels ? "page" : "text extraction for page", request.page + 1,
                     seconds);
}

std::string skip_message(uint64_t page) {
  return fmt::format("page {} was skipped earlier because rendering failed or took too long", page + 1);
}

}  // namespace quillet::render
