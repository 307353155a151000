#pragma once
// Handing one case to a thread of its own.

#include <cstddef>
#include <memory>
#include <thread>

#include "harness/core/case.hpp"
#include "harness/engine/case_execution.hpp"
#include "harness/engine/completion_channel.hpp"

namespace harness::engine {

using Completions = CompletionChannel<Completion>;

// Starts the case and arranges for exactly one completion on `channel`.
// Ignored cases, and every case when tests are not to be run, complete at
// once as ignored with no thread. Otherwise the case runs on a new thread
// named after it; when the system refuses more threads for now it runs on
// the calling thread before this returns. Any other spawn error raises a
// RunnerFailure. Returns the worker thread, or a non-joinable thread when
// none was made. The worker keeps its own copy of the descriptor.
std::thread launch_case(std::size_t index, const CaseDescriptor& descriptor, const ExecutionSettings& settings,
                        bool run_tests, const std::shared_ptr<Completions>& channel);

}  // namespace harness::engine
