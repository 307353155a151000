#pragma once
// JSON event lines of a run: one object per operation, each written with one sink
// write so that output of uncaptured cases cannot split a line. Keeps no state.

#include "harness/report/formatter.hpp"

namespace harness::report {

class JsonFormatter final : public RunFormatter {
public:
    explicit JsonFormatter(terminal::OutputSink& sink) : sink_(sink) {}

    void run_start(std::size_t count, std::optional<std::uint64_t> shuffle_seed) override;
    void case_start(const CaseDescriptor& descriptor) override;
    void long_running(const CaseDescriptor& descriptor) override;
    void case_result(const CaseDescriptor& descriptor, const Outcome& outcome, std::optional<Duration> elapsed,
                     std::string_view output, const RunTally& tally) override;

private:
    void finish_report(const RunTally& tally) override;
    void write_line(std::string line);

    terminal::OutputSink& sink_;
};

}  // namespace harness::report
