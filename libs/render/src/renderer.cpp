#include "render/renderer.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "interpreter/callbacks.hpp"
#include "log/log.hpp"
#include "render/page_job.hpp"
#include "render/text_service.hpp"
#include "renderer_internal.hpp"

namespace quillet::render {

namespace {

constexpr const char* kLogTarget = "quillet_render::raster";

uint64_t saturating_add(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

bool all_hold(const std::vector<SharedFlag>& flags) {
  return std::all_of(flags.begin(), flags.end(), [](const SharedFlag& f) { return !f || f->load(); });
}

const crypt::SecretBytes* password_of(const RenderOptions& options) { return options.password.get(); }

uint8_t switch_byte(const RenderOptions& options) {
  return static_cast<uint8_t>(static_cast<uint16_t>(options.setting) & 0xFF);
}

JobOutcome failed(std::string message) {
  JobOutcome out;
  out.error = std::move(message);
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Exchange

bool RenderExchange::has_room_locked(uint64_t size) const {
  return store.size() < kStoreMaxEntries && (store.empty() || saturating_add(stored_bytes, size) <= kStoreMaxBytes);
}

bool RenderExchange::can_take_job_locked() const {
  return store.size() < kStoreMaxEntries && stored_bytes < kStoreMaxBytes;
}

uint64_t RenderExchange::rank_locked(const RenderRequest& request) const {
  auto it = wanted.find(request);
  return it == wanted.end() ? std::numeric_limits<uint64_t>::max() : it->second;
}

std::optional<RenderRequest> RenderExchange::take_job() {
  std::lock_guard lock(mutex);
  if (stopped || !can_take_job_locked() || queue.empty()) return std::nullopt;
  RenderRequest request = queue.back();
  queue.pop_back();
  running.insert(request);
  return request;
}

bool RenderExchange::abandon_if_unwanted(const RenderRequest& request) {
  std::lock_guard lock(mutex);
  if (!stopped && wanted.contains(request)) return false;
  running.erase(request);
  return true;
}

void RenderExchange::requeue_locked(const RenderRequest& request) {
  running.erase(request);
  if (stopped || !wanted.contains(request)) return;
  if (std::find(queue.begin(), queue.end(), request) != queue.end()) return;
  const uint64_t rank = rank_locked(request);
  auto at = std::find_if(queue.begin(), queue.end(), [&](const RenderRequest& q) { return rank_locked(q) <= rank; });
  queue.insert(at, request);
}

void RenderExchange::requeue_and_notify(const RenderRequest& request) {
  {
    std::lock_guard lock(mutex);
    requeue_locked(request);
  }
  changed.notify_all();
}

void RenderExchange::finish_running(const RenderRequest& request) {
  std::lock_guard lock(mutex);
  running.erase(request);
}

bool RenderExchange::store_result(RenderResult result, std::vector<SharedFlag> flags) {
  const uint64_t size = estimated_size(result);
  std::unique_lock lock(mutex);
  for (;;) {
    const RenderRequest& request = result.request;
    if (stopped) {
      running.erase(request);
      return true;
    }
    if (!wanted.contains(request)) {
      running.erase(request);
      return false;
    }
    if (!all_hold(flags)) {
      requeue_locked(request);
      lock.unlock();
      changed.notify_all();
      return false;
    }
    if (has_room_locked(size)) {
      stored_bytes = saturating_add(stored_bytes, size);
      running.erase(request);
      store.push_front(StoredResult{std::move(result), std::move(flags), size});
      lock.unlock();
      changed.notify_all();
      return false;
    }
    // Held back while the store is full: poll() and submit() make room.
    changed.wait_for(lock, kStoreWaitSlice);
  }
}

// ---------------------------------------------------------------------------
// Doorbell

void Doorbell::ring() {
  {
    std::lock_guard lock(mutex_);
    if (closed_ || pending_) return;
    pending_ = true;
  }
  cv_.notify_one();
}

void Doorbell::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  cv_.notify_all();
}

bool Doorbell::try_consume() {
  std::lock_guard lock(mutex_);
  pending_ = false;
  return !closed_;
}

bool Doorbell::wait() {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return pending_ || closed_; });
  if (pending_) {
    pending_ = false;
    return true;
  }
  return false;
}

bool Doorbell::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

// ---------------------------------------------------------------------------
// Worker pool

WorkerPool::WorkerPool() : document_valid(std::make_shared<std::atomic<bool>>(true)) {}

void WorkerPool::invalidate_shared_document() {
  std::shared_ptr<interpreter::ParsedDocument> dropped;
  {
    std::lock_guard lock(document_mutex);
    document_valid->store(false);
    dropped = std::move(shared_document);
    document_state = (document_state == SlotState::Parsed || document_state == SlotState::InvalidatedParsed)
                         ? SlotState::InvalidatedParsed
                         : SlotState::Invalidated;
  }
  document_changed.notify_all();
}

// ---------------------------------------------------------------------------
// Worker loop

namespace {

struct HeldDocument {
  std::shared_ptr<interpreter::ParsedDocument> doc;  // null: the bytes do not parse
  bool shared = false;
};

bool set_job_phase(WorkerPool& pool, uint64_t index, JobPhase phase) {
  std::lock_guard lock(pool.slots_mutex);
  if (index >= pool.slots.size() || !pool.slots[index]) return false;
  RenderJob& job = *pool.slots[index];
  if (job.phase != phase) {
    job.phase = phase;
    job.started = std::chrono::steady_clock::now();
  }
  return true;
}

// Empties the worker's slot; false when someone (the time limit) already had.
bool clear_slot(WorkerPool& pool, uint64_t index) {
  std::lock_guard lock(pool.slots_mutex);
  if (index >= pool.slots.size() || !pool.slots[index]) return false;
  pool.slots[index].reset();
  return true;
}

HeldDocument parse_own(WorkerPool& pool, uint64_t index, const interpreter::SharedBytes& bytes,
                       const RenderOptions& options, const interpreter::CancelFlag& cancel,
                       const std::atomic<bool>& retire) {
  if (cancel.is_set() || retire.load()) return {};
  set_job_phase(pool, index, JobPhase::Untimed);
  pool.counters.parses.fetch_add(1);
  return {parse_shared_pdf(bytes, password_of(options)), false};
}

// The first worker parses into the shared slot while the others wait; after
// the shared parse is invalidated every worker parses on its own.
HeldDocument acquire_document(WorkerPool& pool, uint64_t index, const interpreter::SharedBytes& bytes,
                              const RenderOptions& options, const interpreter::CancelFlag& cancel,
                              const std::atomic<bool>& retire, Doorbell& doorbell) {
  std::unique_lock lock(pool.document_mutex);
  for (;;) {
    if (cancel.is_set() || retire.load()) return {};
    switch (pool.document_state) {
      case WorkerPool::SlotState::Parsing:
        if (!doorbell.try_consume()) return {};
        pool.document_changed.wait_for(lock, kParseWaitSlice);
        continue;
      case WorkerPool::SlotState::Empty: {
        pool.document_state = WorkerPool::SlotState::Parsing;
        lock.unlock();
        pool.counters.parses.fetch_add(1);
        std::shared_ptr<interpreter::ParsedDocument> doc = parse_shared_pdf(bytes, password_of(options));
        lock.lock();
        if (pool.document_state == WorkerPool::SlotState::Parsing) {
          pool.document_state = WorkerPool::SlotState::Parsed;
          pool.shared_document = doc;
          lock.unlock();
          pool.document_changed.notify_all();
          return {std::move(doc), true};
        }
        lock.unlock();
        pool.document_changed.notify_all();
        doc.reset();
        return parse_own(pool, index, bytes, options, cancel, retire);
      }
      case WorkerPool::SlotState::Parsed:
        return {pool.shared_document, true};
      case WorkerPool::SlotState::InvalidatedParsed:
      case WorkerPool::SlotState::Invalidated:
        lock.unlock();
        return parse_own(pool, index, bytes, options, cancel, retire);
    }
  }
}

}  // namespace

void worker_loop(uint64_t index, std::shared_ptr<WorkerPool> pool, std::shared_ptr<RenderExchange> exchange,
                 interpreter::SharedBytes document, RenderOptions options, std::shared_ptr<Doorbell> doorbell,
                 SharedFlag retire) {
  std::optional<HeldDocument> held;
  for (;;) {
    if (retire->load()) return;
    if (held && held->shared && !pool->document_valid->load()) held.reset();

    std::optional<RenderRequest> taken = exchange->take_job();
    if (!taken) {
      if (!doorbell->wait()) return;
      continue;
    }
    const RenderRequest request = *taken;
    if (exchange->abandon_if_unwanted(request)) continue;

    auto cancel = std::make_shared<interpreter::CancelFlag>();
    auto keep = std::make_shared<std::atomic<bool>>(true);
    auto waits = std::make_shared<interpreter::LockWaits>();
    bool skipped = false;
    {
      std::lock_guard lock(pool->skip_mutex);
      skipped = pool->skip.contains({request.page, request.kind});
    }
    if (skipped) {
      if (exchange->store_result(message_result(request, skip_message(request.page)), {})) return;
      continue;
    }

    const auto start = std::chrono::steady_clock::now();
    pool->counters.jobs.fetch_add(1);
    if (request.region.tag == RenderRegion::Tag::Tile) pool->counters.tile_jobs.fetch_add(1);
    if (request.kind == RenderKind::Text) {
      pool->counters.text_jobs.fetch_add(1);
    } else {
      pool->counters.pixel_jobs.fetch_add(1);
      pool->counters.page_jobs.fetch_add(1);
    }
    {
      std::lock_guard lock(pool->slots_mutex);
      if (index >= pool->slots.size()) return;
      const JobPhase phase = held ? (held->shared ? JobPhase::SharedDocument : JobPhase::OwnDocument)
                                  : JobPhase::Untimed;
      pool->slots[index] = RenderJob{request, start, cancel, keep, phase, waits};
    }
    if (exchange->abandon_if_unwanted(request)) {
      clear_slot(*pool, index);
      continue;
    }
    if (!held) {
      held = acquire_document(*pool, index, document, options, *cancel, *retire, *doorbell);
      if (cancel->is_set() || retire->load()) {
        held.reset();
        if (!clear_slot(*pool, index)) return;
        exchange->requeue_and_notify(request);
        continue;
      }
    }
    if (!set_job_phase(*pool, index, held->shared ? JobPhase::SharedDocument : JobPhase::OwnDocument)) return;
    if (exchange->abandon_if_unwanted(request)) {
      clear_slot(*pool, index);
      continue;
    }

    RenderResult result;
    std::vector<SharedFlag> flags{keep};
    if (held->shared && !pool->document_valid->load()) {
      if (!clear_slot(*pool, index)) return;
      result = result_from_outcome(request, start, failed("the shared parser was retired"), {});
      flags.push_back(pool->document_valid);
      held.reset();
    } else {
      auto warnings = std::make_shared<interpreter::WarningList>();
      JobOutcome outcome;
      interpreter::count_lock_waits(waits.get());
      try {
        interpreter::InterpreterSettings settings = interpreter_settings(options.hidden_layers, switch_byte(options));
        settings.cancel = cancel;
        settings = with_warning_sink(settings, warnings);
        outcome = held->doc ? run_page_job(*held->doc, settings, options, request)
                            : failed("the document could not be parsed");
      } catch (...) {
        outcome = failed(fmt::format("renderer crashed on page {}: {}", request.page + 1,
                                     interpreter::panic_message(std::current_exception())));
        outcome.crashed = true;
      }
      interpreter::count_lock_waits(nullptr);
      std::vector<uint8_t> codes = warnings->take();
      // An emptied slot means the time limit took the job over.
      if (!clear_slot(*pool, index)) return;
      const bool crashed = outcome.crashed;
      result = result_from_outcome(request, start, std::move(outcome), std::move(codes));
      if (crashed) {
        pool->invalidate_shared_document();
        std::lock_guard lock(pool->skip_mutex);
        pool->skip.insert({request.page, request.kind});
        held.reset();
      } else if (held->shared) {
        flags.push_back(pool->document_valid);
        if (!pool->document_valid->load()) held.reset();
      }
    }
    if (exchange->store_result(std::move(result), std::move(flags))) return;
  }
}

size_t prune_finished_workers(std::vector<WorkerHandle>& handles) {
  std::erase_if(handles, [](const WorkerHandle& h) { return h.is_finished(); });
  return handles.size();
}

// ---------------------------------------------------------------------------
// Synchronous mode: requests run inside poll() on the calling thread.

// The text service answers pixels and text alike, each within the time limit.
class SyncJobRunner {
 public:
  SyncJobRunner(interpreter::SharedBytes bytes, RenderOptions options, std::chrono::nanoseconds time_limit)
      : service_(std::move(bytes), std::move(options), time_limit) {}

