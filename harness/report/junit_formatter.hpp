#pragma once
// The JUnit XML report: the declaration at run start, then the whole
// document on one line at run finish. Listings use the pretty listing.

#include <utility>
#include <vector>

#include "harness/report/formatter.hpp"
#include "harness/report/listing_formatter.hpp"

namespace harness::report {

// The JUnit class and case name of a case, by its kind. Unit cases without a
// module path get the class `unit_module_word`.
inline constexpr std::string_view unit_module_word = "hook_chain";
std::pair<std::string, std::string> junit_class_and_name(const CaseDescriptor& descriptor);

class JunitFormatter final : public Formatter {
public:
    // `show_output` is not read here: ok cases show their output when the
    // run tally's show_output is set at run finish.
    explicit JunitFormatter(terminal::OutputSink& sink) : sink_(sink), listing_(sink, ConsoleListing::Flavour::pretty) {}

    void listing_start() override;
    void listing_entry(const CaseDescriptor& descriptor, std::string_view kind) override;
    void listing_finish(const ListingTally& tally) override;

    // Writes the XML declaration, without a line feed.
    void run_start(std::size_t count, std::optional<std::uint64_t> shuffle_seed) override;
    void case_start(const CaseDescriptor& descriptor) override;
    void long_running(const CaseDescriptor& descriptor) override;
    // Stores the result in arrival order; writes nothing.
    void case_result(const CaseDescriptor& descriptor, const Outcome& outcome, std::optional<Duration> elapsed,
                     std::string_view output, const RunTally& tally) override;
    // Writes the document body on one line and "\n"; forgets the results.
    bool run_finish(const RunTally& tally) override;

private:
    struct Stored {
        CaseDescriptor descriptor;
        Outcome outcome;
        Duration elapsed;
        std::string output;
    };

    terminal::OutputSink& sink_;
    ConsoleListing listing_;
    std::vector<Stored> results_;
};

}  // namespace harness::report
