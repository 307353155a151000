/*
 * Keeps the books of a run and supplies two texts that the reports share. RunTally::record sorts a
 * finished case into a counter and, unless it was measured, a list that the closing sections read
 * later.
 */
#include "harness/report/outcome.hpp"

#include <fmt/format.h>

namespace harness::report {

std::string bench_summary_text(const BenchSummary& bench) {
    std::string text = fmt::format("{} ns/iter (+/- {})", bench.median_ns, bench.deviation_ns);
    // Zero means no throughput: 120, 5 and 0 give "120 ns/iter (+/- 5)", while 300 in the last
    // place adds " = 300 MiB/s".
    if (bench.mib_per_second != 0) {
        text += fmt::format(" = {} MiB/s", bench.mib_per_second);
    }
    return text;
}

// Either sign is enough: text without the flag counts, and the flag without text yields an empty
// message, which differs from nullopt. The result is a view, so the message text must outlive it.
std::optional<std::string_view> ignore_message_of(const CaseDescriptor& descriptor) {
    if (descriptor.has_ignore_message || !descriptor.ignore_message.empty()) {
        return descriptor.ignore_message;
    }
    return std::nullopt;
}

// The lists keep the descriptor's address, so it must stay valid as long as the tally's lists are
// read.
void RunTally::record(const CaseDescriptor& descriptor, const Outcome& outcome, std::string output) {
    switch (outcome.kind) {
    case Outcome::Kind::ok:
        ++passed;
        successes.push_back({&descriptor, std::move(output)});
        break;
    case Outcome::Kind::failed:
        ++failed;
        failures.push_back({&descriptor, std::move(output)});
        break;
    case Outcome::Kind::failed_with_note:
        ++failed;
        // The note joins the case's own output so the failures section shows
        // it in the case's block; no line feed is added after it.
        output += "note: ";
        output += outcome.note;
        failures.push_back({&descriptor, std::move(output)});
        break;
    case Outcome::Kind::time_limit_failed:
        ++failed;
        time_failures.push_back({&descriptor, std::move(output)});
        break;
    case Outcome::Kind::ignored:
        ++ignored;
        ignores.push_back({&descriptor, std::move(output)});
        break;
    case Outcome::Kind::measured:
        ++measured;
        break;
    }
}

}  // namespace harness::report
