// The window framework's native run: a GLFW window with an OpenGL 3.3
// context, Dear ImGui as the toolkit (our own input layer in front of it),
// an event loop that sleeps until input, a repaint request or the next save
// is due, and the storage file.

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "imgui_input.hpp"
#include "window/app.hpp"
#include "window/json_limits.hpp"

namespace quillet::window {
namespace {

using Clock = std::chrono::steady_clock;

std::string& last_glfw_error() {
  static std::string text;
  return text;
}

void on_glfw_error(int code, const char* description) {
  last_glfw_error() = fmt::format("{} (GLFW error {:#x})", description ? description : "unknown", code);
}

class GlTextures final : public TextureBackend {
 public:
  uintptr_t create(uint32_t width, uint32_t height, std::span<const uint8_t> rgba) override {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, 0x812F /* GL_CLAMP_TO_EDGE */);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, 0x812F);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba.data());
    return name;
  }
  void update(uintptr_t handle, uint32_t width, uint32_t height, std::span<const uint8_t> rgba) override {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(handle));
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba.data());
  }
  void destroy(uintptr_t handle) override {
    const GLuint name = static_cast<GLuint>(handle);
    glDeleteTextures(1, &name);
  }
};

std::optional<Key> glfw_key(int key) {
  if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) return static_cast<Key>(static_cast<int>(Key::A) + key - GLFW_KEY_A);
  if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9) return static_cast<Key>(static_cast<int>(Key::Num0) + key - GLFW_KEY_0);
  if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_9) {
    return static_cast<Key>(static_cast<int>(Key::Num0) + key - GLFW_KEY_KP_0);
  }
  if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F25) return static_cast<Key>(static_cast<int>(Key::F1) + key - GLFW_KEY_F1);
  switch (key) {
    case GLFW_KEY_DOWN:
      return Key::ArrowDown;
    case GLFW_KEY_LEFT:
      return Key::ArrowLeft;
    case GLFW_KEY_RIGHT:
      return Key::ArrowRight;
    case GLFW_KEY_UP:
      return Key::ArrowUp;
    case GLFW_KEY_ESCAPE:
      return Key::Escape;
    case GLFW_KEY_TAB:
      return Key::Tab;
    case GLFW_KEY_BACKSPACE:
      return Key::Backspace;
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER:
      return Key::Enter;
    case GLFW_KEY_SPACE:
      return Key::Space;
    case GLFW_KEY_INSERT:
      return Key::Insert;
    case GLFW_KEY_DELETE:
      return Key::Delete;
    case GLFW_KEY_HOME:
      return Key::Home;
    case GLFW_KEY_END:
      return Key::End;
    case GLFW_KEY_PAGE_UP:
      return Key::PageUp;
    case GLFW_KEY_PAGE_DOWN:
      return Key::PageDown;
    case GLFW_KEY_COMMA:
      return Key::Comma;
    case GLFW_KEY_BACKSLASH:
      return Key::Backslash;
    case GLFW_KEY_SLASH:
    case GLFW_KEY_KP_DIVIDE:
      return Key::Slash;
    case GLFW_KEY_LEFT_BRACKET:
      return Key::OpenBracket;
    case GLFW_KEY_RIGHT_BRACKET:
      return Key::CloseBracket;
    case GLFW_KEY_GRAVE_ACCENT:
      return Key::Backtick;
    case GLFW_KEY_MINUS:
    case GLFW_KEY_KP_SUBTRACT:
      return Key::Minus;
    case GLFW_KEY_PERIOD:
    case GLFW_KEY_KP_DECIMAL:
      return Key::Period;
    case GLFW_KEY_KP_ADD:
      return Key::Plus;
    case GLFW_KEY_EQUAL:
    case GLFW_KEY_KP_EQUAL:
      return Key::Equals;
    case GLFW_KEY_SEMICOLON:
      return Key::Semicolon;
    case GLFW_KEY_APOSTROPHE:
      return Key::Quote;
    case GLFW_KEY_LEFT_SHIFT:
      return Key::ShiftLeft;
    case GLFW_KEY_RIGHT_SHIFT:
      return Key::ShiftRight;
    case GLFW_KEY_LEFT_CONTROL:
      return Key::ControlLeft;
    case GLFW_KEY_RIGHT_CONTROL:
      return Key::ControlRight;
    case GLFW_KEY_LEFT_ALT:
      return Key::AltLeft;
    case GLFW_KEY_RIGHT_ALT:
      return Key::AltRight;
    case GLFW_KEY_LEFT_SUPER:
      return Key::MetaLeft;
    case GLFW_KEY_RIGHT_SUPER:
      return Key::MetaRight;
    case GLFW_KEY_WORLD_1:
      return Key::IntlBackslash;
    case GLFW_KEY_CAPS_LOCK:
      return Key::CapsLock;
    case GLFW_KEY_NUM_LOCK:
      return Key::NumLock;
    case GLFW_KEY_SCROLL_LOCK:
      return Key::ScrollLock;
    case GLFW_KEY_PRINT_SCREEN:
      return Key::PrintScreen;
    case GLFW_KEY_PAUSE:
      return Key::Pause;
    case GLFW_KEY_MENU:
      return Key::ContextMenu;
    default:
      return std::nullopt;
  }
}

