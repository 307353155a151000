#pragma once
// How one case ended, and the counters and lists of a run.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/core/case.hpp"

namespace harness::report {

using Duration = std::chrono::nanoseconds;

struct BenchSummary {
    std::uint64_t median_ns = 0;
    std::uint64_t deviation_ns = 0;
    std::uint64_t mib_per_second = 0;
    std::uint64_t total_ns = 0;  // time of all iterations; the JUnit report shows it
};

struct Outcome {
    enum class Kind { ok, failed, failed_with_note, ignored, measured, time_limit_failed };
    Kind kind = Kind::ok;
    std::string note;     // failed_with_note only
    BenchSummary bench;   // measured only

    static Outcome ok() { return {Kind::ok, {}, {}}; }
    static Outcome failed() { return {Kind::failed, {}, {}}; }
    static Outcome failed_with(std::string note) { return {Kind::failed_with_note, std::move(note), {}}; }
    static Outcome ignored() { return {Kind::ignored, {}, {}}; }
    static Outcome time_limit_failed() { return {Kind::time_limit_failed, {}, {}}; }
};

// The timing summary of a measured result, as pretty, terse and the log show it.
std::string bench_summary_text(const BenchSummary& bench);

// The descriptor's ignore message, or nullopt when it has none (neither the
// flag nor any text is set).
std::optional<std::string_view> ignore_message_of(const CaseDescriptor& descriptor);

struct CaseOutput {
    const CaseDescriptor* descriptor = nullptr;
    std::string output;  // captured bytes
};

struct RunTally {
    std::size_t total = 0;
    std::size_t filtered_out = 0;
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t ignored = 0;
    std::size_t measured = 0;
    std::vector<CaseOutput> successes;
    std::vector<CaseOutput> failures;
    std::vector<CaseOutput> time_failures;
    std::vector<CaseOutput> ignores;
    std::optional<Duration> elapsed;
    bool show_output = false;

    // Counts one outcome and appends it to its list (failed with note: the
    // output followed by "note: " and the note).
    void record(const CaseDescriptor& descriptor, const Outcome& outcome, std::string output);
};

struct ListingTally {
    std::size_t tests = 0;
    std::size_t benchmarks = 0;
    std::size_t ignored = 0;
};

}  // namespace harness::report
