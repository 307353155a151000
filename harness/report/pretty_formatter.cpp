/*
 * Writes the run for a console, with a line per case that ends in a coloured result, then the
 * closing sections and the summary. With one worker a line is produced in two steps: case_start
 * writes its beginning and sets line_begun_, and case_result completes it. With several workers
 * case_result writes both parts.
 */
#include "harness/report/pretty_formatter.hpp"

#include <fmt/format.h>

namespace harness::report {

PrettyFormatter::PrettyFormatter(terminal::OutputSink& sink, const FormatterSettings& settings)
    : out_(sink, settings.terminal), settings_(settings) {}

void PrettyFormatter::run_start(std::size_t count, std::optional<std::uint64_t> shuffle_seed) {
    out_.plain(run_start_text(count, shuffle_seed));
    out_.flush();
}

void PrettyFormatter::case_start(const CaseDescriptor& descriptor) {
    // With one worker the user sees which case is running while it runs;
    // with several, lines would interleave, so each is written whole later.
    if (settings_.several_workers) {
        return;
    }
    out_.plain(case_line_start(descriptor));
    out_.flush();
    line_begun_ = true;
}

void PrettyFormatter::long_running(const CaseDescriptor& descriptor) {
    out_.plain(long_running_text(descriptor));
    out_.flush();
}

void PrettyFormatter::case_result(const CaseDescriptor& descriptor, const Outcome& outcome,
                                  std::optional<Duration> elapsed, std::string_view /*output*/,
                                  const RunTally& /*tally*/) {
    // No beginning is on the console yet, as with several workers, so it is written now.
    // max_name_length is passed just for measured cases; the others pass 0.
    if (!line_begun_) {
        const bool measured = outcome.kind == Outcome::Kind::measured;
        out_.plain(case_line_start(descriptor, measured ? settings_.max_name_length : 0));
    }
    // Cleared for the next case: if the flag stayed set, a result that arrives without a
    // case_start would lose its beginning.
    line_begun_ = false;
    switch (outcome.kind) {
    case Outcome::Kind::ok: out_.colored("ok", terminal::Color::green); break;
    case Outcome::Kind::failed:
    // The note is not shown on this line; RunTally::record appends it to the case's output, which
    // the failures section prints.
    case Outcome::Kind::failed_with_note: out_.colored("FAILED", terminal::Color::red); break;
    case Outcome::Kind::ignored: {
        const auto message = ignore_message_of(descriptor);
        out_.colored(message ? fmt::format("ignored, {}", *message) : std::string("ignored"), terminal::Color::yellow);
        break;
    }
    case Outcome::Kind::measured:
        out_.colored("bench", terminal::Color::cyan);
        out_.plain(": " + bench_summary_text(outcome.bench));
        break;
    case Outcome::Kind::time_limit_failed: out_.colored("FAILED (time limit exceeded)", terminal::Color::red); break;
    }
    // The time belongs to the same line, so it is written before the line feed.
    if (elapsed) {
        write_elapsed(out_, descriptor, *elapsed, settings_.time_options);
    }
    out_.plain("\n");
    out_.flush();
}

void PrettyFormatter::finish_report(const RunTally& tally) {
    if (tally.show_output) {
        write_section(out_, tally.successes, "successes");
    }
    // `failed` counts ordinary failures and exceeded time limits together, so either list can be
    // empty here and is checked by itself. With a single timed-out case, failed is 1, `failures`
    // is empty and only the time limit section appears.
    if (tally.failed != 0) {
        if (!tally.failures.empty()) {
            write_section(out_, tally.failures, "failures");
        }
        if (!tally.time_failures.empty()) {
            write_section(out_, tally.time_failures, "failures (time limit exceeded)");
        }
    }
    // The summary comes after the sections, so it is the last thing on the console even when much
    // output was shown.
    write_summary(out_, tally);
    out_.flush();
}

}  // namespace harness::report