Modifiers glfw_modifiers(int mods) {
  Modifiers m;
  m.ctrl = (mods & GLFW_MOD_CONTROL) != 0;
  m.command = m.ctrl;
  m.shift = (mods & GLFW_MOD_SHIFT) != 0;
  m.alt = (mods & GLFW_MOD_ALT) != 0;
  return m;
}

// Everything the GLFW callbacks hand to the next frame.
struct WindowState {
  GLFWwindow* window = nullptr;
  float pixels_per_point = 1;  // native content scale times the zoom
  std::vector<Event> queue;
  Modifiers modifiers;
  bool close_requested = false;
  bool focused = true;
  std::vector<std::string> dropped;
};

WindowState& state_of(GLFWwindow* window) { return *static_cast<WindowState*>(glfwGetWindowUserPointer(window)); }

void install_callbacks(GLFWwindow* window) {
  glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int, int action, int mods) {
    WindowState& s = state_of(w);
    Modifiers m = glfw_modifiers(mods);
    // X11 reports the modifier state before the event; a modifier key's own
    // press or release changes it.
    const bool down = action != GLFW_RELEASE;
    if (key == GLFW_KEY_LEFT_CONTROL || key == GLFW_KEY_RIGHT_CONTROL) m.ctrl = m.command = down;
    if (key == GLFW_KEY_LEFT_SHIFT || key == GLFW_KEY_RIGHT_SHIFT) m.shift = down;
    if (key == GLFW_KEY_LEFT_ALT || key == GLFW_KEY_RIGHT_ALT) m.alt = down;
    if (m != s.modifiers) {
      s.modifiers = m;
      s.queue.push_back(ModifiersEvent{m});
    }
    if (auto k = glfw_key(key)) s.queue.push_back(KeyEvent{*k, down, action == GLFW_REPEAT, m, k});
  });
  glfwSetCharCallback(window, [](GLFWwindow* w, unsigned int codepoint) {
    char buffer[5] = {};
    ImTextCharToUtf8(buffer, codepoint);
    state_of(w).queue.push_back(TextEvent{std::string(buffer)});
  });
  glfwSetCursorPosCallback(window, [](GLFWwindow* w, double x, double y) {
    WindowState& s = state_of(w);
    s.queue.push_back(
        PointerMovedEvent{static_cast<float>(x) / s.pixels_per_point, static_cast<float>(y) / s.pixels_per_point});
  });
  glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int button, int action, int mods) {
    WindowState& s = state_of(w);
    PointerButton b;
    switch (button) {
      case GLFW_MOUSE_BUTTON_LEFT:
        b = PointerButton::Primary;
        break;
      case GLFW_MOUSE_BUTTON_RIGHT:
        b = PointerButton::Secondary;
        break;
      case GLFW_MOUSE_BUTTON_MIDDLE:
        b = PointerButton::Middle;
        break;
      default:
        return;
    }
    double x = 0, y = 0;
    glfwGetCursorPos(w, &x, &y);
    s.queue.push_back(PointerButtonEvent{static_cast<float>(x) / s.pixels_per_point,
                                         static_cast<float>(y) / s.pixels_per_point, b, glfw_modifiers(mods),
                                         action == GLFW_PRESS});
  });
  glfwSetScrollCallback(window, [](GLFWwindow* w, double dx, double dy) {
    WindowState& s = state_of(w);
    s.queue.push_back(WheelEvent{static_cast<float>(dx), static_cast<float>(dy), WheelEvent::Unit::Line, s.modifiers});
  });
  glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int focused) {
    WindowState& s = state_of(w);
    s.focused = focused != 0;
    s.queue.push_back(FocusEvent{s.focused});
  });
  glfwSetWindowCloseCallback(window, [](GLFWwindow* w) {
    // The application decides in its next frame; it may cancel.
    glfwSetWindowShouldClose(w, GLFW_FALSE);
    state_of(w).close_requested = true;
  });
  glfwSetDropCallback(window, [](GLFWwindow* w, int count, const char** paths) {
    WindowState& s = state_of(w);
    for (int i = 0; i < count; ++i) s.dropped.emplace_back(paths[i]);
  });
  glfwSetWindowRefreshCallback(window,
                               [](GLFWwindow* w) { state_of(w).queue.push_back(FocusEvent{state_of(w).focused}); });
  glfwSetWindowSizeCallback(
      window, [](GLFWwindow* w, int, int) { state_of(w).queue.push_back(FocusEvent{state_of(w).focused}); });
}

