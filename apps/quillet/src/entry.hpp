#pragma once
// The whole life of the process on its main thread.

#include <string>

namespace quillet::app {

// Runs the start-up sequence; returns the process's exit status.
int main(int argc, char** argv);

// The process-wide handler of internal errors: logs "internal error: …" under
// the target `quillet` (or writes it to standard error when such records don't
// pass), then lets the process end.
[[noreturn]] void internal_error_hook();

// What went wrong, for the internal-error report: the uncaught exception's type
// and message, or that termination was requested without one.
std::string describe_internal_error();

}  // namespace quillet::app
