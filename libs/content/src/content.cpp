#include "content/content.hpp"

namespace quillet::content {

namespace {

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// A number token whose failed read ran further than this is skipped whole.
constexpr size_t kLongNumberToken = 64;

// Bytes that may be re-read after failed operands, per byte of data (plus a
// constant), before a failed operand is skipped whole instead of one byte at
// a time. Real content never comes near it; it stops runs such as
// "[[[[..." or "<<<<..." from costing time quadratic in their length.
constexpr uint64_t kRereadPerByte = 4;
constexpr uint64_t kRereadBase = 1 << 16;

}  // namespace

ContentScanner::ContentScanner(ByteView data, std::span<const uint64_t> positions)
    : data_(data), parser_(data), positions_(positions), comment_flags_(positions.size(), FlagPair{0, 0}) {}

void ContentScanner::flag_comments(size_t from, size_t to) {
  const char* d = data_.data();
  size_t i = from;
  while (i < to && next_position_ < positions_.size()) {
    if (d[i] != '%') {
      ++i;
      continue;
    }
    const size_t c = i;
    size_t e = c;
    while (e < to && d[e] != '\r' && d[e] != '\n') ++e;
    while (next_position_ < positions_.size()) {
      uint64_t position = positions_[next_position_];
      uint64_t g = position == 0 ? 0 : position - 1;
      if (g >= e) break;  // lies further on
      if (g >= c) {
        comment_flags_[next_position_].second = 1;
        if (next_position_ + 1 < comment_flags_.size()) comment_flags_[next_position_ + 1].first = 1;
      }
      ++next_position_;
    }
    i = e;
  }
}

std::optional<Operation> ContentScanner::next_operation() {
  const size_t n = data_.size();
  while (true) {
    const size_t j = parser_.pos;
    parser_.skip_whitespace();
    const size_t d = parser_.pos;
    if (next_position_ < positions_.size() && j < d) flag_comments(j, d);

    if (d >= n) {
      skipped_ += stack_.size();
      stack_.clear();
      first_operand_.reset();
      return std::nullopt;
    }

    const unsigned char ch = static_cast<unsigned char>(data_[d]);
    if (ch == '(' || ch == '+' || ch == '-' || ch == '.' || ch == '/' || ch == '<' || ch == '[' || is_digit(ch)) {
      parser_.count = 0;
      auto operand = parser_.parse_object(0);
      if (operand) {
        if (!first_operand_) first_operand_ = d;
        stack_.push_back(std::move(*operand));
        continue;
      }
      const size_t stop = parser_.pos;
      if (ch == '(') {
        skipped_ += n - d;  // unterminated string: nothing after it is read
        parser_.pos = n;
      } else if (ch != '/' && ch != '<' && ch != '[' && stop > d + kLongNumberToken) {
        skipped_ += stop - d;
      } else if (stop > d + 1 && reread_ + (stop - d) > kRereadPerByte * n + kRereadBase) {
        skipped_ += stop - d;
      } else {
        // Skip the first byte only; what follows is read again as tokens.
        if (stop > d) reread_ += stop - d;
        skipped_ += 1;
        parser_.pos = d + 1;
      }
      continue;
    }
    if (ch == ')' || ch == '>' || ch == ']' || ch == '{' || ch == '}') {
      skipped_ += 1;
      parser_.pos = d + 1;
      continue;
    }

    ByteView keyword = parser_.read_regular();
    if (keyword == "null" || keyword == "true" || keyword == "false") {
      if (!first_operand_) first_operand_ = d;
      stack_.push_back(keyword == "null" ? cos::Object::null() : cos::Object::boolean(keyword == "true"));
      continue;
    }
    if (keyword == "BI") {
      InlineImageRead read = read_inline_image(data_, d, d + 2);
      inline_fallbacks_ += read.fallback;
      parser_.pos = static_cast<size_t>(read.end);
      stack_.clear();  // operands before BI belong to nothing
      if (!read.image) {
        skipped_ += read.end > d ? read.end - d : 0;
        first_operand_.reset();
        continue;
      }
      Operation op;
      op.operator_ = "BI";
      op.inline_image = std::move(read.image);
      op.start = first_operand_.value_or(d);
      op.end = read.end;
      first_operand_.reset();
      return op;
    }
    Operation op;
    op.operator_ = Bytes(keyword);
    op.operands = std::move(stack_);
    stack_.clear();
    op.start = first_operand_.value_or(d);
    op.end = parser_.pos;
    first_operand_.reset();
    return op;
  }
}

Content Content::parse(ByteView data, std::span<const uint64_t> positions) {
  Content content;
  content.operations.reserve(4);
  ContentScanner scanner(data, positions);
  while (auto op = scanner.next_operation()) content.operations.push_back(std::move(*op));
  content.comment_flags = std::move(scanner.comment_flags());
  content.skipped = scanner.skipped();
  content.inline_fallbacks = scanner.inline_fallbacks();
  return content;
}

}  // namespace quillet::content
