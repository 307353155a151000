#pragma once
// The JUnit XML report: the declaration at run start, then the whole
// document on one line at run finish. A junit listing is the pretty
// console listing (see the factory).

#include <utility>
#include <vector>

#include "harness/report/formatter.hpp"

namespace harness::report {

// The JUnit class and case name of a case, by its kind. Unit cases without a
// module path get the class `unit_module_word`.
inline constexpr std::string_view unit_module_word = "hook_chain";
std::pair<std::string, std::string> junit_class_and_name(const CaseDescriptor& descriptor);

class JunitFormatter final : public RunFormatter {
public:
    explicit JunitFormatter(terminal::OutputSink& sink) : sink_(sink) {}

    // Writes the XML declaration, without a line feed.
    void run_start(std::size_t count, std::optional<std::uint64_t> shuffle_seed) override;
    // Stores the result in arrival order; writes nothing.
    void case_result(const CaseDescriptor& descriptor, const Outcome& outcome, std::optional<Duration> elapsed,
                     std::string_view output, const RunTally& tally) override;
    // Writes the document body on one line and "\n"; forgets the results.

private:
    void finish_report(const RunTally& tally) override;
    struct Stored {
        CaseDescriptor descriptor;
        Outcome outcome;
        Duration elapsed;
        std::string output;
    };

    terminal::OutputSink& sink_;
    std::vector<Stored> results_;
};

}  // namespace harness::report
