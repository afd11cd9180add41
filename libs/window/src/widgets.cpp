#include "window/widgets.hpp"

#include <algorithm>

namespace quillet::window {

void WidgetRegistry::begin_frame(std::vector<AccessActionEvent> requests) {
  nodes_.clear();
  top_level_.clear();
  open_.clear();
  requests_ = std::move(requests);
}

void WidgetRegistry::record(uint64_t id, AccessNode node) {
  if (id == kRootNodeId) return;
  node.children.clear();
  auto [it, inserted] = nodes_.insert_or_assign(id, std::move(node));
  (void)it;
  if (!inserted) return;
  if (open_.empty()) {
    top_level_.push_back(id);
  } else {
    nodes_[open_.back()].children.push_back(id);
  }
}

void WidgetRegistry::begin_container(uint64_t id, AccessNode node) {
  record(id, std::move(node));
  open_.push_back(id);
}

void WidgetRegistry::end_container() {
  if (!open_.empty()) open_.pop_back();
}

namespace {
bool take(std::vector<AccessActionEvent>& requests, uint64_t id, AccessActionEvent::Action action) {
  auto it = std::find_if(requests.begin(), requests.end(),
                         [&](const AccessActionEvent& r) { return r.target == id && r.action == action; });
  if (it == requests.end()) return false;
  requests.erase(it);
  return true;
}
}  // namespace

bool WidgetRegistry::take_click(uint64_t id) { return take(requests_, id, AccessActionEvent::Action::Click); }

bool WidgetRegistry::take_focus(uint64_t id) {
  if (!take(requests_, id, AccessActionEvent::Action::Focus)) return false;
  focus_ = id;
  return true;
}

TreeUpdate WidgetRegistry::end_frame() {
  TreeUpdate update;
  AccessNode root;
  root.role = Role::Window;
  if (!root_label_.empty()) root.label = root_label_;
  root.children = top_level_;
  update.nodes = std::move(nodes_);
  update.nodes.insert_or_assign(kRootNodeId, std::move(root));
  update.root = kRootNodeId;
  if (focus_ && !update.nodes.contains(*focus_)) focus_.reset();
  update.focus = focus_;
  nodes_.clear();
  top_level_.clear();
  open_.clear();
  requests_.clear();
  last_ = update;
  return update;
}

}  // namespace quillet::window
