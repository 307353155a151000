#pragma once
// The default console report: one line per case, closing sections, summary.

#include "harness/report/console_text.hpp"
#include "harness/report/formatter.hpp"

namespace harness::report {

class PrettyFormatter final : public RunFormatter {
public:
    // Every operation writes through to `sink` and flushes before returning.
    PrettyFormatter(terminal::OutputSink& sink, const FormatterSettings& settings);

    void run_start(std::size_t count, std::optional<std::uint64_t> shuffle_seed) override;
    // With one worker, begins the case's line before it runs; else nothing.
    void case_start(const CaseDescriptor& descriptor) override;
    void long_running(const CaseDescriptor& descriptor) override;
    void case_result(const CaseDescriptor& descriptor, const Outcome& outcome, std::optional<Duration> elapsed,
                     std::string_view output, const RunTally& tally) override;

private:
    void finish_report(const RunTally& tally) override;
    ConsoleWriter out_;
    FormatterSettings settings_;
    bool line_begun_ = false;  // one worker: case_start wrote the beginning
};

}  // namespace harness::report
