#pragma once
// Files the interface reads or writes whole. Saving replaces a target through
// a flushed temporary sibling and one rename, so whoever opens the target sees
// the old file or the whole new one; reading takes regular files only, so a
// pipe or a device never blocks the reader or fills memory. Paths are the
// caller's bytes ("/" separated; not necessarily UTF-8).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::ui {

// What a file looked like on disk at one moment. Changes are told by these
// numbers alone, never by the content. Times are in 100 ns units since
// 1601-01-01 UTC; `created` is the inode's change time, which no tool can set
// back, so a rewrite in place that restores the old modification time still
// shows.
struct FileStamp {
  uint64_t size = 0;
  uint64_t created = 0;
  uint64_t modified = 0;

  bool same(const FileStamp& other) const { return *this == other; }
  friend bool operator==(const FileStamp&, const FileStamp&) = default;

  // The stamp of the file a path names, links followed; none when its
  // metadata can't be read or it is not a regular file (a folder, a device,
  // a pipe).
  static std::optional<FileStamp> of_path(const std::string& path);
};

namespace files {

// An I/O failure. The routine's own refusals have fixed texts; everything
// else is the system's message for the failed step's error code.
class Error {
 public:
  enum class Kind : uint8_t {
    // The target is a regular file without the owner's write bit.
    ReadOnly,
    // Every temporary name tried already exists.
    NamesTaken,
    // A read of something that is not a regular file (a pipe, a device, a
    // folder).
    NotRegularFile,
    // The system's failure of one step, by its error number.
    System,
  };

  static Error read_only() { return Error(Kind::ReadOnly, 0); }
  static Error names_taken() { return Error(Kind::NamesTaken, 0); }
  static Error not_regular_file() { return Error(Kind::NotRegularFile, 0); }
  static Error system(int code) { return Error(Kind::System, code); }

  Kind kind() const { return kind_; }
  // The error number of a System failure; 0 otherwise.
  int code() const { return code_; }
  // "the file is read-only; save a copy with Save As", "every temporary file
  // name tried is taken", "not a regular file", or the system's message
  // followed by " (os error N)".
  std::string message() const;
  friend bool operator==(const Error&, const Error&) = default;

 private:
  Error(Kind kind, int code) : kind_(kind), code_(code) {}
  Kind kind_;
  int code_;
};

// At most this many temporary names are tried for one save.
inline constexpr int kTemporaryNameAttempts = 16;
// The target's name inside a temporary name is cut to this many UTF-8 bytes
// (whole characters).
inline constexpr size_t kTemporaryNameBytes = 128;

// Writes `content` to a new temporary file beside `target`, flushes it, gives
// it the old target's mode bits and renames it onto the target, then flushes
// the folder. Success means the target holds exactly these bytes. A regular
// target without the owner's write bit is refused before anything is
// created; on every other failure the target is left as it was and the
// temporary file is removed.
std::expected<void, Error> save_atomically(const std::string& path, std::string_view content);

// Reads a whole regular file (links followed). Anything else fails at once
// with NotRegularFile, before a byte is read.
std::expected<std::shared_ptr<const std::string>, Error> read_whole_file(const std::string& path);

// Whether two paths name the same file by path arithmetic alone: equal texts,
// or equal after making both absolute against the current folder and
// resolving "." and "..". The file system is not asked; letter case counts;
// an empty path equals only another empty text.
bool same_path(std::string_view a, std::string_view b);

}  // namespace files
}  // namespace quillet::ui
