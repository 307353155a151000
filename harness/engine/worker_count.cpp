/*
 * Takes the worker count from the first source that answers, so a malformed environment value
 * raises nothing as long as the options already carry a number.
 */
#include "harness/engine/worker_count.hpp"

#include <cstdint>
#include <limits>
#include <thread>

#include <fmt/format.h>

#include "harness/engine/failure_report.hpp"
#include "harness/options/options.hpp"

namespace harness::engine {

std::size_t worker_count(const RunOptions& options, const EnvLookup& env) {
    if (options.test_threads) return *options.test_threads;
    // A value that is not text counts as absent, like every other setting.
    if (const std::optional<EnvValue> setting = env(env_test_threads); setting && setting->valid) {
        const auto parsed = harness::options::parse_unsigned(setting->value, std::numeric_limits<std::size_t>::max());
        if (parsed && *parsed > 0) return static_cast<std::size_t>(*parsed);
        raise_runner_failure(fmt::format("{} is `{}`, should be a positive integer.", env_test_threads, setting->value));
    }
    const unsigned processors = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count cannot be determined; a limit of 0 would
    // leave every case queued in the pool with no thread to take it.
    return processors > 0 ? processors : 1;
}

}  // namespace harness::engine