struct Geometry {
  std::optional<std::pair<int, int>> position;  // screen pixels
  float width = 0, height = 0;                  // points
};

std::optional<Geometry> parse_geometry(const std::optional<std::string>& text) {
  if (!text || !json_depth_within(*text)) return std::nullopt;
  const auto value = nlohmann::json::parse(*text, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  Geometry g;
  const auto w = value.find("width"), h = value.find("height");
  if (w == value.end() || h == value.end() || !w->is_number() || !h->is_number()) return std::nullopt;
  g.width = w->get<float>();
  g.height = h->get<float>();
  if (!(g.width >= 64 && g.height >= 64 && g.width <= 16384 && g.height <= 16384)) return std::nullopt;
  const auto x = value.find("x"), y = value.find("y");
  if (x != value.end() && y != value.end() && x->is_number_integer() && y->is_number_integer()) {
    g.position = std::pair{x->get<int>(), y->get<int>()};
  }
  return g;
}

std::string geometry_text(GLFWwindow* window, float pixels_per_point) {
  int x = 0, y = 0, w = 0, h = 0;
  glfwGetWindowPos(window, &x, &y);
  glfwGetWindowSize(window, &w, &h);
  nlohmann::json value = {{"x", x},
                          {"y", y},
                          {"width", static_cast<float>(w) / pixels_per_point},
                          {"height", static_cast<float>(h) / pixels_per_point}};
  return value.dump();
}

class Runner {
 public:
  Runner(const NativeOptions& options, AppCreator creator) : options_(options), creator_(std::move(creator)) {}
  ~Runner() { shutdown(); }

  std::expected<void, RunError> run();

 private:
  std::expected<void, RunError> open_window();
  void run_frame();
  void save(bool final);
  void shutdown();
  void apply_cursor(GLFWwindow* window);

  const NativeOptions& options_;
  AppCreator creator_;
  WindowState state_;
  std::unique_ptr<Context> context_;
  std::unique_ptr<App> app_;
  std::optional<Storage> storage_;
  std::optional<std::filesystem::path> storage_file_;
  std::vector<Event> carried_;
  bool glfw_ready_ = false;
  bool imgui_ready_ = false;
  bool gl_ready_ = false;
  bool running_ = true;
  Clock::time_point last_frame_;
  Clock::time_point next_save_;
  int frames_owed_ = 0;
  // The toolkit's pointer shapes as the window system's cursors, made on first use.
  std::array<GLFWcursor*, ImGuiMouseCursor_COUNT> cursors_{};
  ImGuiMouseCursor shown_cursor_ = ImGuiMouseCursor_Arrow;
};

void Runner::apply_cursor(GLFWwindow* window) {
  const ImGuiMouseCursor wanted = ImGui::GetMouseCursor();
  if (wanted == shown_cursor_ || wanted < 0 || wanted >= ImGuiMouseCursor_COUNT) return;
  shown_cursor_ = wanted;
  int shape = 0;
  switch (wanted) {
    case ImGuiMouseCursor_TextInput:
      shape = GLFW_IBEAM_CURSOR;
      break;
    case ImGuiMouseCursor_Hand:
      shape = GLFW_HAND_CURSOR;
      break;
    case ImGuiMouseCursor_ResizeEW:
      shape = GLFW_HRESIZE_CURSOR;
      break;
    case ImGuiMouseCursor_ResizeNS:
      shape = GLFW_VRESIZE_CURSOR;
      break;
    default:
      break;  // the others show the arrow
  }
  GLFWcursor* cursor = nullptr;
  if (shape != 0) {
    if (cursors_[wanted] == nullptr) cursors_[wanted] = glfwCreateStandardCursor(shape);
    cursor = cursors_[wanted];
  }
  glfwSetCursor(window, cursor);
}

std::expected<void, RunError> Runner::open_window() {
  glfwSetErrorCallback(on_glfw_error);
  if (!glfwInit()) {
    return std::unexpected(RunError{RunError::Source::WindowSystem,
                                    fmt::format("the window system is not available: {}", last_glfw_error())});
  }
  glfw_ready_ = true;
  if (options_.storage_folder) {
    storage_file_ = *options_.storage_folder / kStorageFileName;
    storage_ = Storage::load(*storage_file_);
  }
  const auto geometry = storage_ ? parse_geometry(storage_->get(kWindowKey)) : std::nullopt;

  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  glfwWindowHint(GLFW_ALPHA_BITS, 0);
  const float width = geometry ? geometry->width : options_.inner_width;
  const float height = geometry ? geometry->height : options_.inner_height;
  last_glfw_error().clear();
  state_.window = glfwCreateWindow(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)),
                                   options_.title.c_str(), nullptr, nullptr);
  if (state_.window == nullptr) {
    const auto source = last_glfw_error().find("0x10006") != std::string::npos ||
                                last_glfw_error().find("0x10007") != std::string::npos
                            ? RunError::Source::OpenGl
                            : RunError::Source::WindowSystem;
    return std::unexpected(RunError{source, fmt::format("the window could not be created: {}", last_glfw_error())});
  }
  glfwSetWindowUserPointer(state_.window, &state_);
  glfwMakeContextCurrent(state_.window);
  glfwSwapInterval(0);
  float scale_x = 1, scale_y = 1;
  glfwGetWindowContentScale(state_.window, &scale_x, &scale_y);
  if (!(scale_x > 0) || !std::isfinite(scale_x)) scale_x = 1;
  state_.pixels_per_point = scale_x;
  if (geometry || scale_x != 1) {
    // The stored size is in points; the window system counts pixels.
    glfwSetWindowSize(state_.window, static_cast<int>(std::lround(width * scale_x)),
                      static_cast<int>(std::lround(height * scale_x)));
  }
  if (geometry && geometry->position)
    glfwSetWindowPos(state_.window, geometry->position->first, geometry->position->second);
  if (options_.min_inner_size) {
    glfwSetWindowSizeLimits(state_.window, static_cast<int>(std::lround(options_.min_inner_size->first * scale_x)),
                            static_cast<int>(std::lround(options_.min_inner_size->second * scale_x)), GLFW_DONT_CARE,
                            GLFW_DONT_CARE);
  }
  if (options_.icon && options_.icon->width > 0) {
    GLFWimage image{static_cast<int>(options_.icon->width), static_cast<int>(options_.icon->height),
                    const_cast<unsigned char*>(options_.icon->rgba.data())};
    glfwSetWindowIcon(state_.window, 1, &image);
  }
  install_callbacks(state_.window);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  imgui_ready_ = true;
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  detail::install_key_map(io);
  if (storage_) {
    if (auto ini = storage_->get(kToolkitKey)) ImGui::LoadIniSettingsFromMemory(ini->data(), ini->size());
  }
  if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
    return std::unexpected(RunError{RunError::Source::OpenGl, "the OpenGL painter could not start"});
  }
  gl_ready_ = true;
  return {};
}

