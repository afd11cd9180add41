// The control step and the screenshots of the automation channel.

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "app-ui/app.hpp"
#include "app-ui/control/control.hpp"
#include "app-ui/png.hpp"

namespace quillet::ui::control {
namespace {

constexpr int kDeadlineSeconds = 5;

std::string not_drawn(std::string_view what) {
  return fmt::format(
      "{} did not happen within {} s: the window is not being drawn (it may be hidden, minimized or covered); "
      "bring it to the front and retry",
      what, kDeadlineSeconds);
}

std::string still_starting() {
  return fmt::format(
      "the app was still starting after {} s; the control request was not applied, retry when the window is drawn",
      kDeadlineSeconds);
}

std::string finished_starting() {
  return fmt::format(
      "the app finished starting after this control request's {} s deadline; the request was not applied, retry "
      "now that the window is drawn",
      kDeadlineSeconds);
}

bool late(Instant submitted_at, Instant now) { return entry_expired(submitted_at, now); }

uint64_t saturating_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// Capture width and height for a geometry; nothing when not capturable.
std::optional<std::pair<uint64_t, uint64_t>> capture_size(float width, float height, float ppp) {
  const float w = std::ceil(width * ppp), h = std::ceil(height * ppp);
  if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0)) return std::nullopt;
  if (w >= 1.8446744e19f || h >= 1.8446744e19f) return std::nullopt;
  const auto cw = static_cast<uint64_t>(w), ch = static_cast<uint64_t>(h);
  if (ch != 0 && cw > UINT64_MAX / ch) return std::nullopt;
  if (cw * ch >= (uint64_t{1} << 62)) return std::nullopt;
  return std::pair{cw, ch};
}

bool region_inside(const Region& r, float width, float height) {
  for (float v : r) {
    if (!std::isfinite(v)) return false;
  }
  return 0 <= r[0] && r[0] < r[2] && r[2] <= width && 0 <= r[1] && r[1] < r[3] && r[3] <= height;
}

uint64_t pending_bytes(const ControlUi& ui) {
  uint64_t total = 0;
  for (const Wait& wait : ui.pending) {
    if (const auto* s = std::get_if<ScreenshotWait>(&wait)) total = saturating_add(total, s->bytes);
  }
  return total;
}

size_t pending_screenshots(const ControlUi& ui) {
  return static_cast<size_t>(std::count_if(ui.pending.begin(), ui.pending.end(),
                                           [](const Wait& w) { return std::holds_alternative<ScreenshotWait>(w); }));
}

void keep_painting(window::Context& context) { context.request_repaint(); }

// Re-plans a wait against a new geometry; false (and answered) when it can't.
bool replan(ScreenshotWait& s, const WindowGeometry& g, uint64_t& used, window::Context& context) {
  auto give_up = [&](std::string text) {
    s.capture->cancel();
    used = used > s.bytes ? used - s.bytes : 0;
    s.answer.send_error(std::move(text));
    return false;
  };
  if (s.region && !region_inside(*s.region, g.width, g.height)) return give_up("the region must lie inside the window");
  const auto size = capture_size(g.width, g.height, g.pixels_per_point);
  if (!size) return give_up("the window has no capturable size");
  const uint64_t bytes = size->first * size->second > UINT64_MAX / 4 ? UINT64_MAX : size->first * size->second * 4;
  const uint64_t total = saturating_add(used > s.bytes ? used - s.bytes : 0, bytes);
  if (bytes > kImageLimit || total > kAggregateBudget)
    return give_up("the screenshot no longer fits the screenshot budget");
  s.capture->cancel();
  auto request = window::capture::request(context, kImageLimit);
  s.capture = request.slot;
  s.command_token = request.command_token;
  s.width = g.width;
  s.height = g.height;
  s.pixels_per_point = g.pixels_per_point;
  s.bytes = bytes;
  s.retried = true;
  used = total;
  return true;
}

void issue(ScreenshotWait& s, window::Context& context) {
  context.send(window::command::Screenshot{*s.command_token});
  s.command_token.reset();
}

// Rounds halves away from zero, negative results becoming 0.
uint64_t pixel_edge(float v) {
  const float r = std::round(v);
  return r <= 0 ? 0 : static_cast<uint64_t>(r);
}

