#pragma once
// The program's own callbacks inside the page interpreter: the font resolver
// asked for fonts a document does not embed, the warning sink, the cancel
// flag, the lock-wait clock, the text debug switch and the text of a caught
// crash.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillet::interpreter {

using SharedBytes = std::shared_ptr<const std::string>;

// The character collections a CID font can declare.
enum class CharacterCollection : uint8_t { Cns1, Gb1, Japan1, Korea1 };

// A font the interpreter asks for. Standard queries are simple fonts asked by
// name; fallback queries are CID fonts the document does not embed.
struct FontQuery {
  enum class Kind : uint8_t { Standard, Fallback };
  Kind kind = Kind::Fallback;
  std::optional<std::string> postscript_name;
  std::optional<CharacterCollection> collection;
  bool serif = false;
  bool bold = false;
  bool italic = false;
};

// A font file and the face to take from it.
struct FontFile {
  SharedBytes data;
  uint32_t face_index = 0;
};
// Nothing: the interpreter uses its own face.
using FontAnswer = std::optional<FontFile>;
using FontLookup = std::function<FontAnswer(const FontQuery&)>;
// The Japanese fallback faces (font files), preferred first.
using JapaneseFaces = std::function<std::vector<SharedBytes>()>;

// The built-in Japanese fallback face list. Empty in this build: the fonts
// library carries no Japanese face.
std::vector<SharedBytes> builtin_japanese_faces();

// Thread-safe: holds no mutable state.
class FontResolver {
 public:
  // `fallback` is the interpreter's default resolver; an empty one answers
  // nothing (the interpreter's own faces).
  explicit FontResolver(FontLookup fallback = {}, JapaneseFaces japanese = builtin_japanese_faces);
  FontAnswer forward(const FontQuery& query) const;
  const JapaneseFaces& japanese_faces() const { return japanese_; }

 private:
  FontLookup fallback_;
  JapaneseFaces japanese_;
};

// Japanese CID fonts the document does not embed get the first Japanese
// fallback face when their name says mincho-like (or, with no hint, when the
// serif flag is set); every other query goes to the default resolver.
FontAnswer resolve_font(const FontResolver& resolver, const FontQuery& query);

// Warning codes of one request: 0 for a minor problem, 1 for a severe one;
// each at most once, in order of first report.
class WarningList {
 public:
  void add(uint8_t code);
  std::vector<uint8_t> take();
  std::vector<uint8_t> snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::vector<uint8_t> codes_;
};

// Values 0 and 1 are ignored; 2 records code 0; 3 and above record code 1.
void collect_warning(WarningList& list, uint8_t value);

// Asks a running interpretation to stop. Setting it also raises the abort
// word of the interpretation attached to it, which MuPDF polls.
class CancelFlag {
 public:
  void set() noexcept;
  bool is_set() const noexcept { return set_.load(std::memory_order_acquire); }
  // For the interpreter layer: the abort word of the run in progress.
  void attach(int* abort_word) noexcept;
  void detach() noexcept;

 private:
  std::atomic<bool> set_{false};
  std::mutex mutex_;
  int* word_ = nullptr;
};

// The time a thread spent waiting for a parsed document, or for the
// interpreter's shared locks, while another thread was using them. A render worker gives each job one, so that a job that overran
// the time limit by itself is told from one that only waited behind it.
class LockWaits {
 public:
  using Clock = std::chrono::steady_clock;
  // For the interpreter layer: a wait for the document starts or ends.
  void begin(Clock::time_point now) noexcept;
  void end(Clock::time_point now) noexcept;
  // The time waited up to `now`, a wait still going on included.
  std::chrono::nanoseconds waited(Clock::time_point now) const noexcept;

 private:
  mutable std::mutex mutex_;
  std::optional<Clock::time_point> since_;
  std::chrono::nanoseconds total_{0};
};

// Waits of the calling thread for a parsed document, or for the interpreter
// while another thread holds it, are counted in `waits` from now on (null:
// not counted). The caller keeps `waits` alive until it calls again.
void count_lock_waits(LockWaits* waits) noexcept;

// QUILLET_TEXT_DEBUG: read once per process on first use; on when the
// variable is defined, whatever its value.
bool text_debug_enabled();

// The text of a caught crash, or "unknown panic".
std::string panic_message(std::exception_ptr crash);

}  // namespace quillet::interpreter
