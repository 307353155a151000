#pragma once
// The listing printed instead of a run.

#include "harness/core/case.hpp"
#include "harness/core/run_options.hpp"
#include "harness/report/formatter.hpp"
#include "harness/terminal/output_sink.hpp"

namespace harness::engine {

// Lists the cases `options` select through `formatter`, one log line per
// entry when `log` is given. Throws OutputError on a write error.
void list_cases(CaseTable table, const RunOptions& options, report::ListingFormatter& formatter, terminal::OutputSink* log);

}  // namespace harness::engine
