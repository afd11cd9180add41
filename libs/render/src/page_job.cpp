#include "render/page_job.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "interpreter/callbacks.hpp"
#include "text/text_device.hpp"

namespace quillet::render {

std::shared_ptr<interpreter::ParsedDocument> parse_shared_pdf(interpreter::SharedBytes bytes,
                                                              const crypt::SecretBytes* password) {
  try {
    return interpreter::open_parsed_document(std::move(bytes), password ? password->view() : std::string_view());
  } catch (...) {
    return nullptr;
  }
}

interpreter::InterpreterSettings interpreter_settings(std::shared_ptr<const std::vector<uint32_t>> hidden_layers,
                                                      uint8_t switch_byte) {
  // The default resolver answers nothing, which leaves the choice of face to
  // the interpreter; the resolver holds no state, so one serves everyone.
  static const auto resolver = std::make_shared<const interpreter::FontResolver>();
  interpreter::InterpreterSettings settings;
  settings.font_resolver = resolver;
  settings.hidden_layers = std::move(hidden_layers);
  settings.links_and_widgets_only = switch_byte;
  return settings;
}

interpreter::InterpreterSettings with_warning_sink(const interpreter::InterpreterSettings& settings,
                                                   std::shared_ptr<interpreter::WarningList> list) {
  interpreter::InterpreterSettings copy = settings;
  copy.warning_sink = [list = std::move(list)](uint8_t value) {
    if (list) interpreter::collect_warning(*list, value);
  };
  return copy;
}

std::optional<std::string> plan_whole_page(float page_width, float page_height, float requested, bool strict,
                                           uint64_t page, PagePlan& plan) {
  const float w = std::max(page_width, 1.0f);
  const float h = std::max(page_height, 1.0f);
  float limit = std::min(static_cast<float>(kMaxPageSide) / std::max(w, h),
                         std::sqrt(static_cast<float>(kMaxPagePixels) / (w * h)));
  limit = std::max(limit, FLT_MIN);
  const bool usable = requested > 0 && std::isfinite(requested);
  if (strict && (!usable || requested > limit)) {
    return fmt::format("requested page {} raster scale {} exceeds renderer limits (maximum scale {})", page + 1,
                       requested, limit);
  }
  plan.scale = usable ? std::min(requested, limit) : limit;
  auto side = [&](float length) -> uint32_t {
    const float product = length * plan.scale;
    if (!std::isfinite(product)) return 1;
    const float pixels = std::ceil(product - 0.01f);
    return static_cast<uint32_t>(std::clamp(pixels, 1.0f, static_cast<float>(kMaxPageSide)));
  };
  plan.width = side(page_width);
  plan.height = side(page_height);
  return std::nullopt;
}

std::string drawing_error(RenderKind kind, uint64_t page, std::string_view why) {
  if (kind == RenderKind::Text) return fmt::format("the text of page {} could not be read: {}", page + 1, why);
  return fmt::format("page {} could not be drawn: {}", page + 1, why);
}

namespace {

JobOutcome failure(std::string message, bool crashed = false) {
  JobOutcome out;
  out.error = std::move(message);
  out.crashed = crashed;
  return out;
}

JobOutcome render_job(const interpreter::ParsedDocument& doc, const interpreter::InterpreterSettings& settings,
                      const RenderOptions& options, const RenderRequest& request) {
  const uint64_t p = request.page;
  if (p >= doc.page_count()) return failure(fmt::format("page {} does not exist", p + 1));
  const std::optional<interpreter::PageBoxes> boxes = interpreter::page_boxes(doc, p);
  if (!boxes) return failure(drawing_error(RenderKind::Pixels, p, "the page could not be read"));
  const interpreter::PageSize size = interpreter::display_size(*boxes);
  if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width < kMinPageBoxSide ||
      size.height < kMinPageBoxSide) {
    return failure(fmt::format("page {} has an empty or invalid page box ({}×{} pt)", p + 1, size.width, size.height));
  }

