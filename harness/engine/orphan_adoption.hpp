#pragma once
// What a tool leaves running outlives neither the run nor an interrupt. A
// tool's own process group goes with the tool (the driver ends it); a
// descendant that left the group (`setsid`, a daemon's double fork) is
// reparented when its parent exits, and where the system lets this process
// adopt such orphans (Linux: child subreaper) they become its children: ended
// and reaped when the run ends or is interrupted, with one warning line.
// Where the system cannot (macOS, and a port that has not written its
// facility), nothing but the tools' process groups is ended.
//
// The adopted are children this process did not start: nothing here waits
// for any child but one named by its id, and nothing else in the harness may.

#include <string>
#include <vector>

#include "harness/core/live_registry.hpp"

namespace harness::engine {

// Processes ended in one sweep: how many, and their command names as far as
// known (each once, in the order found).
struct EndedOrphans {
    std::size_t count = 0;
    std::vector<std::string> commands;
};

// The warning for a sweep that ended any, "warning: ended ..." and a line
// feed; empty when it ended none.
std::string ended_orphans_warning(const EndedOrphans& ended);

// For the length of a run: this process adopts orphans, and an interrupt ends
// them once the tools are ended. The destructor ends and reaps whatever was
// adopted and warns about it on standard error. Call once the interrupt
// watch has started, while no tool runs.
class OrphanAdoption {
public:
    OrphanAdoption();
    ~OrphanAdoption();
    OrphanAdoption(const OrphanAdoption&) = delete;
    OrphanAdoption& operator=(const OrphanAdoption&) = delete;

private:
    LiveRegistration registration_;
    bool adopting_ = false;
};

// Platform part. Asks the system to make this process the adopter; false
// where it cannot.
bool start_adopting_orphans();
// Ends (SIGKILL, with the group each leads) and reaps every child that is not
// a tool still owned by a case, until none is left. Only after every case has
// ended, or from the interrupt clean-up (the tools are ended and their owners
// held by then; their ids are reaped here too).
EndedOrphans end_adopted_orphans();

}  // namespace harness::engine
