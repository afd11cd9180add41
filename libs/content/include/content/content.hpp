#pragma once
// Content streams: reading them as operations (inline images included),
// writing operations back, and small helpers for the editors.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "cos/object.hpp"
#include "cos/parser.hpp"

namespace quillet::content {

using cos::Bytes;
using cos::ByteView;

// An inline image (BI ... ID ... EI) as written: the dictionary with its keys
// unexpanded, and the raw, still filtered data.
struct InlineImage {
  cos::Dictionary dict;
  Bytes data;
  friend bool operator==(const InlineImage&, const InlineImage&) = default;
};

// One content-stream operation: an operator with the operands written before
// it. [start, end) is its source text in the parsed bytes.
struct Operation {
  Bytes operator_;  // the keyword as written ("Tj", "cm", "BI", ...)
  std::vector<cos::Object> operands;
  std::optional<InlineImage> inline_image;  // only on "BI"
  uint64_t start = 0;                       // first operand, else the operator
  uint64_t end = 0;                         // just past the operator; for "BI" just past its EI

  Operation() = default;
  // An operation built in code: no image, start and end 0.
  explicit Operation(ByteView op, std::vector<cos::Object> operands = {})
      : operator_(op), operands(std::move(operands)) {}

  // Appends the operation as content-stream syntax.
  void write_to(Bytes& out) const;

  friend bool operator==(const Operation&, const Operation&) = default;
};

// Two flags: the segment begins inside a comment, and it ends inside one.
using FlagPair = std::pair<uint8_t, uint8_t>;

// A page's content streams joined for editing: each stream's decoded bytes
// followed by one space, and the offset just past each stream's space.
struct JoinedContent {
  Bytes bytes;
  std::vector<uint64_t> stream_ends;
};

// The result of reading one content stream. Reading never fails: what could
// not be read is skipped and counted.
struct Content {
  std::vector<Operation> operations;
  // One pair per position passed to parse.
  std::vector<FlagPair> comment_flags;
  // Zero exactly when nothing was skipped.
  uint64_t skipped = 0;
  // Inline images whose end was settled by this module's own rules (or that
  // could not be read).
  uint64_t inline_fallbacks = 0;

  // `positions`: ascending offsets into data (a joined content's stream ends).
  static Content parse(ByteView data, std::span<const uint64_t> positions = {});

  // comment_flags, padded with zero pairs to one pair per stream of joined.
  std::vector<FlagPair> flags_padded(const JoinedContent& joined) const;
};

// The operation-by-operation reader behind Content::parse.
class ContentScanner {
 public:
  ContentScanner(ByteView data, std::span<const uint64_t> positions);

  // The next operation, or none at the end of the data.
  std::optional<Operation> next_operation();

  std::vector<FlagPair>& comment_flags() { return comment_flags_; }
  uint64_t skipped() const { return skipped_; }
  uint64_t inline_fallbacks() const { return inline_fallbacks_; }

 private:
  void flag_comments(size_t from, size_t to);

  ByteView data_;
  cos::Parser parser_;
  std::span<const uint64_t> positions_;
  size_t next_position_ = 0;
  std::vector<FlagPair> comment_flags_;
  std::vector<cos::Object> stack_;
  std::optional<uint64_t> first_operand_;
  uint64_t skipped_ = 0;
  uint64_t inline_fallbacks_ = 0;
  // Bytes re-read after failed operands (bounds the work on hostile input).
  uint64_t reread_ = 0;
};

// ---- Inline images ----------------------------------------------------------

struct InlineImageRead {
  std::optional<InlineImage> image;
  uint64_t end = 0;      // where scanning resumes
  uint8_t fallback = 0;  // 1 when this module's own rules settled the end
};

// Reads the inline image whose "BI" keyword is at `bi`; `after_bi` is the
// offset just past it.
InlineImageRead read_inline_image(ByteView data, uint64_t bi, uint64_t after_bi);

// The first EI from `start` that can end inline image data: (data end, offset
// just past the EI). `marker` is the filter's end-of-data marker, if any.
std::optional<std::pair<uint64_t, uint64_t>> find_inline_image_end(ByteView data, uint64_t start, ByteView marker);

// ---- Serialisation and helpers ----------------------------------------------

// The operations written one after another.
Bytes serialize(std::span<const Operation> operations);

// Index of the stream of `joined` that holds the byte at `offset`.
uint64_t stream_index_at(const JoinedContent& joined, uint64_t offset);

// [a b c d e f]: (x, y) maps to (a·x + c·y + e, b·x + d·y + f).
using Matrix = std::array<double, 6>;
// [x0 y0 x1 y1], two opposite corners in any order.
using Rect = std::array<double, 4>;

// The six numbers of cm, Tm and the like; none unless exactly six numbers.
std::optional<Matrix> matrix_operands(std::span<const cos::Object> operands);
// The last six operands as a matrix (the numbers of c, say), earlier operands
// ignored; none when fewer than six or one of them is not a number.
std::optional<Matrix> matrix_from_trailing_operands(std::span<const cos::Object> operands);
// The last four operands as numbers (re, v, y); none when fewer than four or
// one of them is not a number.
std::optional<std::array<double, 4>> last_four_numbers(std::span<const cos::Object> operands);
// Bounding box [min x, min y, max x, max y] of the transformed rectangle.
Rect transform_rect(const Matrix& m, const Rect& r);

}  // namespace quillet::content
