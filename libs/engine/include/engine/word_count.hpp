#pragma once
// Tagged content the word count can leave out: for each page, the
// marked-content identifiers of structure elements that are tables, code
// blocks or figures. Reads the document's structure tree from a private,
// read-only copy opened from the session's bytes; never changes anything.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "cos/object.hpp"
#include "crypt/secret.hpp"

namespace quillet::engine {

// Limits of the structure-tree walk.
inline constexpr uint64_t kMaxStructureEntries = 100000;  // processed, and waiting on the stack
inline constexpr uint32_t kMaxStructureDepth = 128;
inline constexpr uint32_t kMaxRoleMapSteps = 32;
inline constexpr int64_t kMaxMcid = 2147483647;

struct ExclusionKinds {
  bool tables = false;   // Table, TR, TH, TD, THead, TBody, TFoot
  bool code = false;     // Code
  bool figures = false;  // Figure
};

struct WordCountExclusions {
  // Page index (position in the page list) -> MCIDs to leave out; pages
  // without any have no entry.
  std::map<uint64_t, std::set<uint32_t>> mcids_by_page;
  // Some tagged content could not be classified safely and stays counted.
  bool approximate = false;
  friend bool operator==(const WordCountExclusions&, const WordCountExclusions&) = default;
};

// The exclusions of a document given by its file bytes and open password.
// The only failure is a document that does not open: the open error's text.
// Runs on any thread.
std::expected<WordCountExclusions, std::string> word_count_exclusions(const cos::SharedBytes& file,
                                                                      const std::optional<crypt::SecretBytes>& password,
                                                                      ExclusionKinds kinds);

}  // namespace quillet::engine
