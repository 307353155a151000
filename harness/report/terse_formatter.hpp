#pragma once
// The compact console report: one mark per passing or ignored case, rows of
// at most 87 marks ending in a progress count, one line per failure.

#include "harness/report/console_text.hpp"
#include "harness/report/formatter.hpp"

namespace harness::report {

class TerseFormatter final : public RunFormatter {
public:
    // Every operation writes through to `sink` and flushes before returning.
    TerseFormatter(terminal::OutputSink& sink, const FormatterSettings& settings);

    void run_start(std::size_t count, std::optional<std::uint64_t> shuffle_seed) override;
    // No case_start: benchmarks are not told apart from cases when they
    // start, so a measured result writes its line beginning when it arrives.
    void long_running(const CaseDescriptor& descriptor) override;
    void case_result(const CaseDescriptor& descriptor, const Outcome& outcome, std::optional<Duration> elapsed,
                     std::string_view output, const RunTally& tally) override;

private:
    void finish_report(const RunTally& tally) override;
    void write_mark(std::string_view mark, terminal::Color color);
    void write_progress();

    ConsoleWriter out_;
    FormatterSettings settings_;
    std::size_t results_ = 0;   // results written so far
    std::size_t column_ = 0;    // marks on the current row
    std::size_t selected_ = 0;  // set by run_start
};

}  // namespace harness::report
