#pragma once
// How many cases run at once.

#include <cstddef>

#include "harness/core/run_options.hpp"

namespace harness::engine {

// --test-threads when given (the setting is then not read); else
// HARNESS_TEST_THREADS, which must be a positive integer (else a
// RunnerFailure); else the number of logical processors; else 1.
std::size_t worker_count(const RunOptions& options, const EnvLookup& env);

}  // namespace harness::engine
