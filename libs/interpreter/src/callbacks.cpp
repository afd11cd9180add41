#include "interpreter/callbacks.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace quillet::interpreter {

std::vector<SharedBytes> builtin_japanese_faces() {
  // The fonts library carries no face that lists Japanese, so the list is
  // empty and every Japanese query falls through to the interpreter's faces.
  return {};
}

FontResolver::FontResolver(FontLookup fallback, JapaneseFaces japanese)
    : fallback_(std::move(fallback)), japanese_(std::move(japanese)) {}

FontAnswer FontResolver::forward(const FontQuery& query) const {
  if (!fallback_) return std::nullopt;
  return fallback_(query);
}

namespace {

// Whether a Japanese CID font without its own program wants the mincho-like
// (serif) fallback: "min" decides first, gothic-like names refuse, and
// without a hint the interpreter's serif flag decides.
bool wants_japanese_face(const FontQuery& query) {
  std::string name = query.postscript_name.value_or(std::string());
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const std::string_view n(name);
  if (n.find("min") != std::string_view::npos) return true;
  for (std::string_view hint : {"goth", "kakugo", "kozgo", "kaku", "maru"}) {
    if (n.find(hint) != std::string_view::npos) return false;
  }
  return query.serif;
}

}  // namespace

FontAnswer resolve_font(const FontResolver& resolver, const FontQuery& query) {
  if (query.kind == FontQuery::Kind::Standard || query.collection != CharacterCollection::Japan1) {
    return resolver.forward(query);
  }
  if (!wants_japanese_face(query)) return resolver.forward(query);
  std::vector<SharedBytes> faces;
  if (resolver.japanese_faces()) faces = resolver.japanese_faces()();
  if (faces.empty() || !faces.front()) return resolver.forward(query);
  return FontFile{faces.front(), 0};
}

void WarningList::add(uint8_t code) {
  std::lock_guard lock(mutex_);
  if (std::find(codes_.begin(), codes_.end(), code) == codes_.end()) codes_.push_back(code);
}

std::vector<uint8_t> WarningList::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(codes_, {});
}

std::vector<uint8_t> WarningList::snapshot() const {
  std::lock_guard lock(mutex_);
  return codes_;
}

void collect_warning(WarningList& list, uint8_t value) {
  if (value < 2) return;
  list.add(value == 2 ? 0 : 1);
}

void CancelFlag::set() noexcept {
  std::lock_guard lock(mutex_);
  set_.store(true, std::memory_order_release);
  if (word_) std::atomic_ref<int>(*word_).store(1, std::memory_order_relaxed);
}

void CancelFlag::attach(int* abort_word) noexcept {
  std::lock_guard lock(mutex_);
  word_ = abort_word;
  if (word_ && set_.load(std::memory_order_acquire)) std::atomic_ref<int>(*word_).store(1, std::memory_order_relaxed);
}

void CancelFlag::detach() noexcept {
  std::lock_guard lock(mutex_);
  word_ = nullptr;
}

void LockWaits::begin(Clock::time_point now) noexcept {
  std::lock_guard lock(mutex_);
  if (!since_) since_ = now;
}

void LockWaits::end(Clock::time_point now) noexcept {
  std::lock_guard lock(mutex_);
  if (since_ && now > *since_) total_ += now - *since_;
  since_.reset();
}

std::chrono::nanoseconds LockWaits::waited(Clock::time_point now) const noexcept {
  std::lock_guard lock(mutex_);
  return since_ && now > *since_ ? total_ + (now - *since_) : total_;
}

bool text_debug_enabled() {
  // A function-local static is initialised once, under the compiler's guard.
  static const bool enabled = std::getenv("QUILLET_TEXT_DEBUG") != nullptr;
  return enabled;
}

std::string panic_message(std::exception_ptr crash) {
  if (!crash) return "unknown panic";
  try {
    std::rethrow_exception(crash);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s ? std::string(s) : std::string("unknown panic");
  } catch (...) {
    return "unknown panic";
  }
}

}  // namespace quillet::interpreter
