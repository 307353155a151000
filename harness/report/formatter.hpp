#pragma once
// The report formatter interface; one final class per style.
// Operations are listed in the order they fire.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "harness/core/case.hpp"
#include "harness/core/run_options.hpp"
#include "harness/terminal/color.hpp"
#include "harness/report/outcome.hpp"
#include "harness/terminal/output_sink.hpp"

namespace harness::report {

class Formatter {
public:
    virtual ~Formatter() = default;
    // Listing.
    virtual void listing_start() = 0;
    virtual void listing_entry(const CaseDescriptor& descriptor, std::string_view kind) = 0;  // "test"/"benchmark"
    virtual void listing_finish(const ListingTally& tally) = 0;
    // Run.
    virtual void run_start(std::size_t count, std::optional<std::uint64_t> shuffle_seed) = 0;
    virtual void case_start(const CaseDescriptor& descriptor) = 0;
    virtual void long_running(const CaseDescriptor& descriptor) = 0;
    // `tally` is the tally as it was before this case.
    virtual void case_result(const CaseDescriptor& descriptor, const Outcome& outcome,
                             std::optional<Duration> elapsed, std::string_view output, const RunTally& tally) = 0;
    // Returns whether the run succeeded (failed == 0).
    virtual bool run_finish(const RunTally& tally) = 0;
};

// Everything a run formatter may need besides its sink.
struct FormatterSettings {
    Style style = Style::pretty;
    terminal::Terminal* terminal = nullptr;   // colour enabled when non-null (never for listings)
    bool several_workers = false;
    std::size_t max_name_length = 0;
    std::optional<TimeOptions> time_options;
    bool show_output = false;
};

// The formatter of a run for the style.
std::unique_ptr<Formatter> make_run_formatter(terminal::OutputSink& sink, const FormatterSettings& settings);
// The listing formatter: pretty and junit use the pretty listing, terse the
// terse listing, json the JSON listing. Never coloured.
std::unique_ptr<Formatter> make_listing_formatter(terminal::OutputSink& sink, Style style);

// The thresholds for a case kind.
TimeThreshold threshold_for(const TimeOptions& options, CaseKind kind);

}  // namespace harness::report
