#include "app-ui/app.hpp"

#include <imgui.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "app-ui/control/control.hpp"
#include "app-ui/i18n.hpp"
#include "app-ui/interface_fonts.hpp"
#include "app-ui/preferences.hpp"
#include "app-ui/settings.hpp"
#include "log/log.hpp"
#include "window/ui.hpp"

namespace quillet::ui {
namespace {

constexpr std::string_view kTarget = "quillet_app_ui";
constexpr std::string_view kEdition = "Orvane";
constexpr float kStatusHeight = 24;

// Every option key of the command line and of ui.set.
constexpr std::string_view kOptionKeys[] = {"mode",
                                            "tool",
                                            "left",
                                            "home",
                                            "page",
                                            "zoom",
                                            "find",
                                            "theme",
                                            "panel",
                                            "tools",
                                            "cover",
                                            "layer",
                                            "quick",
                                            "dialog",
                                            "layout",
                                            "rotate",
                                            "fields",
                                            "notice",
                                            "select",
                                            "author",
                                            "palette",
                                            "comment",
                                            "language",
                                            "organize",
                                            "ui-scale",
                                            "page-gaps",
                                            "continuous",
                                            "default-continuous",
                                            "default-page-gaps",
                                            "always-default-view",
                                            "grid-zoom",
                                            "thumbnail-zoom",
                                            "combine-zoom",
                                            "default-zoom",
                                            "tools-side",
                                            "combine-view",
                                            "date-format",
                                            "date-language",
                                            "scroll_speed",
                                            "default-mode",
                                            "default-layout",
                                            "animation_effects",
                                            "secured-notice",
                                            "system-title-bar",
                                            "flatten-fill-sign",
                                            "comment-tool-pinned",
                                            "hide-empty-highlight-hover"};

bool same_path(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

std::string file_name_of(const std::string& path) {
  const std::filesystem::path p(path);
  std::string name = p.filename().string();
  return name.empty() ? path : name;
}

std::expected<std::string, std::string> read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(std::string(std::strerror(errno ? errno : ENOENT)));
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return std::unexpected(std::string(std::strerror(EISDIR)));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(std::string(std::strerror(EIO)));
  return bytes;
}

}  // namespace

std::string_view mode_name(WorkspaceMode mode) {
  switch (mode) {
    case WorkspaceMode::AllTools:
      return "AllTools";
    case WorkspaceMode::Read:
      return "Read";
    case WorkspaceMode::Edit:
      return "Edit";
    case WorkspaceMode::Convert:
      return "Convert";
    case WorkspaceMode::Sign:
      return "Sign";
  }
  return "AllTools";
}

std::string_view mode_setting(WorkspaceMode mode) {
  switch (mode) {
    case WorkspaceMode::AllTools:
      return "all";
    case WorkspaceMode::Read:
      return "read";
    case WorkspaceMode::Edit:
      return "edit";
    case WorkspaceMode::Convert:
      return "convert";
    case WorkspaceMode::Sign:
      return "sign";
  }
  return "all";
}

App::App() : author(default_author()), comment_styles(default_comment_styles()), redact_prefs(default_redact_prefs()) {}
App::~App() = default;

DocumentTab* App::active() {
  if (!active_tab || *active_tab >= tabs.size()) return nullptr;
  return &tabs[*active_tab];
}

const DocumentTab* App::active() const {
  if (!active_tab || *active_tab >= tabs.size()) return nullptr;
  return &tabs[*active_tab];
}

void App::save(window::Storage& storage) {
  if (window_minimized_) {
    if (saved_window_geometry)
      storage.set(window::kWindowKey, *saved_window_geometry);
    else
      storage.remove(window::kWindowKey);
  } else {
    saved_window_geometry = storage.get(window::kWindowKey);
  }
  storage.set(kSettingsKey, settings_to_json());
}

// ---- status ----------------------------------------------------------------------

void App::set_status(std::string_view english) { set_status_translated(std::string(i18n::tr(english))); }

void App::set_status_translated(std::string text) { status = std::move(text); }

// ---- documents -------------------------------------------------------------------

OpenPathResult App::open_path(const std::string& path, std::optional<std::string> then_command) {
  for (size_t i = 0; i < tabs.size(); ++i) {
    const auto info = documents.info(tabs[i].id);
    if (!info || !info->path || !same_path(*info->path, path)) continue;
    active_tab = i;
    if (then_command) run_command_guarded(*then_command);
    return OpenPathResult::AlreadyOpen;
  }
  const std::string name = file_name_of(path);
  auto bytes = read_whole_file(path);
  if (!bytes) {
    set_status_translated(
        i18n::substitute(i18n::tr("Couldn't read {name}: {e}"), {{"name", name}, {"e", bytes.error()}}));
    return OpenPathResult::Failed;
  }
  auto opened = documents.open(name, path, std::move(*bytes));
  if (!opened) {
    set_status_translated(
        i18n::substitute(i18n::tr("Couldn't open {name}: {e}"), {{"name", name}, {"e", opened.error().text}}));
    return OpenPathResult::Failed;
  }
  DocumentTab tab;
  tab.id = *opened;
  tabs.push_back(std::move(tab));
  active_tab = tabs.size() - 1;
  if (then_command) run_command_guarded(*then_command);
  return OpenPathResult::Opened;
}

void App::open_initial_files(const std::vector<std::string>&) {
  // The last session is not kept yet; with reopening off there is nothing to do.
}

std::optional<std::string> App::start_create_images(const std::vector<std::string>&) {
  return std::string(i18n::tr("Creating a PDF from images isn't available in this build yet."));
}

// ---- options and commands --------------------------------------------------------

std::optional<std::string> App::apply_option(std::string_view key, std::string_view value) {
  if (std::find(std::begin(kOptionKeys), std::end(kOptionKeys), key) == std::end(kOptionKeys)) {
    return fmt::format("unknown option {}", key);
  }
  if (key == "theme") {
    if (value == "system")
      apply_theme(ThemePreference::System);
    else if (value == "light")
      apply_theme(ThemePreference::Light);
    else if (value == "dark")
      apply_theme(ThemePreference::Dark);
    else
      return std::string("theme must be light, dark, or system");
    return std::nullopt;
  }
  if (key == "language") {
    if (value == "auto") {
      language = "auto";
      return std::nullopt;
    }
    if (auto code = i18n::find_language(value)) {
      language = std::string(*code);
      return std::nullopt;
    }
    return fmt::format("language must be one of {}", i18n::language_list());
  }
  // The text forms the settings share.
  if (key == "ui-scale") {
    auto scale = parse_ui_scale(value);
    if (auto* message = std::get_if<std::string>(&scale)) return *message;
    ui_scale = std::get<InterfaceScale>(scale);
    return std::nullopt;
  }
  if (key == "default-zoom") {
    auto view = parse_zoom(default_view, value);
    if (!view) return std::string("default-zoom must be fit-width, fit-page or a percentage from 8 to 6400");
    default_view.zoom = view->zoom;
    default_view.fit = view->fit;
    return std::nullopt;
  }
  if (key == "default-layout") {
    auto flags = parse_display(value);
    if (!flags) return std::string("default-layout must be single, continuous, two-up or two-page");
    std::tie(default_view.two_page, default_view.continuous) = *flags;
    return std::nullopt;
  }
  return fmt::format("`{}` isn't available in this build yet", key);
}

bool App::command_enabled(const CommandSpec& spec) const {
  switch (spec.requirement) {
    case CommandRequirement::Always:
      return true;
  }
  return false;
}

void App::switch_tab(int step) {
  if (tabs.empty()) return;
  const size_t count = tabs.size();
  if (!active()) {
    active_tab = step > 0 ? 0 : count - 1;
  } else {
    active_tab = (*active_tab + count + static_cast<size_t>(step > 0 ? 1 : count - 1)) % count;
  }
}

void App::run_command_guarded(std::string_view id) {
  try {
    if (id == "view.next_tab")
      switch_tab(1);
    else if (id == "view.previous_tab")
      switch_tab(-1);
    else
      run_preferences_command(*this, id);
  } catch (const std::exception& e) {
    set_status_translated(i18n::substitute(
        i18n::tr("That didn't work: an internal error stopped it ({m}). Your documents are unchanged."),
        {{"m", e.what()}}));
  } catch (...) {
    set_status_translated(i18n::substitute(
        i18n::tr("That didn't work: an internal error stopped it ({m}). Your documents are unchanged."),
        {{"m", "unknown error"}}));
  }
}

bool App::request_close(window::Context& context) {
  const auto open = documents.list();
  if (std::any_of(open.begin(), open.end(), [](const DocumentInfo& d) { return d.modified; })) {
    close_prompt = true;
    context.request_repaint();
    return false;
  }
  exiting = true;
  context.send(window::command::Close{});
  return true;
}

// ---- the frame -------------------------------------------------------------------

void App::raw_input_hook(window::Context& context, window::RawInput& raw) {
  if (control) control->shared->publish_token(control::input_token(*this, context));
  // Normal scroll speed: 100 points per line; Ctrl and the wheel zoom by 40
  // points per line at every speed.
  const float speed = 100;
  if (line_speed_ != speed) {
    context.set_line_scroll_points(speed);
    line_speed_ = speed;
  }
  for (window::Event& event : raw.events) {
    auto* wheel = std::get_if<window::WheelEvent>(&event);
    if (wheel && wheel->unit == window::WheelEvent::Unit::Line && wheel->modifiers.command) {
      wheel->dx *= 40 / speed;
      wheel->dy *= 40 / speed;
    }
  }
}

bool App::prepare_frame(window::Context& context) {
  // The active catalog's characters are baked before its texts first show;
  // reading a catalog's characters is only worth doing when it changes.
  const std::string_view catalog = i18n::current_language().catalog;
  if (catalog.data() != atlas_catalog_) {
    atlas_catalog_ = catalog.data();
    theme::interface_fonts().set_catalog_text(catalog);
  }
  return theme::prepare_fonts(context, language);
}

void App::poll_motion() {
  if (!reduce_motion_probe) return;
  const auto now = clock ? clock() : std::chrono::steady_clock::now();
  if (last_motion_poll_ && now - *last_motion_poll_ < std::chrono::seconds(2)) return;
  last_motion_poll_ = now;
  if (auto answer = reduce_motion_probe()) reduce_motion = *answer;
}

// ---- theme -----------------------------------------------------------------------

void App::apply_theme(ThemePreference preference) {
  theme_preference = preference;
  if (interface_context == nullptr) {
    theme = preference == ThemePreference::Dark ? EffectiveTheme::Dark : EffectiveTheme::Light;
    return;
  }
  if (preference == ThemePreference::System) poll_system_theme(true);
  theme = resolve_theme(preference, system_theme_);
  theme::apply_visuals(*interface_context, theme);
}

void App::poll_system_theme(bool now_anyway) {
  if (!system_theme_probe) return;
  const auto now = clock ? clock() : std::chrono::steady_clock::now();
  if (!now_anyway && last_theme_poll_ && now - *last_theme_poll_ < std::chrono::seconds(1)) return;
  last_theme_poll_ = now;
  system_theme_ = system_theme_probe();
}

void App::logic(window::Context& context) {
  window_minimized_ = context.viewport().minimized.value_or(false);
  if (!fonts_installed) {
    fonts_installed = true;
  } else {
    started = true;
  }
  if (take_pending) {
    const std::vector<std::string> paths = take_pending(context);
    if (!paths.empty()) {
      for (const std::string& path : paths) open_path(path);
      context.send(window::command::Minimized{false});
      context.send(window::command::Focus{});
    }
  }
  if (control) {
    std::unique_ptr<control::ControlUi> ui = std::move(control);
    control::process_frame(*ui, context, *this);
    control = std::move(ui);
  }
  if (context.viewport().close_requested && !exiting) {
    if (!request_close(context)) context.send(window::command::CancelClose{});
  }
  handle_frame_keys(context);
  update_theme(context);
  collect_pictures(context);
}

void App::update_theme(window::Context& context) {
  if (interface_context != &context) {
    // The first frame installs the look of the stored theme.
    interface_context = &context;
    if (theme_preference == ThemePreference::System) poll_system_theme(true);
    theme = resolve_theme(theme_preference, system_theme_);
    theme::apply_visuals(context, theme);
    return;
  }
  // While the preference is System the theme follows the system from the next frame.
  if (theme_preference == ThemePreference::System) {
    poll_system_theme(false);
    if (system_theme_probe) context.request_repaint_after(std::chrono::seconds(2));
  }
  if (const EffectiveTheme decided = resolve_theme(theme_preference, system_theme_); decided != theme) {
    theme = decided;
    theme::apply_visuals(context, theme);
  }
}

void App::collect_pictures(window::Context& context) {
  for (DocumentTab& tab : tabs) {
    for (PagePicture& picture : documents.take_pictures(tab.id)) {
      if (tab.pending_render && tab.pending_render->first == picture.page) tab.pending_render.reset();
      if (picture.error) {
        tab.page_errors[picture.page] = *picture.error;
        continue;
      }
      tab.page_errors.erase(picture.page);
      auto& entry = tab.page_textures[picture.page];
      if (entry.texture != 0 && context.textures().size(entry.texture)) {
        context.textures().update(entry.texture, picture.width, picture.height, picture.rgba);
      } else if (auto texture = context.textures().create(picture.width, picture.height, picture.rgba)) {
        entry.texture = *texture;
      }
      entry.scale = picture.scale;
      context.request_repaint();
    }
  }
}

void App::draw_page(window::Context& context, DocumentTab& tab, float left, float top, float right, float bottom) {
  tab.viewport = window::Rect{left, top, right, bottom};
  tab.pages_on_screen.clear();
  const float scale = context.pixels_per_point();
  const auto found = tab.page_textures.find(tab.current_page);
  const bool fresh = found != tab.page_textures.end() && found->second.texture != 0 && found->second.scale == scale;
  if (!fresh && !tab.page_errors.contains(tab.current_page) &&
      (!tab.pending_render || *tab.pending_render != std::pair{tab.current_page, scale})) {
    documents.want_page(tab.id, tab.current_page, scale);
    tab.pending_render = std::pair{tab.current_page, scale};
  }
  if (auto error = tab.page_errors.find(tab.current_page); error != tab.page_errors.end()) {
    ImGui::SetCursorScreenPos(ImVec2(left + 16, top + 16));
    window::ui::text(context, error->second, "page-error", window::Role::Alert);
    return;
  }
  if (found == tab.page_textures.end() || found->second.texture == 0) {
    // Still rendering: keep frames coming until the picture arrives.
    context.request_repaint_after(std::chrono::milliseconds(30));
    return;
  }
  const auto size = context.textures().size(found->second.texture);
  if (!size) return;
  const float width = static_cast<float>(size->first) / scale, height = static_cast<float>(size->second) / scale;
  // Whole points keep the picture on whole pixels: drawn 1:1.
  const float x = std::round(left + std::max(0.0f, (right - left - width) / 2));
  const float y = std::round(top + 8);
  ImGui::SetCursorScreenPos(ImVec2(x, y));
  const auto info = documents.info(tab.id);
  window::ui::image(context, found->second.texture, width, height, fmt::format("Page {}", tab.current_page + 1),
                    fmt::format("page:{}:{}", tab.id, tab.current_page));
  tab.pages_on_screen.push_back(VisiblePage{tab.current_page, window::Rect{x, y, x + width, y + height}});
  (void)info;
}

void App::update(window::Context& context) {
  // This frame speaks the language setting; "auto" or an unknown code, the system's.
  const i18n::Language* speaking = i18n::language_by_code(language);
  i18n::set_current_language(speaking != nullptr ? *speaking : i18n::detect_language());
  const DocumentTab* current = active();
  std::string title(kEdition);
  if (current) {
    if (auto info = documents.info(current->id); info && !info->name.empty()) title = info->name + " \u2014 " + title;
  }
  if (title != last_title_) {
    context.send(window::command::Title{title});
    last_title_ = title;
  }
  context.widgets().set_root_label(title);
  poll_motion();
  if (reduce_motion_probe) context.request_repaint_after(std::chrono::seconds(2));
  if (!started) {
    context.request_repaint();
    return;
  }

  const auto [screen_w, screen_h] = context.screen_size();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(screen_w, screen_h));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin("##orvane", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar(2);

  // The tab strip: Home, then one tab per document.
  ImGui::SetCursorScreenPos(ImVec2(8, 6));
  window::AccessNode strip;
  strip.role = window::Role::TabList;
  strip.label = "Tabs";
  context.widgets().begin_container(window::ui::widget_id("tabs"), strip);
  window::ui::ButtonOptions home_options{window::Role::Tab, true, !active(), std::nullopt};
  if (window::ui::button(context, i18n::tr("Home"), "tab:home", home_options)) active_tab.reset();
  for (size_t i = 0; i < tabs.size(); ++i) {
    const auto info = documents.info(tabs[i].id);
    if (!info) continue;
    ImGui::SameLine();
    window::ui::ButtonOptions options{window::Role::Tab, true, active_tab && *active_tab == i, info->path};
    if (window::ui::button(context, info->name, fmt::format("tab:{}", tabs[i].id), options)) active_tab = i;
  }
  context.widgets().end_container();
  const float strip_bottom = std::round(ImGui::GetItemRectMax().y + 6);

  const float area_top = strip_bottom, area_bottom = std::max(area_top, screen_h - kStatusHeight);
  if (DocumentTab* tab = active()) {
    draw_page(context, *tab, 0, area_top, screen_w, area_bottom);
  } else {
    ImGui::SetCursorScreenPos(ImVec2(24, area_top + 24));
    window::ui::text(context, std::string(kEdition), "home:title", window::Role::Heading);
    ImGui::SetCursorScreenPos(ImVec2(24, area_top + 48));
    window::ui::text(context, i18n::tr("Reading, organizing and protecting PDFs"), "home:tagline", window::Role::Label);
  }

  ImGui::SetCursorScreenPos(ImVec2(8, area_bottom + 4));
  window::ui::text(context, status.value_or(std::string()), "status", window::Role::Status);
  ImGui::End();

  show_dialogs(*this, context);

  if (control) {
    std::unique_ptr<control::ControlUi> ui = std::move(control);
    control::issue_screenshots(*ui, context, *this);
    control = std::move(ui);
  }
  theme::finish_frame();
}

}  // namespace quillet::ui
