/*
 * Builds a JSON object as text for run start, case start, long-running notice, case result and run
 * finish, and passes it to write_line. Objects with optional fields are left open by the first
 * format call, get their extra fields appended with a leading comma, and are closed last. Doubled
 * braces in a format string yield one brace, while the closing " }" is appended as plain text and
 * so has a single one.
 */
#include "harness/report/json_formatter.hpp"

#include <fmt/format.h>

#include "harness/report/decimal.hpp"
#include "harness/report/json_escape.hpp"
#include "harness/core/utf8.hpp"

namespace harness::report {

// The line feed joins the text before the write, so both go out together. The flush hands the
// event on at once instead of holding it until a later one.
void JsonFormatter::write_line(std::string line) {
    line += "\n";
    sink_.write(line);
    sink_.flush();
}

// Without a seed the field is left out rather than written as null. A count of 3 and seed 42 give
// { "type": "suite", "event": "started", "test_count": 3, "shuffle_seed": 42 }.
void JsonFormatter::run_start(std::size_t count, std::optional<std::uint64_t> shuffle_seed) {
    std::string line = fmt::format(R"({{ "type": "suite", "event": "started", "test_count": {})", count);
    if (shuffle_seed) {
        line += fmt::format(R"(, "shuffle_seed": {})", *shuffle_seed);
    }
    line += " }";
    write_line(std::move(line));
}

void JsonFormatter::case_start(const CaseDescriptor& descriptor) {
    write_line(fmt::format(R"({{ "type": "test", "event": "started", "name": "{}" }})", json_escaped(descriptor.name)));
}

void JsonFormatter::long_running(const CaseDescriptor& descriptor) {
    write_line(fmt::format(R"({{ "type": "test", "event": "timeout", "name": "{}" }})", json_escaped(descriptor.name)));
}

void JsonFormatter::case_result(const CaseDescriptor& descriptor, const Outcome& outcome,
                                std::optional<Duration> elapsed, std::string_view output, const RunTally& tally) {
    const std::string name = json_escaped(descriptor.name);
    // A measured case has its own object type without event, exec_time or stdout, so it returns
    // before the code for ordinary results.
    if (outcome.kind == Outcome::Kind::measured) {
        std::string line = fmt::format(R"({{ "type": "bench", "name": "{}", "median": {}, "deviation": {})", name,
                                       outcome.bench.median_ns, outcome.bench.deviation_ns);
        if (outcome.bench.mib_per_second != 0) {
            line += fmt::format(R"(, "mib_per_second": {})", outcome.bench.mib_per_second);
        }
        line += " }";
        write_line(std::move(line));
        return;
    }

    // The preset "failed" serves the three failing kinds; only ok and ignored replace it.
    std::string_view event = "failed";
    std::string extra;
    switch (outcome.kind) {
    case Outcome::Kind::ok: event = "ok"; break;
    case Outcome::Kind::failed: break;
    case Outcome::Kind::failed_with_note: extra = fmt::format(R"("message": "{}")", json_escaped(outcome.note)); break;
    case Outcome::Kind::time_limit_failed: extra = R"("reason": "time limit exceeded")"; break;
    case Outcome::Kind::ignored:
        event = "ignored";
        if (const auto message = ignore_message_of(descriptor)) {
            extra = fmt::format(R"("message": "{}")", json_escaped(*message));
        }
        break;
    case Outcome::Kind::measured: break;
    }

    std::string line = fmt::format(R"({{ "type": "test", "name": "{}", "event": "{}")", name, event);
    if (elapsed) {
        line += fmt::format(R"(, "exec_time": {})", seconds_decimal(*elapsed));
    }
    // Output of a passed case needs show_output; for other kinds that get here, non-empty output
    // is enough.
    if (!output.empty() && (outcome.kind != Outcome::Kind::ok || tally.show_output)) {
        line += R"(, "stdout": ")";
        // Decoding comes first because the escaper lets bytes from 0x80 up through unchanged.
        append_json_escaped(line, decode_utf8_lossy(output));
        line += "\"";
    }
    if (!extra.empty()) {
        line += ", ";
        line += extra;
    }
    line += " }";
    write_line(std::move(line));
}

void JsonFormatter::finish_report(const RunTally& tally) {
    std::string line = fmt::format(
        R"({{ "type": "suite", "event": "{}", "passed": {}, "failed": {}, "ignored": {}, "measured": {}, )"
        R"("filtered_out": {})",
        tally.failed == 0 ? "ok" : "failed", tally.passed, tally.failed, tally.ignored, tally.measured,
        tally.filtered_out);
    // A run without a measured duration has no exec_time field.
    if (tally.elapsed) {
        line += fmt::format(R"(, "exec_time": {})", seconds_decimal(*tally.elapsed));
    }
    line += " }";
    write_line(std::move(line));
}

}  // namespace harness::report