std::variant<Json, std::string> build_answer(const ScreenshotWait& s, const WindowGeometry& g,
                                             const window::capture::Image& image) {
  const uint64_t W = image.width, H = image.height;
  if (W == 0 || H == 0) return std::string("the screenshot has no pixels");
  if (!std::isfinite(g.width) || !std::isfinite(g.height) || !(g.width > 0) || !(g.height > 0)) {
    return std::string("the window has no capturable size");
  }
  if (s.region && !region_inside(*s.region, g.width, g.height))
    return std::string("the region must lie inside the window");
  const float sx = static_cast<float>(W) / g.width, sy = static_cast<float>(H) / g.height;
  if (std::fabs(sx - sy) > std::max(sx, 1.0f) * 0.01f)
    return std::string("the screenshot's aspect ratio does not match the window");
  uint64_t px0 = 0, py0 = 0, px1 = W, py1 = H;
  if (s.region) {
    const Region& r = *s.region;
    px0 = std::min(pixel_edge(r[0] * sx), W);
    py0 = std::min(pixel_edge(r[1] * sy), H);
    px1 = std::min(pixel_edge(r[2] * sx), W);
    py1 = std::min(pixel_edge(r[3] * sy), H);
  }
  if (py1 <= py0 || px1 <= px0) return std::string("the region is outside the window");
  const uint64_t cols = px1 - px0, rows = py1 - py0;
  if (cols > UINT64_MAX / rows || cols * rows >= (uint64_t{1} << 62))
    return std::string("the screenshot region is too large");
  const uint64_t size = cols * rows * 4;
  if (size > kImageLimit) {
    return fmt::format("the screenshot region would need {} bytes to encode, over the {}-byte encode limit", size,
                       kImageLimit);
  }
  std::vector<uint8_t> crop(size);
  for (uint64_t y = 0; y < rows; ++y) {
    const uint8_t* src = image.pixels.data() + ((py0 + y) * W + px0) * 4;
    std::copy(src, src + cols * 4, crop.data() + y * cols * 4);
  }
  auto straight = unpremultiply(crop);
  auto png = encode_png(cols, rows, std::get<std::vector<uint8_t>>(straight));
  if (!png) return png.error();
  if (png->size() > kImageLimit) {
    return fmt::format("the encoded screenshot is {} bytes, over the {}-byte encode limit", png->size(), kImageLimit);
  }
  Json answer = Json::object();
  answer["height"] = rows;
  answer["width"] = cols;
  answer["png_base64"] = base64(*png);
  if (std::isfinite(sx))
    answer["pixels_per_point"] = static_cast<double>(sx);
  else
    answer["pixels_per_point"] = nullptr;
  return answer;
}

void request_screenshot(ControlUi& ui, window::Context& context, const App& app, ControlJob& job,
                        const std::optional<Region>& region) {
  if (pending_screenshots(ui) >= kMaxPendingScreenshots) {
    job.answer.send_error(fmt::format("too many screenshots are already pending (limit {})", kMaxPendingScreenshots));
    return;
  }
  const WindowGeometry g = window_geometry(context, state_token(app));
  const auto size = capture_size(g.width, g.height, g.pixels_per_point);
  if (!size) {
    job.answer.send_error("the window has no capturable size");
    return;
  }
  if (region && !region_inside(*region, g.width, g.height)) {
    job.answer.send_error("the region must lie inside the window");
    return;
  }
  const uint64_t bytes = size->first * size->second > UINT64_MAX / 4 ? UINT64_MAX : size->first * size->second * 4;
  if (bytes > kImageLimit) {
    job.answer.send_error(
        fmt::format("the screenshot would use {} bytes, over the {}-byte image limit", bytes, kImageLimit));
    return;
  }
  if (!ui.pending.empty() && saturating_add(pending_bytes(ui), bytes) > kAggregateBudget) {
    job.answer.send_error(
        fmt::format("the screenshot would exceed the {}-byte aggregate screenshot budget", kAggregateBudget));
    return;
  }
  auto capture = window::capture::request(context, kImageLimit);
  ScreenshotWait wait;
  wait.answer = std::move(job.answer);
  wait.submitted_at = job.submitted_at;
  wait.capture = capture.slot;
  wait.command_token = capture.command_token;
  wait.width = g.width;
  wait.height = g.height;
  wait.token = g.token;
  wait.pixels_per_point = g.pixels_per_point;
  wait.bytes = bytes;
  wait.region = region;
  ui.pending.emplace_back(std::move(wait));
}

}  // namespace

ControlUi::~ControlUi() {
  if (jobs) jobs->close();
}

