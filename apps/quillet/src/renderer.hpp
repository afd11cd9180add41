#pragma once
// Which painter draws the window, the window options, and the choice of the
// graphics adapter for the GPU painter. OpenGL is the only painter this
// build carries: the GPU back end always fails to start, and the entry then
// retries with OpenGL unless QUILLET_RENDERER asked for the GPU back end.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window/app.hpp"

namespace quillet::app {

enum class RendererChoice : uint8_t { Auto, Gpu, OpenGl };

// The names of the GPU back end and of the OpenGL painter in QUILLET_RENDERER.
inline constexpr std::string_view kGpuBackendName = "wgpu";
inline constexpr std::string_view kOpenGlPainterName = "glow";

// From the variable's value (null when unset): trimmed, ASCII case ignored.
RendererChoice renderer_choice(const char* value);
RendererChoice renderer_choice();

// The window options: title "Orvane", 1440 × 920 points (at least 820 ×
// 520), the embedded icon, the storage file in the preferences folder.
window::NativeOptions native_options(bool use_gpu);

// The preferences folder: the portable data folder, else the storage folder
// of "Orvane"; none when neither is known.
std::optional<std::string> preferences_folder();

// One display device: its adapter's vendor and device ids.
struct DisplayDevice {
  uint32_t vendor = 0;
  uint32_t device = 0;
  bool primary = false;
  friend bool operator==(const DisplayDevice&, const DisplayDevice&) = default;
};

// The number after `prefix` ("VEN_" or "DEV_") in a device identifier whose
// pieces are separated by "\" and "&".
std::optional<uint32_t> parse_hardware_id(std::string_view device_id, std::string_view prefix);

// Adds a device of the display list (two outputs of one adapter give one entry).
void add_display_device(std::vector<DisplayDevice>& list, std::string_view device_id, bool attached, bool primary);

enum class AdapterKind : uint8_t { IntegratedGpu, DiscreteGpu, Other, VirtualGpu, Cpu };

struct Adapter {
  std::string name;
  AdapterKind kind = AdapterKind::Other;
  std::string backend;
  uint32_t vendor = 0;
  uint32_t device = 0;
  bool presents = true;  // can draw to the window's surface
};

// The adapter to draw with, or "no GPU can draw to this window".
std::expected<size_t, std::string> select_adapter(const std::vector<Adapter>& adapters,
                                                  const std::vector<DisplayDevice>& displays, bool have_surface);

// The device limits asked for: the worse of requested and offered, with the
// adapter's own largest 2-D texture.
struct DeviceLimits {
  uint32_t max_texture_dimension_2d = 0;
  uint32_t max_bind_groups = 0;
  uint32_t max_buffer_size = 0;
  uint32_t min_uniform_buffer_offset_alignment = 0;
  friend bool operator==(const DeviceLimits&, const DeviceLimits&) = default;
};
DeviceLimits device_limits(const DeviceLimits& requested, const DeviceLimits& adapter);

}  // namespace quillet::app