  RenderResult run(const RenderRequest& request) { return service_.page_text(request); }

 private:
  TextService service_;
};

// ---------------------------------------------------------------------------
// Renderer

namespace {

struct ThreadStart {
  uint64_t index;
  std::shared_ptr<WorkerPool> pool;
  std::shared_ptr<RenderExchange> exchange;
  interpreter::SharedBytes document;
  RenderOptions options;
  std::shared_ptr<Doorbell> doorbell;
  SharedFlag retire;
  std::shared_ptr<std::atomic<bool>> finished;
};

void* thread_main(void* arg) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  auto finished = start->finished;
  try {
    quillet::log::set_thread_name(fmt::format("quillet-render-{}", start->index));
    worker_loop(start->index, std::move(start->pool), std::move(start->exchange), std::move(start->document),
                std::move(start->options), std::move(start->doorbell), std::move(start->retire));
  } catch (...) {
    QLOG_ERROR(kLogTarget, "render worker {} ended by an unexpected fault", start->index);
  }
  start.reset();
  finished->store(true, std::memory_order_release);
  return nullptr;
}

size_t worker_stack_bytes() {
#if defined(__SANITIZE_ADDRESS__)
  // Instrumented code needs several times the stack of a release build.
  return kWorkerStackBytes * 4;
#else
  return kWorkerStackBytes;
#endif
}

}  // namespace

