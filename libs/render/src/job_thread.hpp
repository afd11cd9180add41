#pragma once
// A thread of its own for page jobs asked for on the caller's thread, so that
// a job can be given up when it overruns its time limit: the interpreter
// cannot be stopped from outside and does not always look at its cancel flag.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace quillet::render {

class JobThread {
 public:
  JobThread() = default;
  ~JobThread();
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;

  enum class Outcome { Done, Overran, NoThread };
  // Runs `job` on the thread and waits at most `limit` for it. Overran: the
  // job still runs and the thread is given up (it ends after the job; the
  // next call starts another), so `job` must own everything it touches.
  // NoThread: no thread could be started and nothing ran.
  Outcome run(std::function<void()> job, std::chrono::nanoseconds limit);

  // Threads of every JobThread that have not ended, those given up included.
  static int live_threads() noexcept;

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> job;
    bool busy = false;
    bool quit = false;
  };
  bool start();

  std::shared_ptr<Shared> shared_;
  // Joined when the JobThread goes, so that its interpreter context is gone
  // before its owner (and the process) is; detached only when given up.
  std::thread thread_;
};

}  // namespace quillet::render
