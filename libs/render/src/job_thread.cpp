#include "job_thread.hpp"

#include <atomic>
#include <system_error>
#include <thread>

namespace quillet::render {
namespace {

std::atomic<int> g_live_threads{0};

}  // namespace

int JobThread::live_threads() noexcept { return g_live_threads.load(); }

JobThread::~JobThread() {
  if (!shared_) return;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->quit = true;
  }
  shared_->changed.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool JobThread::start() {
  auto shared = std::make_shared<Shared>();
  try {
    g_live_threads.fetch_add(1);
    thread_ = std::thread([shared] {
      struct Count {
        ~Count() { g_live_threads.fetch_sub(1); }
      } count;
      std::unique_lock lock(shared->mutex);
      for (;;) {
        shared->changed.wait(lock, [&] { return shared->quit || shared->job; });
        if (!shared->job) return;
        std::function<void()> job = std::move(shared->job);
        shared->job = nullptr;
        lock.unlock();
        try {
          job();
        } catch (...) {
        }
        job = nullptr;
        lock.lock();
        shared->busy = false;
        shared->changed.notify_all();
      }
    });
  } catch (const std::system_error&) {
    g_live_threads.fetch_sub(1);
    return false;
  }
  shared_ = std::move(shared);
  return true;
}

JobThread::Outcome JobThread::run(std::function<void()> job, std::chrono::nanoseconds limit) {
  if (!shared_ && !start()) return Outcome::NoThread;
  std::unique_lock lock(shared_->mutex);
  shared_->job = std::move(job);
  shared_->busy = true;
  shared_->changed.notify_all();
  if (shared_->changed.wait_for(lock, limit, [&] { return !shared_->busy; })) return Outcome::Done;
  // Given up: the thread leaves once the job returns.
  shared_->quit = true;
  lock.unlock();
  shared_.reset();
  thread_.detach();
  return Outcome::Overran;
}

}  // namespace quillet::render
