#pragma once
// What the process must settle before it does anything else.

namespace harness::engine {

// Ignores SIGPIPE, so that writing to a closed pipe gives an error the runner
// reports (children get the default back when they are started); puts SIGCHLD
// back at its default action, so every tool stays the harness's to wait for
// until it is reaped; and makes sure the standard descriptors 0, 1 and 2 are
// open, on the null device where they were closed, so no file the runner opens
// later can take their place.
// Where the C library allows it, all threads share one heap.
void settle_process_basics();

}  // namespace harness::engine
