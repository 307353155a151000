#pragma once
// A clean end for an interrupted run.

namespace harness::engine {

// Starts one thread that waits for an interrupt (SIGINT, SIGTERM or SIGHUP
// where the platform has them; one the process was started with ignored stays
// ignored and is not watched). On the first one it ends every live tool
// process, removes every live sandbox, and then ends the process by that same
// signal, so the shell sees the usual status. A repeat within the first second
// of that clean-up is the same interruption (GNU `timeout` signals the
// process and then its group) and changes nothing; a later one ends the
// process by that signal at once, after ending every tool still running.
// Nothing runs inside a signal handler. Call
// on the main thread before any other thread exists: the signals are blocked
// in the calling thread, and every thread started later inherits that. If the
// thread cannot be started the signals keep their default action. Later calls
// do nothing.
void start_interrupt_watch();

}  // namespace harness::engine
