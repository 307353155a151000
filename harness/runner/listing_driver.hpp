#pragma once
// The listing printed instead of a run.

#include "harness/case.hpp"
#include "harness/options.hpp"
#include "harness/report/formatter.hpp"
#include "harness/report/output_sink.hpp"

namespace harness::runner {

// Lists the cases `options` select through `formatter`, one log line per
// entry when `log` is given. Throws OutputError on a write error.
void list_cases(CaseTable table, const RunOptions& options, Formatter& formatter, OutputSink* log);

}  // namespace harness::runner
