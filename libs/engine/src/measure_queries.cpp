// The measuring tools' page queries: snapping geometry, point conversions
// and the scale at a point, answered by the measurement library on the editable document.

#include "cos/document.hpp"
#include "engine/document_session.hpp"
#include "measure/snap.hpp"
#include "measure/viewports.hpp"
#include "session_state.hpp"

namespace quillet::engine {
namespace {

template <class T>
std::expected<T, std::string> as_text(measure::Result<T> result) {
  if (!result) return std::unexpected(result.error().to_text());
  return std::move(*result);
}

}  // namespace

std::expected<measure::SnapGeometry, std::string> DocumentSession::snap_paths(uint64_t page) const {
  if (!state_->editable) return std::unexpected(std::string(kDocumentUnreadable));
  return as_text(measure::snap_geometry(state_->editable->document, page));
}

std::expected<Point, std::string> DocumentSession::page_to_user_space(uint64_t page, Point point) const {
  if (!state_->editable) return std::unexpected(std::string(kDocumentUnreadable));
  return as_text(measure::view_point_to_pdf(state_->editable->document, page, point));
}

std::expected<Point, std::string> DocumentSession::user_to_page_space(uint64_t page, Point point) const {
  if (!state_->editable) return std::unexpected(std::string(kDocumentUnreadable));
  return as_text(measure::pdf_point_to_view(state_->editable->document, page, point));
}

std::expected<measure::MeasureScale, std::string> DocumentSession::scale_at_point(uint64_t page, Point point,
                                                                                  double default_factor,
                                                                                  std::string_view default_unit) const {
  if (!state_->editable) return std::unexpected(std::string(kDocumentUnreadable));
  return as_text(measure::scale_at(state_->editable->document, page, point, default_factor, default_unit));
}

}  // namespace quillet::engine
