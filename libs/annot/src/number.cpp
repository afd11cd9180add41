#include "annot/number.hpp"

#include <cmath>

#include <fmt/core.h>

namespace quillet::annot {

std::string fmt_num(double value) {
  if (std::fabs(value) < 0.0005) value = 0;
  std::string text = fmt::format("{:.3f}", value);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  if (text == "-0") text = "0";
  return text;
}

}  // namespace quillet::annot
