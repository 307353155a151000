#include "harness/engine/orphan_adoption.hpp"

namespace harness::engine {

// POSIX has no way to adopt another process's orphans: a descendant that left
// its tool's process group is reparented to the system's init and stays out
// of reach. A port does better with the system's own facility: FreeBSD's
// procctl(PROC_REAP_ACQUIRE) makes this process the reaper, and
// PROC_REAP_KILL ends every descendant at once; macOS has neither.
bool start_adopting_orphans() { return false; }

EndedOrphans end_adopted_orphans() { return {}; }

}  // namespace harness::engine
