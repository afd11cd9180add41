#pragma once
// What every end-to-end test file of the program starts with: the program
// under test (its build passes the path as QUILLET_BINARY), the harness's
// names, and the X tools run against the test's own display. Included by
// the one source file of each e2e test executable.

#include <string>
#include <vector>

#include "testsupport/e2e.hpp"

namespace quillet::testsupport::e2e {
const char* quillet_binary() { return QUILLET_BINARY; }

// An X tool's standard output, run on the session's display.
inline std::string x_tool(Session& session, std::vector<std::string> args) {
  args.insert(args.begin(), "env");
  args.insert(args.begin() + 1, "DISPLAY=" + session.display());
  return tool_output(args, 20);
}
}  // namespace quillet::testsupport::e2e

using namespace quillet::testsupport;
using namespace quillet::testsupport::e2e;
