// The page boxes the Set page boxes dialog shows.

#include "engine/document_session.hpp"
#include "organize/boxes.hpp"
#include "session_state.hpp"

namespace quillet::engine {

std::vector<organize::boxes::PageBoxes> DocumentSession::page_boxes() const {
  if (!state_->editable) return {};
  auto boxes = organize::boxes::page_boxes(state_->editable->document);
  if (!boxes) return {};
  return std::move(*boxes);
}

}  // namespace quillet::engine