std::pair<std::unique_ptr<ControlUi>, ControlHandle> install(window::Context& context, std::function<Instant()> clock) {
  auto shared = std::make_shared<ControlShared>();
  context.add_plugin(std::make_shared<ControlPlugin>(shared, clock));
  auto ui = std::make_unique<ControlUi>();
  ui->jobs = std::make_shared<JobChannel>();
  ui->shared = shared;
  ui->clock = clock;
  ControlHandle handle{ui->jobs, context.repainter(), clock};
  return {std::move(ui), std::move(handle)};
}

WindowGeometry window_geometry(const window::Context& context, uint64_t token) {
  WindowGeometry g;
  const auto& view = context.viewport();
  const float zoom = context.zoom_factor();
  if (view.inner_rect) {
    // The framework's rectangle is in native points; the toolkit's in zoomed ones.
    g.width = view.inner_rect->width() / zoom;
    g.height = view.inner_rect->height() / zoom;
  } else {
    g.width = context.screen_size().first;
    g.height = context.screen_size().second;
  }
  g.token = token;
  g.pixels_per_point = context.pixels_per_point();
  return g;
}

void handle_job(ControlUi& ui, window::Context& context, App& app, ControlJob job) {
  ControlOutcome result = execute(job.method, app, context, job.params, ui, job.submitted_at);
  if (auto* reply = std::get_if<outcome::Reply>(&result)) {
    job.answer.send(std::move(reply->answer));
  } else if (auto* frames = std::get_if<outcome::ReplyAfterFrames>(&result)) {
    ui.pending.emplace_back(InputWait{std::move(job.answer),
                                      {},
                                      job.submitted_at,
                                      std::move(frames->result),
                                      ui.shared->frames_done() + frames->frames});
  } else if (auto* queued = std::get_if<outcome::QueuedInput>(&result)) {
    ui.pending.emplace_back(InputWait{std::move(job.answer), std::move(queued->ids), job.submitted_at,
                                      std::move(queued->result), ui.shared->frames_done() + queued->batches + 1});
  } else if (auto* shot = std::get_if<outcome::Screenshot>(&result)) {
    request_screenshot(ui, context, app, job, shot->region);
  }
}

