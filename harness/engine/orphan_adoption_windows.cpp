#include "harness/engine/orphan_adoption.hpp"

namespace harness::engine {

// Each tool runs in a job object of its own, and the job, with everything the
// tool started in it, is ended when the tool has exited: nothing is left to
// adopt.
bool start_adopting_orphans() { return false; }

EndedOrphans end_adopted_orphans() { return {}; }

}  // namespace harness::engine
