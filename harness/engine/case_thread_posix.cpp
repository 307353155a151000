/*
 * Ends the calling thread here when an enabled cancellation is pending.
 */
#include "harness/engine/case_thread.hpp"

#include <pthread.h>

namespace harness::engine {

void act_on_pending_cancellation() { ::pthread_testcancel(); }

}  // namespace harness::engine