void process_frame(ControlUi& ui, window::Context& context, App& app) {
  // 1. The input token.
  ui.shared->publish_token(input_token(app, context));
  // 2, 3. The deadline pass when no input hook ran, the tab reset, the lists.
  const Instant now = ui.now();
  std::vector<uint64_t> cancelled, expired;
  bool hook_ran = false;
  ui.shared->with_state([&](ControlState& s) {
    if (!s.input_hook_ran) expire_entries(s, now);
    if (s.reset_tab_gestures) {
      s.reset_tab_gestures = false;
      reset_tab_gestures(app);
    }
    cancelled = std::exchange(s.cancelled_ids, {});
    expired = std::exchange(s.expired_ids, {});
    hook_ran = s.input_hook_ran;
  });
  // 4.
  if (!expired.empty()) context.request_repaint();
  // 5.
  const uint64_t frames = ui.shared->frames_done();
  const WindowGeometry g = window_geometry(context, state_token(app));
  // 6. The waits.
  uint64_t used = pending_bytes(ui);
  std::vector<Wait> kept;
  for (Wait& wait : ui.pending) {
    if (auto* w = std::get_if<InputWait>(&wait)) {
      auto contains = [&](const std::vector<uint64_t>& list) {
        return std::any_of(w->ids.begin(), w->ids.end(),
                           [&](uint64_t id) { return std::find(list.begin(), list.end(), id) != list.end(); });
      };
      if (contains(expired)) {
        w->answer.send_error(not_drawn("handling the input"));
      } else if (contains(cancelled)) {
        w->answer.send_error(
            "the document, dialog or focus changed before the input could be applied; nothing was done");
      } else if (frames >= w->due) {
        w->answer.send_result(std::move(w->reply));
      } else if (!hook_ran && late(w->submitted_at, now)) {
        w->answer.send_error(not_drawn("handling the input"));
      } else {
        kept.push_back(std::move(wait));
      }
      continue;
    }
    auto& s = std::get<ScreenshotWait>(wait);
    if (late(s.submitted_at, now)) {
      s.capture->cancel();
      used = used > s.bytes ? used - s.bytes : 0;
      s.answer.send_error(not_drawn("the screenshot"));
      continue;
    }
    auto result = s.capture->take();
    if (!result) {
      kept.push_back(std::move(wait));
      continue;
    }
    if (auto* error = std::get_if<std::string>(&*result)) {
      used = used > s.bytes ? used - s.bytes : 0;
      s.answer.send_error(fmt::format("the screenshot could not be captured: {}", *error));
      continue;
    }
    if (g.token != s.token) {
      used = used > s.bytes ? used - s.bytes : 0;
      s.answer.send_error("the document or dialog changed while the screenshot was being captured; it was not saved");
      continue;
    }
    if (g.width != s.width || g.height != s.height || g.pixels_per_point != s.pixels_per_point) {
      if (s.retried) {
        used = used > s.bytes ? used - s.bytes : 0;
        s.answer.send_error("the window geometry changed while the screenshot was being captured; it was not saved");
        continue;
      }
      if (replan(s, g, used, context)) kept.push_back(std::move(wait));
      continue;
    }
    used = used > s.bytes ? used - s.bytes : 0;
    auto answer = build_answer(s, g, std::get<window::capture::Image>(*result));
    if (auto* json = std::get_if<Json>(&answer))
      s.answer.send_result(std::move(*json));
    else
      s.answer.send_error(std::move(std::get<std::string>(answer)));
  }
  ui.pending = std::move(kept);

  // 7. The start-up queue.
  if (app.started) {
    std::deque<ControlJob> queued = std::move(ui.startup_queue);
    ui.startup_queue.clear();
    for (ControlJob& job : queued) {
      if (late(job.submitted_at, ui.now()))
        job.answer.send_error(finished_starting());
      else
        handle_job(ui, context, app, std::move(job));
    }
  } else {
    while (!ui.startup_queue.empty() && late(ui.startup_queue.front().submitted_at, ui.now())) {
      ui.startup_queue.front().answer.send_error(still_starting());
      ui.startup_queue.pop_front();
    }
  }
  // 8. New jobs.
  while (auto job = ui.jobs->try_take()) {
    if (late(job->submitted_at, ui.now())) {
      job->answer.send_error(app.started ? finished_starting() : still_starting());
    } else if (app.started) {
      handle_job(ui, context, app, std::move(*job));
    } else if (ui.startup_queue.size() >= kStartupQueueLimit) {
      job->answer.send_error("the app is still starting; too many control requests queued");
    } else {
      ui.startup_queue.push_back(std::move(*job));
    }
  }
  // 9.
  if (!ui.startup_queue.empty() || !ui.pending.empty()) keep_painting(context);
}

void issue_screenshots(ControlUi& ui, window::Context& context, App& app) {
  if (!app.started) return;
  const WindowGeometry g = window_geometry(context, state_token(app));
  uint64_t used = pending_bytes(ui);
  const Instant now = ui.now();
  std::vector<Wait> kept;
  for (Wait& wait : ui.pending) {
    auto* s = std::get_if<ScreenshotWait>(&wait);
    if (s == nullptr || !s->command_token) {
      kept.push_back(std::move(wait));
      continue;
    }
    auto drop = [&](std::string text) {
      s->capture->cancel();
      used = used > s->bytes ? used - s->bytes : 0;
      s->answer.send_error(std::move(text));
    };
    if (late(s->submitted_at, now)) {
      drop(not_drawn("the screenshot"));
    } else if (g.token != s->token) {
      drop("the document or dialog changed before the screenshot could be issued; it was not saved");
    } else if (g.width == s->width && g.height == s->height && g.pixels_per_point == s->pixels_per_point) {
      issue(*s, context);
      kept.push_back(std::move(wait));
    } else if (s->retried) {
      drop("the window geometry changed while the screenshot was being prepared; it was not saved");
    } else if (replan(*s, g, used, context)) {
      issue(*s, context);
      kept.push_back(std::move(wait));
    }
  }
  ui.pending = std::move(kept);
  if (!ui.pending.empty()) keep_painting(context);
}

std::variant<std::vector<uint8_t>, std::string> unpremultiply(const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> out = pixels;
  for (size_t i = 0; i + 3 < out.size(); i += 4) {
    const uint8_t a = out[i + 3];
    if (a == 0 || a == 255) continue;
    const float factor = 255.0f / static_cast<float>(a);
    for (size_t c = 0; c < 3; ++c) {
      out[i + c] = static_cast<uint8_t>(std::min(255.0f, static_cast<float>(out[i + c]) * factor + 0.5f));
    }
  }
  return out;
}

}  // namespace quillet::ui::control
