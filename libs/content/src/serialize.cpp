#include <algorithm>
#include <cmath>
#include <limits>

#include "content/content.hpp"
#include "cos/writer.hpp"

namespace quillet::content {

void Operation::write_to(Bytes& out) const {
  if (!inline_image) {
    for (const auto& operand : operands) {
      cos::write_to(operand, out);
      out.push_back(' ');
    }
    out += operator_;
    out.push_back('\n');
    return;
  }
  out += "BI";
  for (const auto& [key, value] : inline_image->dict) {
    out.push_back(' ');
    cos::write_name(key, out);
    out.push_back(' ');
    cos::write_to(value, out);
  }
  out += " ID ";
  out += inline_image->data;
  out += "\nEI\n";
}

Bytes serialize(std::span<const Operation> operations) {
  Bytes out;
  for (const auto& op : operations) op.write_to(out);
  return out;
}

std::vector<FlagPair> Content::flags_padded(const JoinedContent& joined) const {
  std::vector<FlagPair> flags = comment_flags;
  if (flags.size() < joined.stream_ends.size()) flags.resize(joined.stream_ends.size(), FlagPair{0, 0});
  return flags;
}

uint64_t stream_index_at(const JoinedContent& joined, uint64_t offset) {
  const auto& ends = joined.stream_ends;
  if (ends.empty()) return 0;
  auto count = static_cast<uint64_t>(std::upper_bound(ends.begin(), ends.end(), offset) - ends.begin());
  return std::min<uint64_t>(count, ends.size() - 1);
}

std::optional<Matrix> matrix_operands(std::span<const cos::Object> operands) {
  if (operands.size() != 6) return std::nullopt;
  Matrix m{};
  for (size_t i = 0; i < 6; ++i) {
    if (auto v = operands[i].as_integer()) {
      m[i] = static_cast<double>(*v);
    } else if (auto r = operands[i].as_real()) {
      m[i] = *r;
    } else {
      return std::nullopt;
    }
  }
  return m;
}

std::optional<Matrix> matrix_from_trailing_operands(std::span<const cos::Object> operands) {
  if (operands.size() < 6) return std::nullopt;
  return matrix_operands(operands.last(6));
}

std::optional<std::array<double, 4>> last_four_numbers(std::span<const cos::Object> operands) {
  if (operands.size() < 4) return std::nullopt;
  std::array<double, 4> out{};
  for (size_t i = 0; i < 4; ++i) {
    const auto n = operands[operands.size() - 4 + i].as_number();
    if (!n) return std::nullopt;
    out[i] = *n;
  }
  return out;
}

Rect transform_rect(const Matrix& m, const Rect& r) {
  const double xs[2] = {r[0], r[2]};
  const double ys[2] = {r[1], r[3]};
  constexpr double kMax = std::numeric_limits<double>::max();
  double min_x = kMax, min_y = kMax, max_x = -kMax, max_y = -kMax;
  for (double y : ys) {
    for (double x : xs) {
      const double tx = m[0] * x + m[2] * y + m[4];
      const double ty = m[1] * x + m[3] * y + m[5];
      if (!std::isnan(tx)) {
        min_x = std::min(min_x, tx);
        max_x = std::max(max_x, tx);
      }
      if (!std::isnan(ty)) {
        min_y = std::min(min_y, ty);
        max_y = std::max(max_y, ty);
      }
    }
  }
  return {min_x, min_y, max_x, max_y};
}

}  // namespace quillet::content
