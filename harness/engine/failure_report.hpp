#pragma once
// The failure report a case's failure writes into its captured output, and
// the runner's own failures on the main thread, in the same layout.

#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "harness/engine/backtrace.hpp"

namespace harness::engine {

// A failure as the report shows it: message and where it was raised.
struct FailureRecord {
    std::string message;
    std::string path;
    unsigned line = 0;
    unsigned column = 0;

    static FailureRecord at(std::string message, const std::source_location& location);
};

// The one line written after the first failure of the process while
// backtraces are off.
inline constexpr std::string_view backtrace_hint = "note: set HARNESS_BACKTRACE=1 to display a backtrace\n";

// "\nthread 'T' (I) panicked at P:L:C:\n" message "\n", built around the
// message taken over (in place while its room lasts). Pure.
std::string failure_header_text(std::string_view thread_name, long thread_id, FailureRecord failure);

// Writes the report of `failure` raised on the calling thread into its
// capture buffer, or to standard error when none is installed: the header,
// then the hint (first failure of the process, backtraces off) or a backtrace
// (backtraces on: `frames` when given, else the current stack).
void report_failure(FailureRecord failure, const std::optional<Frames>& frames = std::nullopt);

// A failure of the runner itself (bad setting, thread that cannot be made):
// run_main reports it on the main thread and ends with status 101.
struct RunnerFailure {
    FailureRecord failure;
};

[[noreturn]] void raise_runner_failure(std::string message,
                                       std::source_location location = std::source_location::current());

// For a process about to end: writes `bytes` straight to standard output,
// unbuffered; a failed write is not reported (nobody is left to tell).
void write_all_to_stdout(std::string_view bytes);

// When capture is on: for a failure that cannot unwind, the dying thread's
// captured output goes to standard output and capture stops before the
// previous terminate handler runs. Installed once; later calls do nothing.
void install_terminate_flush();

}  // namespace harness::engine
