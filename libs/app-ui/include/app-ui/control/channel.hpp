#pragma once
// The hand-over between the automation server's connection threads and the
// interface thread: one job channel (many senders, one receiver) and a
// one-shot answer channel per request.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "window/context.hpp"

namespace quillet::ui::control {

using Instant = std::chrono::steady_clock::time_point;
using Json = nlohmann::json;

// The result of a request, or its error text.
struct ControlAnswer {
  std::variant<Json, std::string> value;
};

struct AnswerState;

// The sending end of one request's answer; dropping it unsent closes the
// channel. A send into a channel nobody waits on any more is ignored.
class AnswerSender {
 public:
  AnswerSender() = default;
  explicit AnswerSender(std::shared_ptr<AnswerState> state) : state_(std::move(state)) {}
  AnswerSender(AnswerSender&&) noexcept = default;
  AnswerSender& operator=(AnswerSender&& other) noexcept;
  ~AnswerSender();
  void send(ControlAnswer answer);
  void send_error(std::string text) { send(ControlAnswer{std::move(text)}); }
  void send_result(Json value) { send(ControlAnswer{std::move(value)}); }

 private:
  void close();
  std::shared_ptr<AnswerState> state_;
};

class AnswerReceiver {
 public:
  explicit AnswerReceiver(std::shared_ptr<AnswerState> state) : state_(std::move(state)) {}
  // The answer; nothing when the time runs out or the channel closed empty.
  std::optional<ControlAnswer> wait_for(std::chrono::milliseconds limit);
  // Without waiting.
  std::optional<ControlAnswer> try_take();
  bool closed() const;

 private:
  std::shared_ptr<AnswerState> state_;
};

std::pair<AnswerSender, AnswerReceiver> answer_channel();

struct ControlJob {
  AnswerSender answer;
  std::string method;
  Instant submitted_at;
  Json params;
};

class JobChannel {
 public:
  // False when the receiving side is gone; the job is then left untouched.
  bool send(ControlJob& job);
  std::optional<ControlJob> try_take();
  // Drops the queued jobs (their answers close) and refuses later ones.
  void close();
  size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::deque<ControlJob> jobs_;
  bool closed_ = false;
};

// The connection side: the job sender and a way to ask for a frame.
struct ControlHandle {
  std::shared_ptr<JobChannel> jobs;
  std::shared_ptr<window::Repainter> repainter;
  // The monotonic clock of submissions (the steady clock unless a test sets one).
  std::function<Instant()> clock;
};

// Hands a request to the interface thread; never blocks.
AnswerReceiver submit(const ControlHandle& handle, std::string method, Json params);

}  // namespace quillet::ui::control