  const bool print_preview = (request.key & kKeyIgnoreReadingMode) != 0;
  const uint64_t reading = print_preview ? kNoReadingMode : options.reading;
  interpreter::RasterParams params;
  params.reading = reading;
  if (options.clear_background != 0) {
    std::fill(std::begin(params.background), std::end(params.background), 0.0f);
  } else if ((reading & 0xFF) != 2) {
    for (int i = 0; i < 3; ++i) params.background[i] = static_cast<float>((reading >> (40 + 8 * i)) & 0xFF) / 255.0f;
    params.background[3] = 1;
  }

  if (request.region.tag == RenderRegion::Tag::Tile) {
    const float s = std::isnan(request.scale) ? kTileMinScale : std::clamp(request.scale, kTileMinScale, kTileMaxScale);
    params.scale = s;
    params.width = std::clamp<uint32_t>(request.region.width, 1, kMaxTileSide);
    params.height = std::clamp<uint32_t>(request.region.height, 1, kMaxTileSide);
    params.origin_x = request.region.x;
    params.origin_y = request.region.y;
  } else {
    PagePlan plan;
    const bool strict = (options.setting & kSettingStrictScale) != 0;
    if (auto error = plan_whole_page(size.width, size.height, request.scale, strict, p, plan)) return failure(*error);
    params.scale = plan.scale;
    params.width = plan.width;
    params.height = plan.height;
  }
  if (uint64_t{params.width} * params.height > kMaxPagePixels) {
    return failure(
        fmt::format("page {} raster size {}x{} exceeds renderer pixel limit", p + 1, params.width, params.height));
  }

  interpreter::InterpreterSettings job_settings = settings;
  job_settings.image_flag = request.options;
  JobOutcome out;
  // Every pixel is written by the rasteriser before the outcome is used.
  out.pixels.resize(static_cast<size_t>(params.width) * params.height);
  auto report = interpreter::render_page(doc, p, params, job_settings, out.pixels.data());
  if (!report) return failure(drawing_error(RenderKind::Pixels, p, report.error()));
  if (report->aborted) return failure(fmt::format("rendering of page {} was cancelled", p + 1));
  out.width = params.width;
  out.height = params.height;
  return out;
}

JobOutcome text_job(const interpreter::ParsedDocument& doc, const interpreter::InterpreterSettings& settings,
                    const RenderRequest& request) {
  if (request.page >= doc.page_count()) return failure(fmt::format("page {} does not exist", request.page + 1));
  auto text = text::extract_page_text(doc, request.page, settings, text::TextExclusions{});
  if (!text) return failure(drawing_error(RenderKind::Text, request.page, text.error()));
  JobOutcome out;
  out.text = std::make_shared<const text::PageText>(std::move(*text));
  return out;
}

}  // namespace

JobOutcome run_page_job(const interpreter::ParsedDocument& doc, const interpreter::InterpreterSettings& settings,
                        const RenderOptions& options, const RenderRequest& request) {
  const bool text = request.kind == RenderKind::Text;
  try {
    return text ? text_job(doc, settings, request) : render_job(doc, settings, options, request);
  } catch (...) {
    const std::string what = interpreter::panic_message(std::current_exception());
    return failure(
        fmt::format("{} crashed on page {}: {}", text ? "text extraction" : "renderer", request.page + 1, what), true);
  }
}

RenderResult result_from_outcome(const RenderRequest& request, std::chrono::steady_clock::time_point start,
                                 JobOutcome&& outcome, std::vector<uint8_t> warnings) {
  RenderResult result;
  const auto now = std::chrono::steady_clock::now();
  if (now >= start) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
    result.elapsed_ms = static_cast<uint32_t>(std::min<int64_t>(ms, std::numeric_limits<uint32_t>::max()));
  }
  if (outcome.error) {
    result.error = std::move(outcome.error);
  } else {
    result.pixels = std::move(outcome.pixels);
    result.width = outcome.width;
    result.height = outcome.height;
    result.text = std::move(outcome.text);
  }
  result.warnings = std::move(warnings);
  result.request = request;
  return result;
}

}  // namespace quillet::render
