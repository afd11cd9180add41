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
#include "app-ui/workspace.hpp"
#include "log/log.hpp"
#include "window/ui.hpp"

namespace quillet::ui {
namespace {

constexpr std::string_view kTarget = "quillet_app_ui";
constexpr std::string_view kEdition = "Orvane";
// The frame's fixed bands, in points.
constexpr float kTitleBarHeight = 38;
constexpr float kModeBarHeight = 36;
constexpr float kViewBarHeight = 40;
constexpr ImU32 kModeBarFill = IM_COL32(20, 28, 49, 255);
constexpr size_t kLastBackstageSection = 14;
// How long a status message stays after its first paint, in seconds.
constexpr double kStatusLife = 3.5;
constexpr float kStatusBottomGap = 56;

ImU32 opaque_colour(const Rgba& colour) { return IM_COL32(colour.r, colour.g, colour.b, 255); }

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

void App::set_status_translated(std::string text) {
  status = std::move(text);
  // A new or repeated message starts its display time again.
  status_shown_at = 0;
}

void App::set_status_args(std::string_view english,
                          std::initializer_list<std::pair<std::string_view, std::string_view>> args) {
  set_status_translated(i18n::substitute(i18n::tr(english), std::span(args.begin(), args.size())));
}

void App::copy_text(std::string text) {
  if (interface_context == nullptr) return;
  ImGui::SetClipboardText(text.c_str());
}

bool App::ensure_copy_allowed(uint64_t tab_id) {
  if (documents.copy_allowed(tab_id)) return true;
  set_status("The document's security settings don't allow copying text and images");
  return false;
}

// ---- window title ----------------------------------------------------------------

std::string App::window_title() const {
  const std::string suffix = fmt::format(" \u2014 {}", kEdition);
  if (active() != nullptr) {
    const std::optional<std::string> title = tab_title(*active_tab);
    if (title && !title->empty()) return *title + suffix;
    return std::string(kEdition);
  }
  if (combine_open) return std::string(i18n::tr("Combine files")) + suffix;
  return std::string(kEdition);
}

// ---- documents -------------------------------------------------------------------

std::optional<std::string> App::start_create_images(const std::vector<std::string>&) {
  return std::string(i18n::tr("Creating a PDF from images is not available yet"));
}

// ---- options and commands --------------------------------------------------------

bool App::command_enabled(const CommandSpec& spec) const {
  switch (spec.requirement) {
    case CommandRequirement::Always:
      return true;
    case CommandRequirement::ActiveDocument:
      return active() != nullptr && documents.info(active()->id).has_value();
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
    else if (!run_file_command(id))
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

void App::invoke_command(std::string_view id) {
  if (find_command(id) != nullptr) {
    run_command_guarded(id);
    return;
  }
  const std::string when(i18n::tr("is not available yet"));
  set_status_translated(i18n::substitute(i18n::tr("`{command}` {when}"), {{"command", id}, {"when", when}}));
}

// ---- the frame -------------------------------------------------------------------

void App::raw_input_hook(window::Context& context, window::RawInput& raw) {
  if (control) control->shared->publish_token(control::input_token(*this, context));
  // 50, 100 or 200 points per line; Ctrl and the wheel zoom by 40 points per
  // line at every speed.
  const float speed = scroll_speed == ScrollSpeed::Slow ? 50.0f : scroll_speed == ScrollSpeed::Fast ? 200.0f : 100.0f;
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
  check_window_size(context);
  // A dialog opened, closed or changed: later results check the generation.
  if (dialog != last_seen_dialog) {
    last_seen_dialog = dialog;
    ++dialog_generation;
  }
  apply_zoom_factor(context);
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
  poll_open_outcomes();
  quit_shortcut(context);
  window_close_request(context);
  close_prompt_keys(context);
  handle_frame_keys(context);
  update_theme(context);
  set_tab_activity(context);
  run_deferred_commands();
  collect_pictures(context);
  deliver_file_dialog_results(context);
  open_next_file_dialog();
  close_prompt_attention(context);
}

void App::apply_zoom_factor(window::Context& context) {
  float factor = 1.0f;
  if (pixels_per_point_override) {
    const float native = context.viewport().native_pixels_per_point.value_or(1.0f);
    factor = *pixels_per_point_override / (std::isnormal(native) && native > 0 ? native : 1.0f);
  } else if (ui_scale.fixed && *ui_scale.fixed >= kMinInterfaceScale && *ui_scale.fixed <= kMaxInterfaceScale) {
    factor = *ui_scale.fixed;
  }
  if (zoom_applied != factor && context.zoom_factor() != factor) {
    context.set_zoom_factor(factor);
    context.request_repaint();
  }
  zoom_applied = factor;
}

void App::run_deferred_commands() {
  // Commands held back while a tab had an inline edit: each runs only where
  // it was asked for, and none while the unsaved-changes question shows.
  std::vector<DeferredCommand> commands = std::exchange(deferred_commands, {});
  if (close_prompt) return;
  for (const DeferredCommand& command : commands) {
    const DocumentTab* tab = active();
    const bool same_place = command.had_active_tab ? tab != nullptr && tab->id == command.tab_id : tab == nullptr;
    if (same_place) run_command_guarded(command.id);
  }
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
    // Only a tab waiting for a picture asks its renderer: asking wakes the
    // renderer's workers, and idle tabs have nothing coming.
    if (!tab.pending_render) continue;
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
  // What shows of the page: the view's area clips it.
  tab.pages_on_screen.push_back(VisiblePage{
      tab.current_page, window::Rect{x, y, std::min(x + width, right), std::min(y + height, std::max(y, bottom))}});
  (void)info;
}

void App::update(window::Context& context) {
  // This frame speaks the language setting; "auto" or an unknown code, the system's.
  const i18n::Language* speaking = i18n::language_by_code(language);
  i18n::set_current_language(speaking != nullptr ? *speaking : i18n::detect_language());
  const std::string title = window_title();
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
  // The decorations follow "Use system title bar"; the first frame with the
  // program's own title bar sends nothing.
  if (custom_title_bar) {
    const DecorationsApplied wanted = system_title_bar ? DecorationsApplied::System : DecorationsApplied::Own;
    if (decorations_applied != wanted) {
      if (decorations_applied != DecorationsApplied::NotYet || system_title_bar) {
        context.send(window::command::Decorations{system_title_bar});
      }
      decorations_applied = wanted;
    }
  }

  const auto [screen_w, screen_h] = context.screen_size();
  const Palette& colours = theme::palette(context);
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(screen_w, screen_h));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin("##orvane", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar(2);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  DocumentTab* tab = active();

  if (full_screen && tab != nullptr) {
    // Full-screen reading: the document alone on black.
    draw->AddRectFilled(ImVec2(0, 0), ImVec2(screen_w, screen_h), IM_COL32(0, 0, 0, 255));
    draw_page(context, *tab, 0, 0, screen_w, screen_h);
  } else if (backstage_open) {
    // The file backstage covers the window; Escape closes it (this frame still draws it).
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) backstage_open = false;
    backstage_section = std::min<size_t>(backstage_section, kLastBackstageSection);
    draw->AddRectFilled(ImVec2(0, 0), ImVec2(screen_w, screen_h), IM_COL32(246, 248, 252, 255));
    draw->AddRectFilled(ImVec2(0, 0), ImVec2(backstage_sidebar_width(screen_w), screen_h), IM_COL32(24, 31, 56, 255));
  } else {
    // The title band: the tab strip (Home, then one tab per document).
    draw->AddRectFilled(ImVec2(0, 0), ImVec2(screen_w, kTitleBarHeight), opaque_colour(colours[0]));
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
    tab = active();

    // The mode bar under it; its tabs are drawn by the mode bar itself.
    const float mode_top = kTitleBarHeight, mode_bottom = mode_top + kModeBarHeight;
    draw->AddRectFilled(ImVec2(0, mode_top), ImVec2(screen_w, mode_bottom), kModeBarFill);

    // With a document, the view bar along the bottom (the window's own panel fill).
    const float area_top = mode_bottom;
    const float area_bottom = std::max(area_top, tab != nullptr ? screen_h - kViewBarHeight : screen_h);
    draw->AddRectFilled(ImVec2(0, area_top), ImVec2(screen_w, area_bottom), opaque_colour(colours[3]));
    if (tab != nullptr) {
      draw->PushClipRect(ImVec2(0, area_top), ImVec2(screen_w, area_bottom), true);
      draw_page(context, *tab, 0, area_top, screen_w, area_bottom);
      draw->PopClipRect();
    } else {
      ImGui::SetCursorScreenPos(ImVec2(24, area_top + 24));
      window::ui::text(context, std::string(kEdition), "home:title", window::Role::Heading);
      ImGui::SetCursorScreenPos(ImVec2(24, area_top + 48));
      window::ui::text(context, i18n::tr("Reading, organizing and protecting PDFs"), "home:tagline",
                       window::Role::Label);
    }
  }
  show_status(context, screen_w, screen_h);
  ImGui::End();

  show_dialogs(*this, context);

  if (control) {
    std::unique_ptr<control::ControlUi> ui = std::move(control);
    control::issue_screenshots(*ui, context, *this);
    control = std::move(ui);
  }
  theme::finish_frame();
}

void App::show_status(window::Context& context, float screen_w, float screen_h) {
  if (!status) return;
  const double now = ImGui::GetTime();
  if (status_shown_at == 0) status_shown_at = now;
  if (now - status_shown_at > kStatusLife) {
    status.reset();
    status_shown_at = 0;
    return;
  }
  // A small note centred near the bottom of the window.
  const ImVec2 size = ImGui::CalcTextSize(status->c_str());
  const float x = std::round(std::max(8.0f, (screen_w - size.x) / 2));
  const float y = std::round(std::max(0.0f, screen_h - kStatusBottomGap - size.y));
  const bool dark = theme == Theme::Dark;
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(x - 10, y - 5), ImVec2(x + size.x + 10, y + size.y + 5),
                                            dark ? IM_COL32(46, 46, 51, 235) : IM_COL32(255, 255, 255, 235), 6);
  ImGui::SetCursorScreenPos(ImVec2(x, y));
  window::ui::colored_text(context, *status, "status", dark ? 0xECECEFFFu : 0x222226FFu, window::Role::Status);
  context.request_repaint_after(std::chrono::milliseconds(100));
}

}  // namespace quillet::ui
