#pragma once
// What the process must settle before it does anything else.

namespace harness::engine {

// Ignores SIGPIPE, so that writing to a closed pipe gives an error the runner
// reports (children get the default back when they are started), and makes
// sure the standard descriptors 0, 1 and 2 are open, on the null device where
// they were closed, so no file the runner opens later can take their place.
void settle_process_basics();

}  // namespace harness::engine
