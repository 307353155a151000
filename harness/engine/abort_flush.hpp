#pragma once
// abort() and a failed assert() end the process by SIGABRT without unwinding;
// the text a failed assert() prints goes to C stderr, which is captured. So
// that this evidence is not lost with the process, the dying thread's
// captured output is written to standard output first, as for a failure that
// reaches std::terminate.

#include <string_view>

namespace harness::engine {

// When capture is on: installs the SIGABRT handler that writes the calling
// thread's captured output to standard output, stops capturing and lets the
// signal end the process as it would have. Async-signal-safe; the tool's
// child start resets it. Installed once; later calls do nothing.
void install_abort_flush();

// A crash inside a case (SIGSEGV, SIGBUS, SIGFPE, SIGILL where the platform
// has them; a stack overflow included) loses no more: a line naming the case
// and the signal, then the case's captured output, reach standard output
// before the signal ends the process as it would have. The handler writes
// only with memory reserved before the crash (each case thread's alternate
// signal stack), and the tool's child start resets it. Installed once.
void install_crash_flush();

// Names the case the calling thread runs for the crash report, for the
// scope's lifetime, and gives the thread its alternate signal stack (once,
// freed when the thread ends). `case_name` must outlive the scope.
class CrashNote {
public:
    explicit CrashNote(std::string_view case_name);
    ~CrashNote();
    CrashNote(const CrashNote&) = delete;
    CrashNote& operator=(const CrashNote&) = delete;
};

}  // namespace harness::engine
