#pragma once
// abort() and a failed assert() end the process by SIGABRT without unwinding;
// the text a failed assert() prints goes to C stderr, which is captured. So
// that this evidence is not lost with the process, the dying thread's
// captured output is written to standard output first, as for a failure that
// reaches std::terminate.

namespace harness::engine {

// When capture is on: installs the SIGABRT handler that writes the calling
// thread's captured output to standard output, stops capturing and lets the
// signal end the process as it would have. Async-signal-safe; the tool's
// child start resets it. Installed once; later calls do nothing.
void install_abort_flush();

}  // namespace harness::engine
