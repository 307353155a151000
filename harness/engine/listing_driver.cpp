/*
 * Passes each selected case to the formatter between its start and finish calls, mirroring it to
 * the log if there is one; no case function is called.
 */
#include "harness/engine/listing_driver.hpp"

#include "harness/report/log_line.hpp"
#include "harness/engine/selection.hpp"

namespace harness::engine {

void list_cases(CaseTable table, const RunOptions& options, report::ListingFormatter& formatter, terminal::OutputSink* log) {
    formatter.listing_start();
    const Selection selection = select_cases(table, options);
    report::ListingTally tally;
    // Every entry of our tables is a case; none is a benchmark.
    constexpr std::string_view kind = "test";
    for (const CaseDescriptor& descriptor : selection.cases) {
        ++tally.tests;
        // Ignored cases count in both tallies: 3 cases with 1 ignored give tests 3, ignored 1.
        if (descriptor.ignore) ++tally.ignored;
        formatter.listing_entry(descriptor, kind);
        if (log != nullptr) log->write(report::log_listing_line(descriptor, kind));
    }
    formatter.listing_finish(tally);
}

}  // namespace harness::engine
