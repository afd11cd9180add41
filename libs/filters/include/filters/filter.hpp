#pragma once
// The vocabulary shared by the stream filters and their callers: filter
// kinds, decode parameters, the library's error and the codec result shape.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace quillet::filters {

using Bytes = std::string;
using ByteView = std::string_view;

// The kind of one stream filter.
class Filter {
 public:
  enum class Kind : uint8_t { Flate, Lzw, AsciiHex, Ascii85, RunLength, Dct, Jpx, Jbig2, CcittFax, Crypt, Other };

  Filter() = default;
  // Any kind; Other made this way has an empty text.
  Filter(Kind kind) : kind_(kind) {}  // NOLINT: implicit so chains read as {Filter::Kind::Flate, params}
  static Filter other(std::string text) {
    Filter f(Kind::Other);
    f.text_ = std::move(text);
    return f;
  }

  // Maps a stream-dictionary or inline-image filter name (one leading '/'
  // allowed, abbreviations accepted, case-sensitive) to its kind; unknown
  // names become Other with the name as lossy UTF-8 text.
  static Filter from_name(std::string_view name);
  // The full PDF name of a kind ("FlateDecode"...); empty for Other.
  static std::string_view full_name(Kind kind);

  Kind kind() const { return kind_; }
  // The full PDF name, or the text of Other.
  std::string_view name() const { return kind_ == Kind::Other ? std::string_view(text_) : full_name(kind_); }
  // Flate, LZW, ASCIIHex, ASCII85 and RunLength are decoded by this library.
  bool decodable() const { return kind_ <= Kind::RunLength; }

  friend bool operator==(const Filter&, const Filter&) = default;

 private:
  Kind kind_ = Kind::Flate;
  std::string text_;
};

// The decode parameters of one filter, unchecked until a codec or predictor
// uses them; whoever reads a stream's parameters fills them in.
struct FilterParams {
  int64_t predictor = 1;
  int64_t colors = 1;
  int64_t bits_per_component = 8;
  int64_t columns = 1;
  int64_t early_change = 1;

  friend bool operator==(const FilterParams&, const FilterParams&) = default;
};

// The error of every operation of the filters library.
class Error {
 public:
  enum class Kind : uint8_t { Corrupt, LimitExceeded, Unsupported };

  static Error corrupt(std::string message, std::string_view filter) {
    Error e(Kind::Corrupt);
    e.text_ = std::move(message);
    e.filter_ = filter;
    return e;
  }
  static Error limit_exceeded(uint64_t limit) {
    Error e(Kind::LimitExceeded);
    e.limit_ = limit;
    return e;
  }
  static Error unsupported(std::string text) {
    Error e(Kind::Unsupported);
    e.text_ = std::move(text);
    return e;
  }

  Kind kind() const { return kind_; }
  // The message of Corrupt, the text of Unsupported.
  const std::string& text() const { return text_; }
  // Corrupt: the full name of the filter whose data was bad.
  const std::string& filter() const { return filter_; }
  // LimitExceeded: the limit in bytes.
  uint64_t limit() const { return limit_; }
  // The display text.
  std::string message() const;

  friend bool operator==(const Error&, const Error&) = default;

 private:
  explicit Error(Kind k) : kind_(k) {}
  Kind kind_;
  std::string text_;
  std::string filter_;
  uint64_t limit_ = 0;
};

// A codec that fails hands back what it had produced before the fault
// (empty for LimitExceeded).
struct CodecFailure {
  Bytes partial;
  Error error;
};
using CodecResult = std::expected<Bytes, CodecFailure>;

inline std::unexpected<CodecFailure> codec_fail(Bytes partial, Error error) {
  return std::unexpected<CodecFailure>(CodecFailure{std::move(partial), std::move(error)});
}
inline std::unexpected<CodecFailure> codec_limit(uint64_t limit) {
  return codec_fail(Bytes(), Error::limit_exceeded(limit));
}

}  // namespace quillet::filters
