#pragma once
// The application as the window framework drives it, and how to run one:
// a logic step and an interface step every frame, a save step every
// auto-save interval and at exit, and a hook on each frame's raw input.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "window/context.hpp"
#include "window/storage.hpp"

namespace quillet::window {

class App {
 public:
  virtual ~App() = default;
  // Once per frame, before the interface is laid out.
  virtual void logic(Context&) {}
  // Once per frame: lays out and paints the window.
  virtual void update(Context&) = 0;
  // Every auto-save interval and at exit; the framework writes the storage
  // file afterwards.
  virtual void save(Storage&) {}
  virtual void on_exit() {}
  virtual std::chrono::seconds auto_save_interval() const { return std::chrono::seconds(30); }
  // Linear RGBA.
  virtual std::array<float, 4> clear_color() const { return {8 / 255.f, 8 / 255.f, 8 / 255.f, 180 / 255.f}; }
  // Whether the toolkit's own memory (window and area states) is stored.
  virtual bool persist_toolkit_memory() const { return true; }
  // Before each frame's input reaches the plug-ins and the toolkit.
  virtual void raw_input_hook(Context&, RawInput&) {}
  // Between frames, before the toolkit starts the next one: the only time
  // its fonts may change. True when the font atlas changed and the painter
  // must upload it again.
  virtual bool prepare_frame(Context&) { return false; }
};

enum class Painter : uint8_t { Gpu, OpenGl };

struct IconImage {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

struct NativeOptions {
  std::string title;
  float inner_width = 800, inner_height = 600;  // points
  std::optional<std::pair<float, float>> min_inner_size;
  std::optional<IconImage> icon;
  // Where the storage file lives; no storage without it.
  std::optional<std::filesystem::path> storage_folder;
  Painter painter = Painter::OpenGl;
};

// What the GPU back end tells about the adapter it draws with.
struct AdapterInfo {
  std::string name;
  std::string device_type;  // "IntegratedGpu", "DiscreteGpu", "VirtualGpu", "Cpu", "Other"
  std::string backend;
  uint32_t max_texture_size = 0;
};

struct CreationContext {
  Context& context;
  Storage* storage = nullptr;      // null without storage
  std::optional<AdapterInfo> gpu;  // only when the GPU back end runs
  Painter painter = Painter::OpenGl;
};

using AppCreator = std::function<std::expected<std::unique_ptr<App>, std::string>(CreationContext&)>;

struct RunError {
  enum class Source : uint8_t {
    WindowSystem,  // no display, no window
    GpuBackend,    // the GPU back end could not start
    OpenGl,        // the OpenGL painter could not start
    App,           // the application creator refused
  };
  Source source = Source::WindowSystem;
  std::string description;
};

// Opens the window, calls the creator once and runs frames until the window
// closes. The storage file is read before the creator runs and written after
// the last save step.
std::expected<void, RunError> run_native(std::string_view app_name, const NativeOptions& options, AppCreator creator);

// Decodes a PNG file into 8-bit RGBA; an error text on failure.
std::expected<IconImage, std::string> decode_png(const uint8_t* data, size_t size);

}  // namespace quillet::window
