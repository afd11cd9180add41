// The state snapshot, the command list and running a command by id.

#include <cmath>
#include <limits>

#include <fmt/core.h>

#include "app-ui/app.hpp"
#include "app-ui/workspace.hpp"
#include "app-ui/control/control.hpp"
#include "app-ui/side_panels.hpp"

namespace quillet::ui::control {
namespace {

Json number(float v) { return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(nullptr); }

Json rect_json(const window::Rect& r) { return Json::array({number(r.x0), number(r.y0), number(r.x1), number(r.y1)}); }

uint64_t saturating_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

Json raster_memory(const DocumentTab& tab, const window::Context& context) {
  uint64_t page_bytes = 0;
  for (const auto& [page, entry] : tab.page_textures) {
    if (auto size = context.textures().size(entry.texture)) {
      const uint64_t pixels = uint64_t{size->first} * size->second;
      page_bytes = saturating_add(page_bytes, pixels > UINT64_MAX / 4 ? UINT64_MAX : pixels * 4);
    }
  }
  Json out = Json::object();
  out["thumbnail_count"] = 0;
  out["thumbnail_bytes"] = 0;
  out["page_count"] = tab.page_textures.size();
  out["page_bytes"] = page_bytes;
  out["tile_count"] = 0;
  out["tile_bytes"] = 0;
  out["thumbnail_demand"] = tab.thumbnail_demand.size();
  out["pending_requests"] = tab.pending_render ? 1 : 0;
  return out;
}

Json active_json(const DocumentTab& tab, const window::Context& context) {
  Json out = Json::object();
  out["doc"] = tab.id;
  out["page"] = tab.current_page + 1;
  out["zoom_percent"] = static_cast<double>(std::round(tab.zoom * 100.0f));
  out["fit"] = zoom_kind_name(tab.fit);
  out["layout"] = tab.layout == ViewLayout::Single ? "Single" : "TwoUp";
  out["continuous"] = tab.continuous;
  out["page_gaps"] = tab.page_gaps;
  out["organize"] = tab.organize;
  out["grid_zoom"] = number(tab.grid_zoom);
  out["thumbnail_zoom"] = number(tab.thumbnail_zoom);
  Json selected = Json::array();
  for (uint64_t page : tab.selected_pages) selected.push_back(page + 1);
  out["selected_pages"] = std::move(selected);
  out["auto_scrolling"] = tab.auto_scrolling;
  out["raster_memory"] = raster_memory(tab, context);
  out["viewport"] = rect_json(tab.viewport);
  out["find_open"] = tab.find_open;
  Json errors = Json::array();
  for (const auto& [page, message] : tab.page_errors) errors.push_back(Json{{"page", page + 1}, {"error", message}});
  out["page_errors"] = std::move(errors);
  Json visible = Json::array();
  for (const VisiblePage& page : tab.pages_on_screen) {
    visible.push_back(Json{{"page", page.page + 1}, {"rect", rect_json(page.rect)}});
  }
  out["pages_on_screen"] = std::move(visible);
  if (tab.selected_comment) {
    out["selected_comment"] = Json{{"page", tab.selected_comment->first + 1},
                                   {"index", tab.selected_comment->second + 1}};
  } else {
    out["selected_comment"] = nullptr;
  }
  out["comment_composer_open"] = tab.comment_composer_open;
  return out;
}

}  // namespace

Json query(const App& app, const window::Context& context) {
  Json out = Json::object();
  out["side_panels"] = panel_state_json(app);
  const DocumentTab* active = app.active();
  Json documents = Json::array();
  for (size_t i = 0; i < app.tabs.size(); ++i) {
    const auto info = app.documents.info(app.tabs[i].id);
    if (!info) continue;
    Json entry = Json::object();
    entry["tab"] = i;
    entry["doc"] = info->id;
    entry["name"] = info->name;
    entry["path"] = info->path ? Json(*info->path) : Json(nullptr);
    entry["pages"] = info->pages;
    entry["dirty"] = info->modified;
    entry["active"] = active != nullptr && *app.active_tab == i;
    documents.push_back(std::move(entry));
  }
  out["documents"] = std::move(documents);
  Json pending = Json::array();
  for (const PendingOpen& open : app.pending_opens) {
    pending.push_back(Json{{"token", open.id}, {"name", open.name}, {"path", open.path ? Json(*open.path) : Json(nullptr)}});
  }
  out["pending_opens"] = std::move(pending);
  out["active"] = active ? active_json(*active, context) : Json(nullptr);
  out["combine"] = Json{{"showing", false},
                        {"view", "grid"},
                        {"zoom", 1.0},
                        {"files", Json::array()},
                        {"selected", Json::array()},
                        {"thumbnails", Json::array()},
                        {"expanded", Json::array()},
                        {"preview", nullptr}};
  out["quick_tool"] = app.quick_tool;
  out["home"] = active == nullptr;
  out["mode"] = std::string(mode_name(app.mode));
  out["default_mode"] = std::string(mode_setting(app.default_mode));
  out["comment_tool_pinned"] = app.comment_tool_pinned;
  out["left_panel"] = app.side_panels.tools_open ? Json("AllTools") : Json(nullptr);
  out["tools_side"] = app.side_panels.tools_side == ToolsSide::Left ? "left" : "right";
  out["right_panel"] = app.side_panels.side_panel ? Json(*app.side_panels.side_panel) : Json(nullptr);
  out["dialog"] = app.dialog ? Json(*app.dialog) : Json(nullptr);
  out["palette_open"] = app.palette_open;
  out["theme"] = app.theme == Theme::Dark ? "Dark" : "Light";
  out["theme_preference"] = app.theme_preference == ThemePreference::System  ? "System"
                            : app.theme_preference == ThemePreference::Light ? "Light"
                                                                             : "Dark";
  out["language"] = app.language;
  out["notice"] = app.status ? Json(*app.status) : Json(nullptr);
  if (app.progress) {
    out["progress"] = Json{{"label", app.progress->first}, {"fraction", static_cast<double>(app.progress->second)}};
  } else {
    out["progress"] = nullptr;
  }
  out["password_prompt"] = app.password_prompt.has_value();
  out["close_prompt"] = app.close_prompt;
  return out;
}

Json list_commands(const App& app) {
  Json commands = Json::array();
  for (const CommandSpec& spec : command_table()) {
    Json entry = Json::object();
    entry["id"] = std::string(spec.id);
    entry["label"] = std::string(spec.label);
    entry["menu"] = spec.menu ? Json(std::string(*spec.menu)) : Json(nullptr);
    entry["enabled"] = app.command_enabled(spec);
    entry["shortcut"] = spec.shortcut ? Json(shortcut_text(*spec.shortcut)) : Json(nullptr);
    commands.push_back(std::move(entry));
  }
  commands.push_back(
      Json{{"id", "ui.panel"},
           {"label", "Side panel"},
           {"enabled", true},
           {"params", "panel: tools or side; open: boolean; width: number (clamped to the panel's limits)"}});
  return Json{{"commands", std::move(commands)}};
}

std::variant<Json, std::string> run_command(App& app, std::string_view id) {
  const CommandSpec* spec = find_command(id);
  if (spec == nullptr) return fmt::format("unknown command {} (see ui.commands)", quote_text(id));
  if (!app.command_enabled(*spec)) return fmt::format("{} is disabled right now", id);
  app.run_command_guarded(id);
  return Json{{"ran", std::string(id)}};
}

}  // namespace quillet::ui::control