Renderer::Renderer(interpreter::SharedBytes document, uint64_t workers, RenderOptions options, bool synchronous,
                   std::chrono::nanoseconds time_limit)
    : time_limit_(time_limit),
      options_(std::move(options)),
      pool_(std::make_shared<WorkerPool>()),
      exchange_(std::make_shared<RenderExchange>()),
      document_(document ? std::move(document) : std::make_shared<const std::string>()) {
  const uint64_t n = synchronous ? 0 : std::max<uint64_t>(workers, 1);
  respawn_budget_ = n;
  for (uint64_t i = 0; i < n; ++i) spawn_worker();
  std::lock_guard lock(handles_mutex_);
  if (handles_.empty()) sync_ = std::make_unique<SyncJobRunner>(document_, options_, time_limit_);
}

bool Renderer::spawn_worker() {
  uint64_t index = 0;
  {
    std::lock_guard lock(pool_->slots_mutex);
    pool_->slots.emplace_back();
    index = pool_->slots.size() - 1;
  }
  auto retire = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(pool_->retire_mutex);
    pool_->retire_flags.push_back(retire);
  }
  auto doorbell = std::make_shared<Doorbell>();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  auto start = std::make_unique<ThreadStart>(
      ThreadStart{index, pool_, exchange_, document_, options_, doorbell, retire, finished});

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, worker_stack_bytes());
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, thread_main, start.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    QLOG_ERROR(kLogTarget, "could not spawn render worker {}: {}", index, std::strerror(rc));
    return false;
  }
  start.release();  // the thread owns it now
  {
    std::lock_guard lock(doorbells_mutex_);
    doorbells_.push_back(std::move(doorbell));
  }
  std::lock_guard lock(handles_mutex_);
  handles_.emplace_back(std::move(finished));
  return true;
}

