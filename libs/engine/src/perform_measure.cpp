// The measurement family: a measured distance, perimeter or area saved as an
// annotation with its edit stamp, and a page viewport with its scale. The
// measurement library does the work; its error is carried as the engine's.

#include <variant>

#include "cos/document.hpp"
#include "engine/action.hpp"
#include "measure/measurements.hpp"
#include "measure/viewports.hpp"
#include "performers.hpp"

namespace quillet::engine::detail {

Result<void> perform_add_measurement(cos::Document& doc, const Action& action, ApplyContext& context) {
  const auto& a = std::get<Action::AddMeasurement>(action.payload);
  CommentStamp made = comment_stamp(context);
  const annot::EditStamp stamp{std::move(made.name), context.now_pdf_date};
  if (auto added = measure::add_measurement(doc, a.request, stamp); !added) {
    return fail(EngineError::measure(added.error()));
  }
  return {};
}

Result<void> perform_set_measurement_scale(cos::Document& doc, const Action& action, ApplyContext&) {
  const auto& a = std::get<Action::SetMeasurementScale>(action.payload);
  const measure::ViewportRect rect{a.viewport.x0, a.viewport.y0, a.viewport.x1, a.viewport.y1};
  if (auto added = measure::add_viewport(doc, a.page, rect, a.name, a.scale); !added) {
    return fail(EngineError::measure(added.error()));
  }
  return {};
}

}  // namespace quillet::engine::detail