void Runner::save(bool final) {
  if (!storage_) {
    if (final && app_) {
      Storage scratch;
      app_->save(scratch);
    }
    return;
  }
  storage_->set(kWindowKey, geometry_text(state_.window, state_.pixels_per_point));
  if (app_ && app_->persist_toolkit_memory()) {
    size_t size = 0;
    const char* ini = ImGui::SaveIniSettingsToMemory(&size);
    storage_->set(kToolkitKey, std::string(ini, size));
  }
  if (app_) app_->save(*storage_);
  std::error_code ec;
  std::filesystem::create_directories(storage_file_->parent_path(), ec);
  (void)write_file_atomically(*storage_file_, storage_->serialize());
}

void Runner::run_frame() {
  Context& ctx = *context_;
  ctx.begin_frame();
  GLFWwindow* window = state_.window;
  float scale_x = 1, scale_y = 1;
  glfwGetWindowContentScale(window, &scale_x, &scale_y);
  if (!(scale_x > 0) || !std::isfinite(scale_x)) scale_x = 1;
  ViewportInfo& view = ctx.viewport_mut();
  view.native_pixels_per_point = scale_x;
  const float ppp = ctx.pixels_per_point();
  state_.pixels_per_point = ppp;
  int x = 0, y = 0, w = 0, h = 0, fw = 0, fh = 0;
  glfwGetWindowPos(window, &x, &y);
  glfwGetWindowSize(window, &w, &h);
  glfwGetFramebufferSize(window, &fw, &fh);
  view.inner_rect = Rect{static_cast<float>(x) / ppp, static_cast<float>(y) / ppp, static_cast<float>(x + w) / ppp,
                         static_cast<float>(y + h) / ppp};
  if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
    if (const GLFWvidmode* mode = glfwGetVideoMode(monitor)) {
      view.monitor_size = std::pair{static_cast<float>(mode->width) / ppp, static_cast<float>(mode->height) / ppp};
    }
  }
  view.minimized = glfwGetWindowAttrib(window, GLFW_ICONIFIED) != 0;
  view.focused = glfwGetWindowAttrib(window, GLFW_FOCUSED) != 0;
  view.occluded = false;
  view.close_requested = std::exchange(state_.close_requested, false);
  const float screen_w = static_cast<float>(w) / ppp, screen_h = static_cast<float>(h) / ppp;
  ctx.set_screen_size(screen_w, screen_h);

  RawInput raw;
  raw.events = std::move(carried_);
  carried_.clear();
  for (Event& e : state_.queue) raw.events.push_back(std::move(e));
  state_.queue.clear();
  raw.screen_width = screen_w;
  raw.screen_height = screen_h;
  raw.pixels_per_point = ppp;
  raw.focused = state_.focused;
  raw.dropped_files = std::move(state_.dropped);
  state_.dropped.clear();

  app_->raw_input_hook(ctx, raw);
  for (const auto& plugin : ctx.plugins()) plugin->input_hook(ctx, raw);

  ImGuiIO& io = ImGui::GetIO();
  if (ctx.take_pointer_reset()) {
    for (bool& down : io.MouseDown) down = false;
    ImGui::ClearActiveID();
    ImGui::ClearDragDrop();
    for (double& t : io.MouseClickedTime) t = -1.0;
  }
  const bool had_input = !raw.events.empty();
  detail::FeedResult fed = detail::feed_events(io, std::move(raw.events));
  carried_ = std::move(fed.carried);
  ctx.widgets().begin_frame(std::move(fed.access));

  const auto now = Clock::now();
  io.DeltaTime = std::max(1e-4f, std::chrono::duration<float>(now - last_frame_).count());
  last_frame_ = now;
  io.DisplaySize = ImVec2(screen_w, screen_h);
  io.DisplayFramebufferScale = ImVec2(screen_w > 0 ? static_cast<float>(fw) / screen_w : 1.0f,
                                      screen_h > 0 ? static_cast<float>(fh) / screen_h : 1.0f);
  io.FontGlobalScale = 1.0f;

  const bool fonts_changed = app_->prepare_frame(ctx);
  ImGui_ImplOpenGL3_NewFrame();
  if (fonts_changed) {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
  }
  ImGui::NewFrame();
  app_->logic(ctx);
  app_->update(ctx);
  // A widget the pointer or keyboard made active takes the registry's focus.
  if (ImGuiContext* g = ImGui::GetCurrentContext(); g != nullptr && g->ActiveId != 0) {
    ctx.widgets().set_focus(g->ActiveId);
  }
  apply_cursor(window);
  ImGui::Render();

  glViewport(0, 0, fw, fh);
  const auto clear = app_->clear_color();
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());

  std::vector<ViewportCommand> commands = ctx.take_commands();
  std::vector<ScreenshotEvent> shots;
  for (const ViewportCommand& command : commands) {
    const auto* shot = std::get_if<command::Screenshot>(&command);
    if (shot == nullptr) continue;
    ScreenshotEvent event;
    event.user_data = shot->user_data;
    event.width = static_cast<uint64_t>(std::max(fw, 0));
    event.height = static_cast<uint64_t>(std::max(fh, 0));
    event.pixels.resize(event.width * event.height * 4);
    if (!event.pixels.empty()) {
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, fw, fh, GL_RGBA, GL_UNSIGNED_BYTE, event.pixels.data());
      // The painter's rows run bottom-up; the window is opaque.
      const size_t row = event.width * 4;
      std::vector<uint8_t> swap(row);
      for (uint64_t r = 0; r < event.height / 2; ++r) {
        uint8_t* a = event.pixels.data() + r * row;
        uint8_t* b = event.pixels.data() + (event.height - 1 - r) * row;
        std::copy(a, a + row, swap.data());
        std::copy(b, b + row, a);
        std::copy(swap.data(), swap.data() + row, b);
      }
      for (size_t i = 3; i < event.pixels.size(); i += 4) event.pixels[i] = 255;
    }
    shots.push_back(std::move(event));
  }

  FrameOutput output;
  output.tree = ctx.widgets().end_frame();
  for (const auto& plugin : ctx.plugins()) plugin->output_hook(ctx, output);
  glfwSwapBuffers(window);
  ctx.textures().end_frame();
  for (const ScreenshotEvent& shot : shots) ctx.deliver_screenshot(shot);

  bool cancel_close = false;
  bool close = false;
  for (ViewportCommand& command : commands) {
    if (auto* size = std::get_if<command::InnerSize>(&command)) {
      glfwSetWindowSize(window, static_cast<int>(std::lround(size->width * ppp)),
                        static_cast<int>(std::lround(size->height * ppp)));
    } else if (std::holds_alternative<command::Close>(command)) {
      close = true;
    } else if (std::holds_alternative<command::CancelClose>(command)) {
      cancel_close = true;
    } else if (auto* min = std::get_if<command::Minimized>(&command)) {
      if (min->minimized)
        glfwIconifyWindow(window);
      else if (glfwGetWindowAttrib(window, GLFW_ICONIFIED))
        glfwRestoreWindow(window);
    } else if (std::holds_alternative<command::Focus>(command)) {
      glfwFocusWindow(window);
    } else if (auto* title = std::get_if<command::Title>(&command)) {
      glfwSetWindowTitle(window, title->title.c_str());
    } else if (auto* decorations = std::get_if<command::Decorations>(&command)) {
      glfwSetWindowAttrib(window, GLFW_DECORATED, decorations->decorated ? GLFW_TRUE : GLFW_FALSE);
    } else if (auto* attention = std::get_if<command::UserAttention>(&command)) {
      // GLFW has no way to withdraw the request; the desktop ends it on focus.
      if (attention->request) glfwRequestWindowAttention(window);
    }
  }
  if (close || (view.close_requested && !cancel_close)) running_ = false;
  if (had_input || !carried_.empty()) frames_owed_ = std::max(frames_owed_, 2);
}

