#pragma once
// The one number format of every content stream and DA string the annotation
// code writes.

#include <string>

namespace quillet::annot {

// Fixed notation with at most three decimals, trailing zeros removed, never
// "-0". Callers hand finite values only.
std::string fmt_num(double value);

}  // namespace quillet::annot
