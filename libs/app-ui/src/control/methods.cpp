// The executor of the automation channel: dispatch, parameter rules, the
// window and application methods and the widget actions.

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/core.h>

#include "app-ui/app.hpp"
#include "app-ui/control/input.hpp"
#include "app-ui/side_panels.hpp"
#include "control/params.hpp"

namespace quillet::ui::control {
namespace {

constexpr std::array<std::string_view, 17> kMethods = {
    "ui.state", "ui.inspect", "ui.click", "ui.focus",      "ui.resize",    "ui.quit",
    "ui.move",  "ui.drag",    "ui.type",  "ui.key",        "ui.command",   "ui.commands",
    "ui.set",   "ui.open",    "ui.panel", "ui.dock.reset", "ui.screenshot"};

outcome::Reply error(std::string text) { return outcome::Reply{ControlAnswer{std::move(text)}}; }
outcome::Reply result(Json value) { return outcome::Reply{ControlAnswer{std::move(value)}}; }

const Json& null_json() {
  static const Json value = nullptr;
  return value;
}

Json number_or_null(float v) { return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(nullptr); }

Json widget_record(uint64_t id, const window::AccessNode& node, size_t depth, bool focused) {
  Json out = Json::object();
  out["id"] = std::to_string(id);
  out["role"] = std::string(window::role_name(node.role));
  out["depth"] = depth;
  out["enabled"] = !node.disabled;
  out["clickable"] = node.clickable;
  out["focusable"] = node.focusable;
  if (node.label) out["label"] = *node.label;
  if (node.value) out["value"] = *node.value;
  if (node.description) out["description"] = *node.description;
  if (node.bounds) {
    out["rect"] = Json::array({number_or_null(node.bounds->x0), number_or_null(node.bounds->y0),
                               number_or_null(node.bounds->x1), number_or_null(node.bounds->y1)});
  }
  if (node.toggled) {
    out["toggled"] = *node.toggled == window::Toggled::True    ? "true"
                     : *node.toggled == window::Toggled::False ? "false"
                                                               : "mixed";
  }
  if (node.selected) out["selected"] = *node.selected;
  if (focused) out["focused"] = true;
  return out;
}

ControlOutcome inspect(ControlShared& shared, const Json& params) {
  std::optional<std::string> query, role;
  std::optional<bool> focused;
  uint64_t limit = 500;
  if (params.is_object()) {
    if (const Json& q = member(params, "query"); q.is_string()) query = lowercase(q.get<std::string>());
    if (const Json& r = member(params, "role"); r.is_string()) role = lowercase(r.get<std::string>());
    if (const Json& f = member(params, "focused"); f.is_boolean()) focused = f.get<bool>();
    if (const Json& l = member(params, "limit"); l.is_number_unsigned())
      limit = l.get<uint64_t>();
    else if (l.is_number_integer() && l.get<int64_t>() >= 0)
      limit = static_cast<uint64_t>(l.get<int64_t>());
  }
  Json widgets = Json::array();
  uint64_t count = 0;
  const bool usable = shared.with_state([&](ControlState& s) {
    if (!s.tree_root) return;
    std::vector<std::pair<uint64_t, size_t>> stack{{*s.tree_root, 0}};
    while (!stack.empty()) {
      const auto [id, depth] = stack.back();
      stack.pop_back();
      auto it = s.nodes.find(id);
      if (it == s.nodes.end()) continue;
      const window::AccessNode& node = it->second;
      for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
        stack.emplace_back(*child, depth + 1);
      if (id == *s.tree_root) continue;
      const bool is_focused = s.focus && *s.focus == id;
      if (role && lowercase(window::role_name(node.role)) != *role) continue;
      if (query) {
        const std::string text = lowercase(node.label.value_or("") + " " + node.value.value_or("") + " " +
                                           node.description.value_or(""));
        if (text.find(*query) == std::string::npos) continue;
      }
      if (focused && *focused != is_focused) continue;
      ++count;
      if (widgets.size() < limit) widgets.push_back(widget_record(id, node, depth, is_focused));
    }
  });
  if (!usable) return result(Json{{"widgets", Json::array()}});
  const bool truncated = widgets.size() < count;
  return result(Json{{"widgets", std::move(widgets)}, {"count", count}, {"truncated", truncated}});
}

ControlOutcome click_widget(ControlShared& shared, const Json& params, Instant submitted_at) {
  std::optional<std::string> failure;
  std::optional<uint64_t> target;
  std::optional<std::string> label;
  const bool usable = shared.with_state([&](ControlState& s) {
    const Json& id_value = member(params, "id");
    std::optional<uint64_t> id;
    if (!id_value.is_null() || (params.is_object() && params.contains("id"))) {
      id = widget_id_param(id_value);
      if (!id) {
        failure = "ui.click: id must be a widget id from ui.inspect";
        return;
      }
    } else if (const Json& wanted = member(params, "label"); wanted.is_string()) {
      const std::string requested = wanted.get<std::string>();
      const std::string lowered = lowercase(requested);
      std::vector<uint64_t> matches;
      for (const auto& [node_id, node] : s.nodes) {
        if (node.clickable && !node.disabled && node.label && lowercase(*node.label) == lowered)
          matches.push_back(node_id);
      }
      if (matches.empty()) {
        failure = fmt::format("ui.click: no enabled clickable widget labelled {} (try ui.inspect with query)",
                              quote_text(requested));
        return;
      }
      if (matches.size() > 1) {
        failure = fmt::format("ui.click: {} widgets are labelled {}; click one by id", matches.size(),
                              quote_text(requested));
        return;
      }
      id = matches.front();
    } else {
      failure = "ui.click: pass id, label, or x and y";
      return;
    }
    auto it = s.nodes.find(*id);
    if (it == s.nodes.end()) {
      failure = fmt::format("ui.click: no widget with id {} on screen (run ui.inspect again)", *id);
      return;
    }
    if (it->second.disabled) {
      failure = fmt::format("ui.click: widget {} ({}) is disabled", *id, it->second.label.value_or("unlabelled"));
      return;
    }
    target = *id;
    label = it->second.label;
  });
  if (!usable) return error("control state poisoned");
  if (failure) return error(std::move(*failure));
  InputBatch batch{window::AccessActionEvent{window::AccessActionEvent::Action::Click, *target}};
  Json reply = Json::object();
  reply["clicked"] = std::to_string(*target);
  reply["label"] = label ? Json(*label) : Json(nullptr);
  return queue_input(shared, {std::move(batch)}, std::move(reply), submitted_at);
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ascii_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

ControlOutcome focus_widget(ControlShared& shared, const Json& params, Instant submitted_at) {
  if (auto bad = check_params(params, "ui.focus", {"id", "label"})) return error(std::move(*bad));
  std::optional<std::string> failure;
  std::optional<uint64_t> target;
  const bool usable = shared.with_state([&](ControlState& s) {
    const bool has_id = params.is_object() && params.contains("id");
    const Json& label = member(params, "label");
    const bool has_label = params.is_object() && params.contains("label");
    if ((has_id && has_label) || (!has_id && !label.is_string())) {
      failure = "ui.focus: pass exactly one widget id or label";
      return;
    }
    std::optional<uint64_t> id;
    if (!has_id) {
      const std::string requested = label.get<std::string>();
      std::vector<uint64_t> matches;
      for (const auto& [node_id, node] : s.nodes) {
        if (node.focusable && !node.disabled && node.label && equal_ascii_nocase(*node.label, requested)) {
          matches.push_back(node_id);
        }
      }
      if (matches.empty()) {
        failure = fmt::format("ui.focus: no enabled focusable widget labelled {}", quote_text(requested));
        return;
      }
      if (matches.size() > 1) {
        failure = fmt::format("ui.focus: {} widgets are labelled {}; use a widget id", matches.size(),
                              quote_text(requested));
        return;
      }
      id = matches.front();
    } else {
      id = widget_id_param(member(params, "id"));
      if (!id) {
        failure = "ui.focus: id must be a widget id from ui.inspect";
        return;
      }
    }
    auto it = s.nodes.find(*id);
    if (it == s.nodes.end()) {
      failure = fmt::format("ui.focus: no widget with id {} on screen (run ui.inspect again)", *id);
      return;
    }
    if (it->second.disabled || !it->second.focusable) {
      failure = fmt::format("ui.focus: widget {} is disabled or not focusable", *id);
      return;
    }
    target = *id;
  });
  if (!usable) return error("control state poisoned");
  if (failure) return error(std::move(*failure));
  InputBatch batch{window::AccessActionEvent{window::AccessActionEvent::Action::Focus, *target}};
  return queue_input(shared, {std::move(batch)}, Json{{"focus_requested", std::to_string(*target)}}, submitted_at);
}

ControlOutcome resize(window::Context& context, const Json& params) {
  if (auto bad = check_params(params, "ui.resize", {"width", "height"})) return error(std::move(*bad));
  float size[2];
  const char* names[2] = {"width", "height"};
  for (int i = 0; i < 2; ++i) {
    const Json& v = member(params, names[i]);
    const double d = v.is_number() ? v.get<double>() : NAN;
    if (!std::isfinite(d) || d < 320 || d > 8192) {
      return error(fmt::format("ui.resize: {} must be between 320 and 8192 logical points", names[i]));
    }
    size[i] = static_cast<float>(d);
  }
  context.send(window::command::InnerSize{size[0], size[1]});
  context.request_repaint();
  return outcome::ReplyAfterFrames{
      Json{{"requested", Json::array({static_cast<double>(size[0]), static_cast<double>(size[1])})}}, 2};
}

ControlOutcome open(App& app, const Json& params) {
  auto path = str_param(params, "ui.open", "path");
  if (!path) return error(path.error());
  switch (app.open_path(*path)) {
    case OpenPathResult::Opened:
      return result(Json{{"opened", *path}, {"password_prompt", app.password_prompt.has_value()}});
    case OpenPathResult::AlreadyOpen:
      return result(Json{{"opened", *path}, {"focused", true}});
    case OpenPathResult::Queued:
      return result(Json{{"accepted", *path}, {"pending", true}});
    case OpenPathResult::Failed:
      break;
  }
  if (app.status) return error(*app.status);
  return error(fmt::format("couldn't open {}", *path));
}

ControlOutcome set(App& app, const Json& params) {
  if (!params.is_object() || !params.contains("value")) return error("ui.set: missing parameter value");
  const Json& value = params.at("value");
  const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
  auto key = str_param(params, "ui.set", "key");
  if (!key) return error(key.error());
  if (auto refused = app.apply_option(*key, text)) return error(std::move(*refused));
  return result(Json{{"set", *key}, {"value", text}});
}

ControlOutcome panel(App& app, bool reset, const Json& params) {
  auto state = apply_panel_params(app, reset, params);
  if (auto* text = std::get_if<std::string>(&state)) return error(std::move(*text));
  return result(std::move(std::get<Json>(state)));
}

}  // namespace

const Json& member(const Json& params, std::string_view name) {
  if (!params.is_object()) return null_json();
  auto it = params.find(name);
  return it == params.end() ? null_json() : *it;
}

std::string lowercase(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

std::string quote_text(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7F)
          out += fmt::format("\\u{{{:x}}}", c);
        else
          out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

std::expected<std::string, std::string> str_param(const Json& params, std::string_view method, std::string_view name) {
  const Json& value = member(params, name);
  if (!value.is_string()) return std::unexpected(fmt::format("{}: missing string parameter {}", method, name));
  return value.get<std::string>();
}

std::optional<std::string> check_params(const Json& params, std::string_view method,
                                        std::initializer_list<std::string_view> allowed) {
  if (params.is_null()) return std::nullopt;
  if (!params.is_object()) return fmt::format("{}: params must be an object", method);
  // The JSON object keeps its members in byte order of their names.
  for (const auto& [name, value] : params.items()) {
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
      return fmt::format("{}: unknown parameter {}", method, quote_text(name));
    }
  }
  return std::nullopt;
}

std::expected<Region, std::string> parse_region(const Json& value) {
  const std::string message = "region must be [x0, y0, x1, y1] in points";
  if (!value.is_array()) return std::unexpected(message);
  std::vector<float> numbers;
  for (const Json& element : value) {
    if (element.is_number()) numbers.push_back(static_cast<float>(element.get<double>()));
  }
  if (numbers.size() != 4 || !(numbers[0] < numbers[2]) || !(numbers[1] < numbers[3])) return std::unexpected(message);
  return Region{numbers[0], numbers[1], numbers[2], numbers[3]};
}

std::optional<uint64_t> widget_id_param(const Json& value) {
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer()) {
    const int64_t v = value.get<int64_t>();
    if (v >= 0) return static_cast<uint64_t>(v);
    return std::nullopt;
  }
  if (!value.is_string()) return std::nullopt;
  std::string_view text = value.get_ref<const std::string&>();
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t id = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (id > (UINT64_MAX - digit) / 10) return std::nullopt;
    id = id * 10 + digit;
  }
  return id;
}

