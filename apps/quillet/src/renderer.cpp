#include "renderer.hpp"

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "app-ui/portable.hpp"
#include "data_folder.hpp"
#include "log/log.hpp"
#include "text.hpp"

namespace quillet::app {

extern const unsigned char kWindowIcon[];
extern const std::size_t kWindowIcon_size;

namespace {

constexpr std::string_view kTarget = "quillet";

bool equal_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<uint32_t> hex_number(std::string_view digits) {
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : digits) {
    uint32_t d;
    if (c >= '0' && c <= '9')
      d = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      d = static_cast<uint32_t>(c - 'A' + 10);
    else
      return std::nullopt;
    value = value * 16 + d;
  }
  return value;
}

int kind_rank(AdapterKind kind) {
  switch (kind) {
    case AdapterKind::IntegratedGpu:
      return 1;
    case AdapterKind::DiscreteGpu:
      return 2;
    case AdapterKind::Other:
      return 3;
    case AdapterKind::VirtualGpu:
      return 4;
    case AdapterKind::Cpu:
      return 5;
  }
  return 3;
}

std::string_view kind_name(AdapterKind kind) {
  switch (kind) {
    case AdapterKind::IntegratedGpu:
      return "IntegratedGpu";
    case AdapterKind::DiscreteGpu:
      return "DiscreteGpu";
    case AdapterKind::Other:
      return "Other";
    case AdapterKind::VirtualGpu:
      return "VirtualGpu";
    case AdapterKind::Cpu:
      return "Cpu";
  }
  return "Other";
}

}  // namespace

RendererChoice renderer_choice(const char* value) {
  if (value == nullptr) return RendererChoice::Auto;
  const std::string_view text = value;
  if (!is_valid_utf8(text)) return RendererChoice::Auto;
  const std::string_view name = trim_white_space(text);
  if (equal_ascii_nocase(name, "gl") || equal_ascii_nocase(name, "opengl") ||
      equal_ascii_nocase(name, kOpenGlPainterName)) {
    return RendererChoice::OpenGl;
  }
  if (equal_ascii_nocase(name, kGpuBackendName)) return RendererChoice::Gpu;
  return RendererChoice::Auto;
}

RendererChoice renderer_choice() { return renderer_choice(std::getenv("QUILLET_RENDERER")); }

std::optional<std::string> preferences_folder() {
  if (const auto& state = ui::portable::ensure_detected(); state.data_folder) return state.data_folder->string();
  if (auto folder = storage_folder(kDataFolderName)) return folder->string();
  return std::nullopt;
}

window::NativeOptions native_options(bool use_gpu) {
  window::NativeOptions options;
  options.title = "Orvane";
  options.inner_width = 1440;
  options.inner_height = 920;
  options.min_inner_size = std::pair{820.0f, 520.0f};
  if (auto icon = window::decode_png(kWindowIcon, kWindowIcon_size)) {
    options.icon = std::move(*icon);
  } else {
    QLOG_WARN(kTarget, "app icon: {}", icon.error());
  }
  if (auto folder = preferences_folder()) options.storage_folder = *folder;
  options.painter = use_gpu ? window::Painter::Gpu : window::Painter::OpenGl;
  return options;
}

std::optional<uint32_t> parse_hardware_id(std::string_view device_id, std::string_view prefix) {
  size_t start = 0;
  while (start <= device_id.size()) {
    const size_t end = device_id.find_first_of("\\&", start);
    const std::string_view piece = device_id.substr(
        start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (piece.size() > prefix.size() && equal_ascii_nocase(piece.substr(0, prefix.size()), prefix)) {
      if (auto number = hex_number(piece.substr(prefix.size()))) return number;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

void add_display_device(std::vector<DisplayDevice>& list, std::string_view device_id, bool attached, bool primary) {
  if (!attached) return;
  const auto vendor = parse_hardware_id(device_id, "VEN_");
  const auto device = parse_hardware_id(device_id, "DEV_");
  if (!vendor || !device) return;
  for (DisplayDevice& entry : list) {
    if (entry.vendor == *vendor && entry.device == *device) {
      entry.primary = entry.primary || primary;
      return;
    }
  }
  list.push_back(DisplayDevice{*vendor, *device, primary});
}

std::expected<size_t, std::string> select_adapter(const std::vector<Adapter>& adapters,
                                                  const std::vector<DisplayDevice>& displays, bool have_surface) {
  std::vector<size_t> candidates;
  for (size_t i = 0; i < adapters.size(); ++i) {
    if (!have_surface || adapters[i].presents) candidates.push_back(i);
  }
  if (candidates.empty()) {
    QLOG_WARN(kTarget, "no GPU can draw to this window; {} were considered", candidates.size());
    return std::unexpected(std::string("no GPU can draw to this window"));
  }
  const bool none_primary = std::none_of(displays.begin(), displays.end(),
                                         [](const DisplayDevice& d) { return d.primary; });
  auto key = [&](const Adapter& a) {
    const auto match = std::find_if(displays.begin(), displays.end(), [&](const DisplayDevice& d) {
      return d.vendor == a.vendor && d.device == a.device;
    });
    const bool listed = match != displays.end();
    int rank = kind_rank(a.kind);
    if (a.kind == AdapterKind::DiscreteGpu && listed && displays.size() >= 2 && none_primary) rank = 0;
    return std::tuple{listed ? 0 : 1, listed && match->primary ? 0 : 1, rank};
  };
  size_t best = candidates.front();
  for (size_t i : candidates) {
    if (key(adapters[i]) < key(adapters[best])) best = i;
  }
  QLOG_INFO(kTarget, "drawing on {} ({}, {})", adapters[best].name, kind_name(adapters[best].kind),
            adapters[best].backend);
  return best;
}

DeviceLimits device_limits(const DeviceLimits& requested, const DeviceLimits& adapter) {
  DeviceLimits out;
  out.max_bind_groups = std::min(requested.max_bind_groups, adapter.max_bind_groups);
  out.max_buffer_size = std::min(requested.max_buffer_size, adapter.max_buffer_size);
  out.min_uniform_buffer_offset_alignment = std::max(requested.min_uniform_buffer_offset_alignment,
                                                     adapter.min_uniform_buffer_offset_alignment);
  out.max_texture_dimension_2d = adapter.max_texture_dimension_2d;
  return out;
}

}  // namespace quillet::app
