// The session's list of link annotations, built on first use.

#include "session_state.hpp"

namespace quillet::engine {

LinkCache::LinkCache(LinkCache&& other) noexcept {
  const std::lock_guard lock(other.mutex_);
  list_ = std::move(other.list_);
}

LinkCache& LinkCache::operator=(LinkCache&& other) noexcept {
  if (this == &other) return *this;
  std::shared_ptr<const List> taken;
  {
    const std::lock_guard lock(other.mutex_);
    taken = std::move(other.list_);
  }
  const std::lock_guard lock(mutex_);
  list_ = std::move(taken);
  return *this;
}

std::shared_ptr<const LinkCache::List> LinkCache::get(const cos::Document& doc) const {
  const std::lock_guard lock(mutex_);
  if (!list_) list_ = std::make_shared<const List>(annot::links::list_links(doc));
  return list_;
}

void LinkCache::reset() {
  const std::lock_guard lock(mutex_);
  list_.reset();
}

bool LinkCache::built() const {
  const std::lock_guard lock(mutex_);
  return list_ != nullptr;
}

std::shared_ptr<const std::vector<annot::links::LinkInfo>> DocumentSession::links() const {
  if (!state_->editable) return std::make_shared<const LinkCache::List>();
  return state_->links.get(state_->editable->document);
}

}  // namespace quillet::engine
