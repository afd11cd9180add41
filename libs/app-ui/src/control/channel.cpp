#include "app-ui/control/channel.hpp"

namespace quillet::ui::control {

struct AnswerState {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<ControlAnswer> answer;
  bool closed = false;
};

AnswerSender& AnswerSender::operator=(AnswerSender&& other) noexcept {
  if (this != &other) {
    close();
    state_ = std::move(other.state_);
  }
  return *this;
}

AnswerSender::~AnswerSender() { close(); }

void AnswerSender::close() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
  }
  state_->changed.notify_all();
  state_.reset();
}

void AnswerSender::send(ControlAnswer answer) {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->closed) state_->answer = std::move(answer);
    state_->closed = true;
  }
  state_->changed.notify_all();
  state_.reset();
}

std::optional<ControlAnswer> AnswerReceiver::wait_for(std::chrono::milliseconds limit) {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait_for(lock, limit, [&] { return state_->closed; });
  if (!state_->answer) return std::nullopt;
  auto answer = std::move(state_->answer);
  state_->answer.reset();
  // Whatever the interface sends later is discarded.
  state_->closed = true;
  return answer;
}

std::optional<ControlAnswer> AnswerReceiver::try_take() { return wait_for(std::chrono::milliseconds(0)); }

bool AnswerReceiver::closed() const {
  std::lock_guard lock(state_->mutex);
  return state_->closed;
}

std::pair<AnswerSender, AnswerReceiver> answer_channel() {
  auto state = std::make_shared<AnswerState>();
  return {AnswerSender(state), AnswerReceiver(state)};
}

bool JobChannel::send(ControlJob& job) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  jobs_.push_back(std::move(job));
  return true;
}

std::optional<ControlJob> JobChannel::try_take() {
  std::lock_guard lock(mutex_);
  if (jobs_.empty()) return std::nullopt;
  ControlJob job = std::move(jobs_.front());
  jobs_.pop_front();
  return job;
}

void JobChannel::close() {
  std::deque<ControlJob> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(jobs_);
  }
}

size_t JobChannel::size() const {
  std::lock_guard lock(mutex_);
  return jobs_.size();
}

AnswerReceiver submit(const ControlHandle& handle, std::string method, Json params) {
  auto [sender, receiver] = answer_channel();
  ControlJob job{std::move(sender), std::move(method), handle.clock ? handle.clock() : std::chrono::steady_clock::now(),
                 std::move(params)};
  if (!handle.jobs->send(job)) {
    job.answer.send_error("the app has closed");
    return receiver;
  }
  if (handle.repainter) handle.repainter->request();
  return receiver;
}

}  // namespace quillet::ui::control
