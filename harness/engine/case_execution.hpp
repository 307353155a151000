#pragma once
// Running one case on the calling thread: capture, timing, the failure
// report and how the case ended.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "harness/core/case.hpp"
#include "harness/core/run_options.hpp"
#include "harness/report/outcome.hpp"

namespace harness::engine {

// What a worker sends back when its case has ended.
struct Completion {
    std::size_t index = 0;              // position in the run's order
    report::Outcome outcome;
    std::optional<report::Duration> elapsed;    // only with time reporting
    std::string output;                 // captured bytes
};

struct ExecutionSettings {
    bool capture = true;
    std::optional<TimeOptions> time_options;
};

// How a case ended: `raised` holds the message of the failure it raised, if
// any; `elapsed` its run time when timed. Pure.
report::Outcome classify(const CaseDescriptor& descriptor, const std::optional<std::string>& raised,
                 std::optional<report::Duration> elapsed, const std::optional<TimeOptions>& time_options);

// The note of a case whose thread ended inside it (pthread_exit, cancellation).
inline constexpr std::string_view thread_ended_note =
    "the case ended its thread without returning (thread exit or cancellation)";

// Takes the completion of a case that is ending its thread: called on that
// thread, whose end goes on once this returns.
using ThreadEndHandler = std::function<void(Completion)>;

// Runs the case function on the calling thread and reports any failure it
// raises (harness failures, and any other exception as a failure at the
// case's own source position). Never throws for what the case does. A case
// that ends its thread instead of returning fails with `thread_ended_note`
// and its output so far; that completion goes to `thread_ends`, and the
// thread's end continues out of this call.
Completion execute_case(std::size_t index, const CaseDescriptor& descriptor, const ExecutionSettings& settings,
                        const ThreadEndHandler& thread_ends);

}  // namespace harness::engine
