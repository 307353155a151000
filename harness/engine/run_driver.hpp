#pragma once
// A run: selection, ordering, workers, long-running warnings, results.

#include <cstddef>

#include "harness/core/case.hpp"
#include "harness/core/run_options.hpp"
#include "harness/report/formatter.hpp"
#include "harness/terminal/output_sink.hpp"

namespace harness::engine {

// Runs the cases `options` select, `workers` at a time, feeding every event
// to `formatter` and one line per outcome to `log` when given. Returns the
// run's verdict: no case failed. Throws OutputError on a report
// write error and RunnerFailure when the runner itself cannot go on. Cases
// still running when the run stops early are no longer reported, but they
// are waited for before this returns, so each releases what it holds.
bool run_cases(CaseTable table, const RunOptions& options, std::size_t workers, report::RunFormatter& formatter,
               terminal::OutputSink* log);

}  // namespace harness::engine
