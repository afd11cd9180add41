#include "engine/session.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>

#include <fmt/core.h>

#include "cos/text.hpp"
#include "render/renderer.hpp"
#include "session_internal.hpp"
#include "session_state.hpp"

namespace quillet::engine {
namespace {

int64_t system_local_offset() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return 0;
  return local.tm_gmtoff;
}

// The UTC offset the engine reads its local time with.
int64_t engine_offset(const Session& engine) {
  if (engine.utc_offset) return engine.utc_offset();
  if (engine.clock) return 0;
  return system_local_offset();
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
CalendarDate civil_from_days(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return CalendarDate{static_cast<int32_t>(y + (m <= 2)), static_cast<uint32_t>(m), static_cast<uint32_t>(d)};
}

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

namespace detail {

std::optional<int64_t> unix_seconds(std::chrono::system_clock::time_point time) {
  const auto since = time.time_since_epoch();
  if (since.count() < 0) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::seconds>(since).count();
}

int64_t engine_time(const std::function<int64_t()>& clock, std::chrono::system_clock::time_point system) {
  if (clock) return clock();
  return unix_seconds(system).value_or(0);
}

}  // namespace detail

std::optional<int64_t> current_time(const std::function<int64_t()>& clock) {
  if (clock) return clock();
  return detail::unix_seconds(std::chrono::system_clock::now());
}

// ---- the open documents -------------------------------------------------------

std::expected<uint64_t, InspectError> Session::open(std::string display_name, std::optional<std::string> source_path,
                                                    cos::SharedBytes file, std::optional<std::string_view> password) {
  return SessionState::open_guarded(*this, std::move(display_name), std::move(source_path), std::move(file), password);
}

OpenContext Session::open_context() const {
  OpenContext context;
  if (auto now = current_time(clock); now && *now >= 0) context.time = static_cast<uint64_t>(*now);
  context.trusted_certificates = trusted_certificates;
  context.script_time_factor = script_time_factor.value_or(1);
  context.form_scripts_off = scripts_off;
  return context;
}

uint64_t Session::adopt(DocumentSession session) {
  last_session_id_ += 1;
  SessionAccess::state(session).id = last_session_id_;
  documents_.push_back(std::move(session));
  return last_session_id_;
}

bool Session::close(uint64_t id) {
  auto it = std::find_if(documents_.begin(), documents_.end(), [&](const DocumentSession& d) { return d.id() == id; });
  if (it == documents_.end()) return false;
  documents_.erase(it);
  return true;
}

const DocumentSession* Session::find(uint64_t id) const {
  for (const DocumentSession& document : documents_) {
    if (document.id() == id) return &document;
  }
  return nullptr;
}

std::vector<uint64_t> Session::ids() const {
  std::vector<uint64_t> out;
  out.reserve(documents_.size());
  for (const DocumentSession& document : documents_) out.push_back(document.id());
  return out;
}

SessionState* Session::find_state(uint64_t id) {
  for (DocumentSession& document : documents_) {
    if (document.state_->id == id) return document.state_.get();
  }
  return nullptr;
}

int64_t Session::now() const { return detail::engine_time(clock, std::chrono::system_clock::now()); }

CalendarDate Session::today() const {
  const std::optional<int64_t> instant = current_time(clock);
  if (!instant) return CalendarDate{};
  const int64_t offset = engine_offset(*this);
  int64_t local = 0;
  if (__builtin_add_overflow(*instant, offset, &local)) return CalendarDate{};
  // Beyond year 9999 a date can't be written.
  constexpr int64_t kLastWritable = 253402300799;
  if (local > kLastWritable || local < -62135596800) return CalendarDate{};
  return civil_from_days(floor_div(local, 86400));
}

int64_t Session::local_offset() const { return engine_offset(*this); }

std::string Session::local_pdf_date() const {
  const int64_t offset = engine_offset(*this);
  const int64_t time = now();
  std::string date = cos::pdf_date(time + offset);
  if (!date.empty() && date.back() == 'Z') date.pop_back();
  if (offset == 0) return date + "Z";
  const int64_t magnitude = offset < 0 ? -offset : offset;
  return fmt::format("{}{}{:02}'{:02}'", date, offset < 0 ? '-' : '+', magnitude / 3600, (magnitude % 3600) / 60);
}

// ---- layers, reading mode and hidden comments ------------------------------------

bool Session::apply_layer_states(uint64_t id, const std::vector<LayerOp>& ops, bool preserve_radio_groups) {
  SessionState* session = find_state(id);
  if (!session) return false;
  std::vector<inspect::LayerInfo>& layers = session->report.layers;
  std::vector<bool> before;
  for (const auto& layer : layers) before.push_back(layer.visible);
  std::map<cos::ObjectId, size_t> index;
  for (size_t i = 0; i < layers.size(); ++i) index[layers[i].id] = i;  // the later one wins

  auto hide_group_mates = [&](cos::ObjectId layer) {
    for (const auto& group : session->report.radio_groups) {
      if (std::find(group.begin(), group.end(), layer) == group.end()) continue;
      for (const cos::ObjectId& mate : group) {
        if (mate == layer) continue;
        if (auto it = index.find(mate); it != index.end()) layers[it->second].visible = false;
      }
    }
  };
  for (const LayerOp& op : ops) {
    auto it = index.find(op.layer);
    if (it == index.end()) continue;
    inspect::LayerInfo& layer = layers[it->second];
    switch (op.op) {
      case LayerOp::Op::On:
        layer.visible = true;
        if (preserve_radio_groups) hide_group_mates(op.layer);
        break;
      case LayerOp::Op::Off:
        layer.visible = false;
        break;
      default: {
        const bool was_visible = layer.visible;
        layer.visible = !was_visible;
        if (!was_visible && preserve_radio_groups) hide_group_mates(op.layer);
        break;
      }
    }
  }
  for (size_t i = 0; i < layers.size(); ++i) {
    if (layers[i].visible != before[i]) {
      session->rebuild_renderer();
      return true;
    }
  }
  return false;
}

bool Session::set_layer_visible(uint64_t id, uint64_t layer, bool visible) {
  SessionState* session = find_state(id);
  if (!session || layer >= session->report.layers.size()) return false;
  if (session->report.layers[layer].visible == visible) return false;
  session->report.layers[layer].visible = visible;
  session->rebuild_renderer();
  return true;
}

bool Session::set_reading_params(uint64_t id, std::optional<render::ReadingParams> params) {
  SessionState* session = find_state(id);
  if (!session) return false;
  const uint64_t packed = params ? params->pack() : render::kNoReadingMode;
  if (packed == session->render_options.reading) return false;
  session->render_options.reading = packed;
  session->restart_renderer();
  session->render_generation += 1;
  return true;
}

bool Session::set_comments_hidden(uint64_t id, bool hidden) {
  SessionState* session = find_state(id);
  if (!session) return false;
  const bool current = (session->render_options.setting & 0xFF) != 0;
  if (current == hidden) return false;
  session->render_options.setting = static_cast<int16_t>((session->render_options.setting & ~0xFF) | (hidden ? 1 : 0));
  session->restart_renderer();
  session->render_generation += 1;
  return true;
}

}  // namespace quillet::engine
