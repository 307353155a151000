#pragma once
// Backtraces for failure reports, shown instead of the hint line when
// HARNESS_BACKTRACE is set to anything but "0".

#include <optional>
#include <string>
#include <vector>

namespace harness::engine {

using Frames = std::vector<void*>;

// Whether backtraces are on for this run; off until enable_backtraces.
bool backtraces_enabled();
// Switches backtraces on or off; called once on the main thread, before any
// worker starts, with the answer of the runner's settings lookup.
void enable_backtraces(bool on);

// The calling thread's return addresses, innermost first, starting at
// `innermost` (a return address of the caller, e.g. from
// __builtin_return_address) when it is on the stack; otherwise all of them.
// Starting at a known address, not at a frame count, keeps the frames of
// the backtrace machinery itself out, interceptors included.
Frames capture_frames_from(const void* innermost);

// "stack backtrace:\n" and one line per frame, "  <n>: <demangled symbol>",
// falling back to the module and offset when a frame has no symbol.
std::string format_backtrace(const Frames& frames);

// Failure observer: when backtraces are on, keeps the frames of the check
// that is about to raise a failure, for the report that follows.
void note_failure_site();

// The frames kept by note_failure_site on this thread, if any; clears them.
std::optional<Frames> take_failure_site();

}  // namespace harness::engine
