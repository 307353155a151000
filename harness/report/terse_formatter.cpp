/*
 * Writes a run as rows of single coloured marks, with separate lines for failures and benchmarks,
 * and closes with the sections and the summary. run_start stores the number of selected cases,
 * which write_progress prints after the count of results so far. column_ counts the marks in the
 * open row, and results_ runs on across rows, so run_start must come before the first result.
 */
#include "harness/report/terse_formatter.hpp"

#include <fmt/format.h>

namespace harness::report {
namespace {

// A row ends after this many marks (column 87 of an 88-column rule).
constexpr std::size_t row_width = 88;

}  // namespace

TerseFormatter::TerseFormatter(terminal::OutputSink& sink, const FormatterSettings& settings)
    : out_(sink, settings.terminal), settings_(settings) {}

void TerseFormatter::run_start(std::size_t count, std::optional<std::uint64_t> shuffle_seed) {
    selected_ = count;
    out_.plain(run_start_text(count, shuffle_seed));
    out_.flush();
}

void TerseFormatter::long_running(const CaseDescriptor& descriptor) {
    out_.plain(long_running_text(descriptor));
    out_.flush();
}

// Ends the row, for example with " 87/200", and resets the column so that the next mark starts a
// new one. results_ is left alone because it counts over the whole run.
void TerseFormatter::write_progress() {
    out_.plain(fmt::format(" {}/{}\n", results_, selected_));
    column_ = 0;
}

void TerseFormatter::write_mark(std::string_view mark, terminal::Color color) {
    out_.colored(mark, color);
    ++results_;
    ++column_;
    // True at the 87th mark, as 87 % 88 is 87. write_progress then sets the column back to 0, so a
    // row does not grow beyond that.
    if (column_ % row_width == row_width - 1) {
        write_progress();
    }
}

void TerseFormatter::case_result(const CaseDescriptor& descriptor, const Outcome& outcome,
                                 std::optional<Duration> /*elapsed*/, std::string_view /*output*/,
                                 const RunTally& /*tally*/) {
    switch (outcome.kind) {
    case Outcome::Kind::ok: write_mark(".", terminal::Color::green); break;
    case Outcome::Kind::ignored: write_mark("i", terminal::Color::yellow); break;
    case Outcome::Kind::failed:
    case Outcome::Kind::failed_with_note:
    case Outcome::Kind::time_limit_failed:
        // A failure gets a line of its own, so the row of marks is closed first.
        if (column_ != 0) {
            write_progress();
        }
        // Counted after the row is closed, so the progress covers just the results before this
        // one. After three marks out of 10 cases, a failure first ends the row with " 3/10" and
        // then raises results_ to 4.
        ++results_;
        out_.plain(fmt::format("{} --- ", descriptor.name));
        out_.colored("FAILED", terminal::Color::red);
        out_.plain("\n");
        break;
    case Outcome::Kind::measured:
        out_.plain(case_line_start(descriptor, settings_.max_name_length));
        out_.colored("bench", terminal::Color::cyan);
        out_.plain(fmt::format(": {}\n", bench_summary_text(outcome.bench)));
        break;
    }
    out_.flush();
}

void TerseFormatter::finish_report(const RunTally& tally) {
    if (tally.show_output) {
        write_section(out_, tally.successes, "successes");
    }
    // Without failures the section is skipped altogether.
    if (tally.failed != 0) {
        write_section(out_, tally.failures, "failures");
    }
    write_summary(out_, tally);
    // When the sole case of the run was ignored, its message is printed after the summary, since
    // the "i" mark gives no reason. The descriptor is reached through the pointer stored by
    // RunTally::record, so it must still exist at this point.
    if (tally.total == 1 && tally.ignores.size() == 1) {
        const CaseDescriptor& only = *tally.ignores.front().descriptor;
        if (const auto message = ignore_message_of(only)) {
            out_.plain(fmt::format("test: {}, ignore_message: {}\n\n", only.name, *message));
        }
    }
    out_.flush();
}

}  // namespace harness::report