void Renderer::wake_workers() {
  std::lock_guard lock(doorbells_mutex_);
  for (auto& bell : doorbells_) bell->ring();
}

void Renderer::submit(std::vector<RenderRequest> list) {
  std::vector<RenderRequest> stale;
  {
    std::lock_guard lock(exchange_->mutex);
    if (exchange_->stopped) return;
    std::vector<RenderRequest> unique;
    std::unordered_map<RenderRequest, uint64_t, RenderRequestHash> ranks;
    for (const RenderRequest& r : list) {
      if (ranks.emplace(r, unique.size()).second) unique.push_back(r);
    }
    std::deque<StoredResult> kept;
    uint64_t bytes = 0;
    for (StoredResult& entry : exchange_->store) {
      if (ranks.contains(entry.result.request) && all_hold(entry.flags)) {
        bytes = saturating_add(bytes, entry.size);
        kept.push_back(std::move(entry));
      }
    }
    exchange_->store = std::move(kept);
    exchange_->stored_bytes = bytes;
    for (const RenderRequest& r : exchange_->running) {
      if (!ranks.contains(r)) stale.push_back(r);
    }
    std::unordered_set<RenderRequest, RenderRequestHash> stored;
    for (const StoredResult& entry : exchange_->store) stored.insert(entry.result.request);
    exchange_->wanted = std::move(ranks);
    exchange_->queue.clear();
    for (auto it = unique.rbegin(); it != unique.rend(); ++it) {
      if (!exchange_->running.contains(*it) && !stored.contains(*it)) exchange_->queue.push_back(*it);
    }
  }
  exchange_->changed.notify_all();
  if (!stale.empty()) {
    std::lock_guard lock(pool_->slots_mutex);
    for (auto& slot : pool_->slots) {
      if (slot && std::find(stale.begin(), stale.end(), slot->request) != stale.end()) {
        slot->cancel->set();
        slot->keep->store(false);
      }
    }
  }
  wake_workers();
}