ControlOutcome queue_input(ControlShared& shared, std::vector<InputBatch> batches, Json result_value,
                           Instant submitted_at) {
  std::optional<std::string> failure;
  uint64_t id = 0;
  const uint64_t count = batches.size();
  const bool usable = shared.with_state([&](ControlState& s) {
    uint64_t waiting = count;
    for (const InputQueueEntry& entry : s.input_queue) {
      waiting = waiting > UINT64_MAX - entry.batches.size() ? UINT64_MAX : waiting + entry.batches.size();
    }
    if (waiting > kMaxQueuedBatches) {
      failure = fmt::format("too many synthetic input batches are already queued (limit {})", kMaxQueuedBatches);
      return;
    }
    id = ++s.next_input_id;
    InputQueueEntry entry;
    entry.batches.assign(std::make_move_iterator(batches.begin()), std::make_move_iterator(batches.end()));
    entry.submitted_at = submitted_at;
    entry.id = id;
    entry.token = s.input_token;
    s.input_queue.push_back(std::move(entry));
  });
  if (!usable) return error("control state poisoned");
  if (failure) return error(std::move(*failure));
  return outcome::QueuedInput{{id}, std::move(result_value), count};
}

ControlOutcome execute(std::string_view method, App& app, window::Context& context, const Json& params, ControlUi& ui,
                       Instant submitted_at) {
  if (std::find(kMethods.begin(), kMethods.end(), method) == kMethods.end()) {
    return error(fmt::format(
        "unknown method {} (ui.state, ui.inspect, ui.click, ui.focus, ui.resize, ui.quit, ui.move, ui.drag, ui.type, "
        "ui.key, ui.command, ui.commands, ui.set, ui.open, ui.screenshot)",
        quote_text(method)));
  }
  ControlShared& shared = *ui.shared;
  if (method == "ui.state") {
    Json state = query(app, context);
    const WindowGeometry g = window_geometry(context, 0);
    state["window"] = Json{{"width", number_or_null(g.width)},
                           {"height", number_or_null(g.height)},
                           {"pixels_per_point", number_or_null(g.pixels_per_point)}};
    return result(std::move(state));
  }
  if (method == "ui.inspect") return inspect(shared, params);
  if (method == "ui.click") {
    if (member(params, "x").is_number() && member(params, "y").is_number())
      return click_at(shared, params, submitted_at);
    return click_widget(shared, params, submitted_at);
  }
  if (method == "ui.focus") return focus_widget(shared, params, submitted_at);
  if (method == "ui.resize") return resize(context, params);
  if (method == "ui.quit") {
    if (auto bad = check_params(params, "ui.quit", {})) return error(std::move(*bad));
    const bool closing = app.request_close(context);
    return result(Json{{"quitting", closing}, {"needs_confirmation", !closing}});
  }
  if (method == "ui.move") return move(shared, params, submitted_at);
  if (method == "ui.drag") return drag(shared, params, submitted_at);
  if (method == "ui.type") return type(shared, params, submitted_at);
  if (method == "ui.key") return key(shared, params, submitted_at);
  if (method == "ui.command") {
    auto id = str_param(params, "ui.command", "id");
    if (!id) return error(id.error());
    if (*id == "ui.panel") {
      const Json& inner = member(params, "params");
      return panel(app, false, params.contains("params") ? inner : params);
    }
    auto ran = run_command(app, *id);
    if (auto* text = std::get_if<std::string>(&ran)) return error(std::move(*text));
    return result(std::move(std::get<Json>(ran)));
  }
  if (method == "ui.commands") return result(list_commands(app));
  if (method == "ui.set") return set(app, params);
  if (method == "ui.open") return open(app, params);
  if (method == "ui.panel") return panel(app, false, params);
  if (method == "ui.dock.reset") return panel(app, true, params);
  // ui.screenshot
  std::optional<Region> region;
  if (const Json& r = member(params, "region"); !r.is_null()) {
    auto parsed = parse_region(r);
    if (!parsed) return error(parsed.error());
    region = *parsed;
  }
  context.request_repaint();
  return outcome::Screenshot{region};
}

}  // namespace quillet::ui::control