std::expected<void, RunError> Runner::run() {
  if (options_.painter == Painter::Gpu) {
    // The only painter of this build is OpenGL.
    return std::unexpected(RunError{RunError::Source::GpuBackend, "no GPU back end is available in this build"});
  }
  if (auto opened = open_window(); !opened) return opened;
  context_ = std::make_unique<Context>(std::make_unique<GlTextures>());
  context_->repainter()->set_waker([] { glfwPostEmptyEvent(); });
  CreationContext creation{*context_, storage_ ? &*storage_ : nullptr, std::nullopt, Painter::OpenGl};
  auto created = creator_(creation);
  if (!created) return std::unexpected(RunError{RunError::Source::App, created.error()});
  app_ = std::move(*created);
  glfwShowWindow(state_.window);
  last_frame_ = Clock::now();
  next_save_ = last_frame_ + app_->auto_save_interval();
  frames_owed_ = 2;
  auto previous_frame = Clock::now() - std::chrono::seconds(1);
  while (running_) {
    const auto now = Clock::now();
    const bool due = context_->repainter()->take_due(now) || frames_owed_ > 0 || !state_.queue.empty() ||
                     !carried_.empty() || state_.close_requested || !state_.dropped.empty();
    if (!due) {
      auto wake = next_save_;
      if (auto deadline = context_->repainter()->next_deadline()) wake = std::min(wake, *deadline);
      const double seconds = std::chrono::duration<double>(wake - now).count();
      glfwWaitEventsTimeout(std::clamp(seconds, 0.0, 1.0));
      if (Clock::now() >= next_save_) {
        save(false);
        next_save_ = Clock::now() + app_->auto_save_interval();
      }
      continue;
    }
    // Back-to-back frames are spaced a little, so a request for frame after
    // frame does not spin the processor.
    const auto since = now - previous_frame;
    if (since < std::chrono::milliseconds(4)) std::this_thread::sleep_for(std::chrono::milliseconds(4) - since);
    glfwPollEvents();
    previous_frame = Clock::now();
    if (frames_owed_ > 0) --frames_owed_;
    run_frame();
    if (Clock::now() >= next_save_) {
      save(false);
      next_save_ = Clock::now() + app_->auto_save_interval();
    }
  }
  save(true);
  app_->on_exit();
  return {};
}

void Runner::shutdown() {
  app_.reset();
  context_.reset();
  if (gl_ready_) ImGui_ImplOpenGL3_Shutdown();
  gl_ready_ = false;
  if (imgui_ready_) ImGui::DestroyContext();
  imgui_ready_ = false;
  for (GLFWcursor*& cursor : cursors_) {
    if (cursor) glfwDestroyCursor(cursor);
    cursor = nullptr;
  }
  if (state_.window) glfwDestroyWindow(state_.window);
  state_.window = nullptr;
  if (glfw_ready_) glfwTerminate();
  glfw_ready_ = false;
}

}  // namespace

std::expected<void, RunError> run_native(std::string_view, const NativeOptions& options, AppCreator creator) {
  Runner runner(options, std::move(creator));
  return runner.run();
}

}  // namespace quillet::window
