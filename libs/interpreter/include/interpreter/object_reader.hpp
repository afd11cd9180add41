#pragma once
// MuPDF's object reader over a file's bytes, for the document inspection when
// our own document model cannot read a file (or needed repairs to open it).
// Values come in our object model's form.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cos/object.hpp"

namespace quillet::interpreter {

// Nesting levels of a value that are converted; deeper values read as Null.
inline constexpr uint32_t kReaderConversionDepth = 100;

// Not thread-safe: callers use one reader from one thread at a time.
class ObjectReader {
 public:
  // Reads the bytes with the password (absent: none). The bytes must outlive
  // the reader; `keep` may hold them. The reader's message when it cannot
  // read them.
  static std::expected<std::unique_ptr<ObjectReader>, std::string> open(
      std::string_view bytes, std::optional<std::string_view> password,
      std::shared_ptr<const std::string> keep = nullptr);
  ~ObjectReader();
  ObjectReader(const ObjectReader&) = delete;
  ObjectReader& operator=(const ObjectReader&) = delete;

  // The trailer as the reader read it on opening.
  const cos::Dictionary& trailer() const;
  // The object of that number and generation, converted from its direct
  // values (references stay references); a stream carries its raw data.
  // None when the reader has no such object.
  std::optional<cos::Object> load(cos::ObjectId id) const;
  // Whether the reader decrypts the file.
  bool decrypts() const;
  // The decoded data of stream object `num`, at most `limit` bytes (more is
  // an error).
  std::expected<std::string, std::string> decode_stream(uint32_t num, uint64_t limit) const;

  struct Impl;
  explicit ObjectReader(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillet::interpreter
