/*
 * Keeps two process-wide settings in atomics, so a thread can read them without a lock while
 * another sets them.
 */
#include "harness/engine/test_seams.hpp"

#include <atomic>

namespace harness::engine {

namespace {

constexpr std::chrono::milliseconds default_long_running_interval = std::chrono::seconds(60);

std::atomic<long long> interval_ms{default_long_running_interval.count()};
// 0: no injected error; otherwise the errc value.
std::atomic<int> spawn_error{0};

}  // namespace

void set_long_running_interval_for_tests(std::chrono::milliseconds interval) {
    // Relaxed order is enough, as no other data is published through this value.
    interval_ms.store(interval.count(), std::memory_order_relaxed);
}

std::chrono::milliseconds long_running_interval() {
    return std::chrono::milliseconds(interval_ms.load(std::memory_order_relaxed));
}

// Passing a zero errc stores 0, which injected_spawn_error reads as no error, so it turns the
// injection off again.
void fail_thread_spawns_for_tests(std::errc error) { spawn_error.store(static_cast<int>(error)); }

std::optional<std::errc> injected_spawn_error() {
    const int value = spawn_error.load();
    if (value == 0) return std::nullopt;
    return static_cast<std::errc>(value);
}

}  // namespace harness::engine
