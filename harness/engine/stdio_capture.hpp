#pragma once
// The C streams' part of the per-thread capture.

namespace harness::engine {

// Replaces the process's `stdout` and `stderr` streams by unbuffered streams
// that hand each write to the writing thread's capture buffer, or else to the
// original stream, flushed. Unbuffered, so that no bytes of one thread can
// wait in a buffer that another thread's write would flush. Called once by
// install_capture_streams; where the platform cannot do it, C stdio output
// simply stays uncaptured.
void route_stdio_through_capture();

}  // namespace harness::engine
