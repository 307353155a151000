#include "harness/engine/backtrace.hpp"

#include <atomic>

namespace harness::engine {

namespace {

// Written once before the workers start and read by them afterwards; atomic
// so that a test driving the engine directly may flip it between runs.
std::atomic<bool> backtraces_on{false};

}  // namespace

bool backtraces_enabled() { return backtraces_on.load(std::memory_order_relaxed); }

void enable_backtraces(bool on) { backtraces_on.store(on, std::memory_order_relaxed); }

}  // namespace harness::engine
