#pragma once
// The page walk with its limits as parameters, so that tests can reach them
// with small trees; page_list walks with the named limits.

#include <cstdint>
#include <vector>

#include "pages/pages.hpp"

namespace quillet::pages::detail {

struct WalkLimits {
  uint64_t max_references = kMaxFollowedReferences;
  uint64_t copy_budget = kCopyBudget;
};

std::vector<PageRef> page_list(const cos::Document& doc, WalkLimits limits);

}  // namespace quillet::pages::detail
