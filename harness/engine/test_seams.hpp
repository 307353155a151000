#pragma once
// Test-only levers into the engine. Not reachable from the command line or
// the environment; only test programs call them, before run_main.

#include <chrono>
#include <optional>
#include <system_error>

namespace harness::engine {

// Replaces the 60-second interval after which a running case is reported as
// long-running.
void set_long_running_interval_for_tests(std::chrono::milliseconds interval);
// The interval in force: 60 s unless a test replaced it.
std::chrono::milliseconds long_running_interval();

// Makes every attempt to start a worker thread fail with `error` (as
// std::system_error would report it), to exercise the fallbacks.
void fail_thread_spawns_for_tests(std::errc error);
// The injected spawn error, if any.
std::optional<std::errc> injected_spawn_error();

}  // namespace harness::engine
