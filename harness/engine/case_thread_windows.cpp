#include "harness/engine/case_thread.hpp"

namespace harness::engine {

// Windows threads take no cancellation requests.
void act_on_pending_cancellation() {}

}  // namespace harness::engine
