#pragma once
// The parsed command line and the settings lookup every runner layer reads.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

// Names the runner gives its environment settings and its unstable switch.
inline constexpr std::string_view env_nocapture = "HARNESS_NOCAPTURE";
inline constexpr std::string_view env_test_threads = "HARNESS_TEST_THREADS";
inline constexpr std::string_view env_shuffle = "HARNESS_SHUFFLE";
inline constexpr std::string_view env_shuffle_seed = "HARNESS_SHUFFLE_SEED";
inline constexpr std::string_view env_time_unit = "HARNESS_TIME_UNIT";
inline constexpr std::string_view env_time_integration = "HARNESS_TIME_INTEGRATION";
inline constexpr std::string_view env_time_doctest = "HARNESS_TIME_DOCTEST";
inline constexpr std::string_view env_backtrace = "HARNESS_BACKTRACE";
inline constexpr std::string_view env_unstable = "HARNESS_UNSTABLE";
inline constexpr char unstable_switch = 'X';
inline constexpr std::string_view unstable_keyword = "unstable-options";

enum class IgnoredMode { no, include, only };
enum class ColorChoice { automatic, always, never };
enum class Style { pretty, terse, json, junit };

// Warning and critical durations for one case kind; warn <= critical.
struct TimeThreshold {
    std::chrono::milliseconds warn;
    std::chrono::milliseconds critical;
};

struct TimeOptions {
    bool error_on_excess = false;  // `ensure-time`
    TimeThreshold unit{std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
    TimeThreshold integration{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
    TimeThreshold doctest{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
    TimeThreshold unknown{std::chrono::seconds(60), std::chrono::seconds(120)};
};

struct RunOptions {
    bool list = false;
    std::vector<std::string> filters;
    bool exact = false;
    bool force_run_in_process = false;
    bool exclude_should_panic = false;
    IgnoredMode ignored_mode = IgnoredMode::no;
    bool run_tests = true;
    bool run_benchmarks = false;
    std::optional<std::string> logfile;
    bool nocapture = false;
    ColorChoice color = ColorChoice::automatic;
    Style style = Style::pretty;
    bool shuffle = false;
    std::optional<std::uint64_t> shuffle_seed;
    std::optional<std::size_t> test_threads;
    std::vector<std::string> skip;
    std::optional<TimeOptions> time_options;
    bool show_output = false;
    bool fail_fast = false;
};

// Looks up an environment setting; nullopt when absent. Values that are not
// valid UTF-8 text are reported as present but invalid through `valid`.
struct EnvValue {
    std::string value;
    bool valid = true;
};
using EnvLookup = std::function<std::optional<EnvValue>(std::string_view name)>;

}  // namespace harness
