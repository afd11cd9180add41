#pragma once
// The request to insert pages of another PDF file, as the engine's action
// carries it. Kept apart from import.hpp so that the action headers stay light.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cos/object.hpp"

namespace quillet::organize {

struct InsertPagesRequest {
  std::string source_path;
  std::optional<std::vector<uint64_t>> page_indices;  // absent: every page in order
  cos::SharedBytes source_bytes;
  uint64_t position = 0;  // before this page of the target
  bool keep_field_names = false;
};

}  // namespace quillet::organize
