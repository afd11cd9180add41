#pragma once
// Hostile PDF files made in code: page trees, streams, images, patterns,
// functions, object streams, outlines and cross-reference chains built to
// exhaust time, memory or stack. The session tests open each one and ask
// every page for pixels and text under the product's bounds; the seed tool
// writes the same files into the fuzzers' seed folders.
//
// Nothing here is committed as a binary: every file is rebuilt from this
// table, so the set and the seeds cannot drift apart.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::testsupport {

// What opening the file must end in (besides the time bound).
enum class HostileOpen : uint8_t {
  Opens,    // a session opens; a damaged structure is repaired or left out
  Refused,  // opening fails with a message
  Either,   // both are sound answers to this file
};

struct HostileFile {
  std::string_view name;  // a file name without extension, unique in the table
  std::string_view what;  // one line: what is hostile about it
  std::string (*build)();
  HostileOpen open = HostileOpen::Opens;
  // The page content the content-stream fuzzer is seeded with (decoded);
  // null where the file's content is nothing special.
  std::string (*content)() = nullptr;
  // Non-empty while the file still breaks a bound that other work is fixing:
  // the tests then report the case as skipped with what they measured,
  // instead of failing. Empty once it holds.
  std::string_view known_failure = {};
};

// The whole set, in a fixed order.
const std::vector<HostileFile>& hostile_files();

// Writes every file as <dir>/open_fuzz/hostile-<name>.pdf and every content
// as <dir>/content_parse_fuzz/hostile-<name>, creating the folders; false
// when something could not be written.
bool write_hostile_seeds(const std::filesystem::path& dir);

// zlib-wrapped Flate data of `data` at the best compression.
std::string flate(std::string_view data);

}  // namespace quillet::testsupport
