// The document-open queue and its worker thread, `quillet-open`.

#include "app-ui/opening.hpp"

namespace quillet::ui {

void OpenChannel::send(OpenOutcome outcome) {
  std::lock_guard lock(mutex_);
  outcome_ = std::move(outcome);
}
std::optional<OpenOutcome> OpenChannel::try_take() {
  std::lock_guard lock(mutex_);
  auto out = std::move(outcome_);
  outcome_.reset();
  return out;
}
void OpenQueue::set_repaint_context(std::shared_ptr<window::Repainter>) {}
std::expected<void, std::string> OpenQueue::push(OpenJob) { return std::unexpected(std::string(kWorkerStopped)); }
void OpenQueue::stop() {}
size_t OpenQueue::waiting() const { return 0; }
OpenQueueHandle::~OpenQueueHandle() {}
namespace open_worker {
void run(std::shared_ptr<OpenQueue>) {}
std::expected<OpenedDocument, OpenFailure> open_caught(const OpenContext&, std::string, std::optional<std::string>,
                                                       SharedBytes, const std::optional<Password>&) {
  return std::unexpected(OpenFailure{});
}
}  // namespace open_worker

}  // namespace quillet::ui
