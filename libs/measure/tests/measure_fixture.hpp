#pragma once
// The measurement tests build their documents as the annotation tests do.

#include "edit_fixture.hpp"

namespace quillet::measure::testing {

using annot::testing::Fixture;
using annot::testing::pdf;
using annot::testing::pdf_dict;

}  // namespace quillet::measure::testing