namespace {

// A job over the limit on the shared parse that spent most of its time
// waiting for the parse while another job held it is retried on a parse of
// its own; one that ran past the limit by itself would only overrun again,
// so it is reported at once.
bool retry_after_time_out(const RenderJob& job, std::chrono::steady_clock::time_point now) {
  if (job.phase != JobPhase::SharedDocument) return false;
  if (!job.waits) return true;
  return 2 * job.waits->waited(now) > now - job.started;
}

}  // namespace

void Renderer::check_time_limit() {
  struct TimedOut {
    RenderJob job;
    bool retry = false;
  };
  std::vector<TimedOut> timed_out;
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard slots_lock(pool_->slots_mutex);
    std::lock_guard retire_lock(pool_->retire_mutex);
    for (size_t i = 0; i < pool_->slots.size(); ++i) {
      auto& slot = pool_->slots[i];
      if (!slot || slot->phase == JobPhase::Untimed || now < slot->started) continue;
      if (now - slot->started <= time_limit_) continue;
      RenderJob job = std::move(*slot);
      slot.reset();
      job.cancel->set();
      job.keep->store(false);
      if (i < pool_->retire_flags.size()) pool_->retire_flags[i]->store(true);
      const bool retry = retry_after_time_out(job, now);
      timed_out.push_back(TimedOut{std::move(job), retry});
    }
  }
  if (timed_out.empty()) return;
  {
    std::lock_guard lock(abandoned_mutex_);
    abandoned_ = saturating_add(abandoned_, timed_out.size());
  }
  for (const TimedOut& out : timed_out) {
    const RenderJob& job = out.job;
    pool_->invalidate_shared_document();
    if (out.retry) {
      exchange_->requeue_and_notify(job.request);
    } else {
      {
        std::lock_guard lock(pool_->skip_mutex);
        pool_->skip.insert({job.request.page, job.request.kind});
      }
      RenderResult message = message_result(job.request, timeout_message(job.request, time_limit_));
      const uint64_t size = estimated_size(message);
      bool stored = false;
      {
        std::lock_guard lock(exchange_->mutex);
        exchange_->running.erase(job.request);
        if (!exchange_->stopped && exchange_->wanted.contains(job.request)) {
          while (!exchange_->store.empty() && !exchange_->has_room_locked(size)) {
            StoredResult oldest = std::move(exchange_->store.back());
            exchange_->store.pop_back();
            exchange_->stored_bytes -= std::min(exchange_->stored_bytes, oldest.size);
            exchange_->requeue_locked(oldest.result.request);
          }
          exchange_->stored_bytes = saturating_add(exchange_->stored_bytes, size);
          exchange_->store.push_front(StoredResult{std::move(message), {}, size});
          stored = true;
        }
      }
      if (stored) exchange_->changed.notify_all();
    }
    std::lock_guard lock(respawn_mutex_);
    if (respawn_budget_ > 0 && spawn_worker()) --respawn_budget_;
  }
}

