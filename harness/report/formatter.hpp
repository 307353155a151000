#pragma once
// The two report interfaces, a run and a listing, and the factory that picks
// the class for a style from the style table (style_table.hpp). Operations
// are listed in the order they fire.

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

// A listing: the entries of a selection and their counts. A listing is
// never coloured and only the listing styles implement it.
class ListingFormatter {
public:
    virtual ~ListingFormatter() = default;
    virtual void listing_start() {}
    virtual void listing_entry(const CaseDescriptor& descriptor, std::string_view kind) = 0;  // "test"/"benchmark"
    virtual void listing_finish(const ListingTally& tally) = 0;
};

// A run: what each report style receives while cases execute. A style
// that has nothing to say at an operation keeps the no-op default.
class RunFormatter {
public:
    virtual ~RunFormatter() = default;
    virtual void run_start(std::size_t count, std::optional<std::uint64_t> shuffle_seed) = 0;
    virtual void case_start(const CaseDescriptor& /*descriptor*/) {}
    virtual void long_running(const CaseDescriptor& /*descriptor*/) {}
    // `tally` is the tally as it was before this case.
    virtual void case_result(const CaseDescriptor& descriptor, const Outcome& outcome,
                             std::optional<Duration> elapsed, std::string_view output, const RunTally& tally) = 0;
    // Writes what the style shows at the end and returns whether the run
    // succeeded (no case failed). The verdict is made here, once and from the
    // tally, for every style: a style only writes its closing lines, so no
    // style can change the exit status.
    bool run_finish(const RunTally& tally) {
        finish_report(tally);
        return tally.failed == 0;
    }

protected:
    virtual void finish_report(const RunTally& tally) = 0;
};

// Everything a run formatter may need besides its sink and the tally. The
// style is not here (it picks the class), nor is show-output (the tally
// carries it to every operation that reads it).
struct FormatterSettings {
    terminal::Terminal* terminal = nullptr;   // colour enabled when non-null (never for listings)
    bool several_workers = false;
    std::size_t max_name_length = 0;
    std::optional<TimeOptions> time_options;
};

// The formatter of a run in `style`.
std::unique_ptr<RunFormatter> make_run_formatter(terminal::OutputSink& sink, Style style,
                                                 const FormatterSettings& settings);
// The listing formatter of `style`: pretty and junit use the pretty console
// listing, terse the terse one, json the JSON listing. Never coloured.
std::unique_ptr<ListingFormatter> make_listing_formatter(terminal::OutputSink& sink, Style style);

// The thresholds for a case kind.
TimeThreshold threshold_for(const TimeOptions& options, CaseKind kind);

}  // namespace harness::report
