#include "app-ui/control/input.hpp"

#include <cmath>
#include <iterator>

#include <fmt/core.h>

#include "control/params.hpp"
#include "window/events.hpp"

namespace quillet::ui::control {
namespace {

using window::Event;
using window::Modifiers;

outcome::Reply error(std::string text) { return outcome::Reply{ControlAnswer{std::move(text)}}; }

std::expected<float, std::string> coordinate(const Json& params, std::string_view method, std::string_view name) {
  const Json& value = member(params, name);
  const float v = value.is_number() ? static_cast<float>(value.get<double>()) : NAN;
  if (!std::isfinite(v))
    return std::unexpected(fmt::format("{}: {} must be a finite coordinate in points", method, name));
  return v;
}

std::expected<std::pair<float, float>, std::string> point_param(const Json& params, std::string_view name) {
  const Json& value = member(params, name);
  std::vector<double> numbers;
  if (value.is_array()) {
    for (const Json& e : value) {
      if (e.is_number()) numbers.push_back(e.get<double>());
    }
  }
  if (numbers.size() != 2) return std::unexpected(fmt::format("ui.drag: {} must be [x, y] in points", name));
  const float x = static_cast<float>(numbers[0]), y = static_cast<float>(numbers[1]);
  if (!std::isfinite(x) || !std::isfinite(y)) {
    return std::unexpected(fmt::format("ui.drag: {} must be [x, y], finite coordinates in points", name));
  }
  return std::pair{x, y};
}

std::expected<Modifiers, std::string> parse_modifiers(const Json& value, std::string_view method) {
  Modifiers m;
  if (!value.is_array()) return m;
  for (const Json& e : value) {
    const std::string name = e.is_string() ? e.get<std::string>() : std::string();
    if (name == "cmd" || name == "command") {
      m.command = true;
      m.ctrl = true;
    } else if (name == "ctrl" || name == "control") {
      m.ctrl = true;
    } else if (name == "alt" || name == "option") {
      m.alt = true;
    } else if (name == "shift") {
      m.shift = true;
    } else if (name == "mac_cmd") {
      m.mac_cmd = true;
    } else {
      return std::unexpected(
          fmt::format("{}: unknown modifier {} (command, shift, alt, ctrl)", method, quote_text(name)));
    }
  }
  return m;
}

std::expected<window::PointerButton, std::string> parse_button(const Json& params, std::string_view method) {
  const Json& value = member(params, "button");
  if (!value.is_string()) return window::PointerButton::Primary;
  const std::string name = value.get<std::string>();
  if (name == "primary" || name == "left") return window::PointerButton::Primary;
  if (name == "secondary" || name == "right") return window::PointerButton::Secondary;
  if (name == "middle") return window::PointerButton::Middle;
  return std::unexpected(fmt::format("{}: unknown button {} (primary, secondary, middle)", method, quote_text(name)));
}

InputBatch with_modifiers(const Modifiers& m, InputBatch events) {
  if (!m.any()) return events;
  // A fresh batch with the modifiers first, rather than shifting the events along.
  InputBatch batch;
  batch.reserve(events.size() + 1);
  batch.emplace_back(std::in_place_type<window::ModifiersEvent>, m);
  std::move(events.begin(), events.end(), std::back_inserter(batch));
  return batch;
}

Json pair_json(float x, float y) { return Json::array({static_cast<double>(x), static_cast<double>(y)}); }

}  // namespace

ControlOutcome type(ControlShared& shared, const Json& params, Instant submitted_at) {
  auto text = str_param(params, "ui.type", "text");
  if (!text) return error(text.error());
  return queue_input(shared, {InputBatch{window::TextEvent{*text}}}, Json{{"typed", true}}, submitted_at);
}

std::variant<std::vector<InputBatch>, std::string> key_batches(const Json& params) {
  auto name = str_param(params, "ui.key", "key");
  if (!name) return name.error();
  const auto key = window::key_from_name(*name);
  if (!key) {
    return fmt::format(
        "ui.key: unknown key {} (use the toolkit's key names, such as A, Enter, Escape, ArrowDown or F5…)",
        quote_text(*name));
  }
  auto modifiers = parse_modifiers(member(params, "modifiers"), "ui.key");
  if (!modifiers) return modifiers.error();
  InputBatch press = with_modifiers(*modifiers, {window::KeyEvent{*key, true, false, *modifiers, std::nullopt}});
  InputBatch release{window::KeyEvent{*key, false, false, *modifiers, std::nullopt}};
  if (modifiers->any()) release.emplace_back(std::in_place_type<window::ModifiersEvent>);
  return std::vector<InputBatch>{std::move(press), std::move(release)};
}

ControlOutcome key(ControlShared& shared, const Json& params, Instant submitted_at) {
  auto batches = key_batches(params);
  if (auto* text = std::get_if<std::string>(&batches)) return error(std::move(*text));
  return queue_input(shared, std::move(std::get<std::vector<InputBatch>>(batches)),
                     Json{{"key", member(params, "key").get<std::string>()}}, submitted_at);
}

ControlOutcome move(ControlShared& shared, const Json& params, Instant submitted_at) {
  auto x = coordinate(params, "ui.move", "x");
  if (!x) return error(x.error());
  auto y = coordinate(params, "ui.move", "y");
  if (!y) return error(y.error());
  return queue_input(shared, {InputBatch{window::PointerMovedEvent{*x, *y}}}, Json{{"moved", pair_json(*x, *y)}},
                     submitted_at);
}

ControlOutcome click_at(ControlShared& shared, const Json& params, Instant submitted_at) {
  auto x = coordinate(params, "ui.click", "x");
  if (!x) return error(x.error());
  auto y = coordinate(params, "ui.click", "y");
  if (!y) return error(y.error());
  auto button = parse_button(params, "ui.click");
  if (!button) return error(button.error());
  std::vector<InputBatch> batches{InputBatch{window::PointerMovedEvent{*x, *y}},
                                  InputBatch{window::PointerButtonEvent{*x, *y, *button, {}, true},
                                             window::PointerButtonEvent{*x, *y, *button, {}, false}}};
  return queue_input(shared, std::move(batches), Json{{"clicked", pair_json(*x, *y)}}, submitted_at);
}

std::variant<std::vector<InputBatch>, std::string> drag_batches(const Json& params) {
  auto from = point_param(params, "from");
  if (!from) return from.error();
  auto to = point_param(params, "to");
  if (!to) return to.error();
  const float dx = to->first - from->first, dy = to->second - from->second;
  if (!std::isfinite(dx) || !std::isfinite(dy))
    return std::string("ui.drag: from and to must be a finite distance apart, in points");
  uint64_t steps = 8;
  const Json& s = member(params, "steps");
  if (s.is_number_unsigned()) {
    const uint64_t n = s.get<uint64_t>();
    steps = n == 0 ? 1 : std::min<uint64_t>(n, 200);
  } else if (s.is_number_integer() && s.get<int64_t>() >= 0) {
    const uint64_t n = static_cast<uint64_t>(s.get<int64_t>());
    steps = n == 0 ? 1 : std::min<uint64_t>(n, 200);
  }
  auto modifiers = parse_modifiers(member(params, "modifiers"), "ui.drag");
  if (!modifiers) return modifiers.error();
  auto button = parse_button(params, "ui.drag");
  if (!button) return button.error();
  std::vector<InputBatch> batches;
  batches.push_back(with_modifiers(*modifiers, {window::PointerMovedEvent{from->first, from->second}}));
  batches.push_back(
      with_modifiers(*modifiers, {window::PointerButtonEvent{from->first, from->second, *button, *modifiers, true}}));
  for (uint64_t i = 1; i <= steps; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(steps);
    batches.push_back(
        with_modifiers(*modifiers, {window::PointerMovedEvent{from->first + dx * t, from->second + dy * t}}));
  }
  batches.push_back(
      with_modifiers(*modifiers, {window::PointerButtonEvent{to->first, to->second, *button, *modifiers, false}}));
  if (modifiers->any()) batches.push_back(InputBatch{window::ModifiersEvent{}});
  return batches;
}

ControlOutcome drag(ControlShared& shared, const Json& params, Instant submitted_at) {
  auto batches = drag_batches(params);
  if (auto* text = std::get_if<std::string>(&batches)) return error(std::move(*text));
  auto from = point_param(params, "from");
  auto to = point_param(params, "to");
  Json reply{{"dragged", Json::array({pair_json(from->first, from->second), pair_json(to->first, to->second)})}};
  return queue_input(shared, std::move(std::get<std::vector<InputBatch>>(batches)), std::move(reply), submitted_at);
}

}  // namespace quillet::ui::control
