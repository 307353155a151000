#include "harness/engine/process_hygiene.hpp"

namespace harness::engine {

// Nothing to settle on Windows: a write into a closed pipe is an error of that
// write (there is no SIGPIPE), and a missing standard handle is never reused
// by a file the runner opens later, as a POSIX descriptor number would be.
void settle_process_basics() {}

}  // namespace harness::engine