std::optional<RenderResult> Renderer::all_workers_stuck() {
  size_t handles = 0;
  {
    std::lock_guard lock(handles_mutex_);
    handles = handles_.size();
  }
  if (handles == 0) return std::nullopt;
  {
    std::lock_guard lock(abandoned_mutex_);
    if (abandoned_ < handles) return std::nullopt;
  }
  std::optional<RenderRequest> request = exchange_->take_job();
  if (!request) return std::nullopt;
  exchange_->finish_running(*request);
  return message_result(*request,
                        "all render workers exceeded their time limits; close and reopen the document to try again");
}

std::optional<RenderResult> Renderer::poll() {
  if (sync_) {
    std::optional<RenderRequest> request = exchange_->take_job();
    if (!request) return std::nullopt;
    RenderResult result = sync_->run(*request);
    exchange_->finish_running(*request);
    return result;
  }
  check_time_limit();
  std::optional<RenderResult> answer;
  {
    std::lock_guard lock(exchange_->mutex);
    auto& store = exchange_->store;
    while (!store.empty()) {
      size_t best = 0;
      uint64_t best_rank = exchange_->rank_locked(store[0].result.request);
      for (size_t i = 1; i < store.size(); ++i) {
        const uint64_t rank = exchange_->rank_locked(store[i].result.request);
        if (rank < best_rank) {
          best = i;
          best_rank = rank;
        }
      }
      StoredResult entry = std::move(store[best]);
      store.erase(store.begin() + static_cast<ptrdiff_t>(best));
      exchange_->stored_bytes -= std::min(exchange_->stored_bytes, entry.size);
      const bool wanted = exchange_->wanted.contains(entry.result.request);
      if (wanted && all_hold(entry.flags)) {
        answer = std::move(entry.result);
        break;
      }
      if (wanted) exchange_->requeue_locked(entry.result.request);
    }
  }
  exchange_->changed.notify_all();
  wake_workers();
  if (answer) return answer;
  return all_workers_stuck();
}

Renderer::~Renderer() {
  {
    std::lock_guard slots_lock(pool_->slots_mutex);
    for (auto& slot : pool_->slots) {
      if (slot) {
        slot->cancel->set();
        slot->keep->store(false);
      }
    }
  }
  {
    std::lock_guard lock(pool_->retire_mutex);
    for (auto& flag : pool_->retire_flags) flag->store(true);
  }
  {
    std::lock_guard lock(doorbells_mutex_);
    for (auto& bell : doorbells_) bell->close();
    doorbells_.clear();
  }
  {
    std::lock_guard lock(exchange_->mutex);
    exchange_->stopped = true;
    exchange_->queue.clear();
    exchange_->wanted.clear();
    exchange_->store.clear();
    exchange_->stored_bytes = 0;
  }
  exchange_->changed.notify_all();
  // The worker threads are never joined: they end on their own.
}

std::vector<WorkerHandle> Renderer::shutdown(std::unique_ptr<Renderer> renderer) {
  if (!renderer) return {};
  std::vector<WorkerHandle> handles;
  {
    std::lock_guard lock(renderer->handles_mutex_);
    handles = std::move(renderer->handles_);
    renderer->handles_.clear();
  }
  renderer.reset();
  return handles;
}

size_t Renderer::live_worker_count() const {
  std::lock_guard lock(handles_mutex_);
  return static_cast<size_t>(
      std::count_if(handles_.begin(), handles_.end(), [](const WorkerHandle& h) { return !h.is_finished(); }));
}

}  // namespace quillet::render
