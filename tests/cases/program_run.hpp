#pragma once
// Running the built harness programs as a user would, and taking apart what
// they print: the pieces the end-to-end tests share.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/program_run.hpp"
#include "tests/support/scratch_dir.hpp"

namespace cases_test {

using hc_test::ScratchDir;

using hc_test::ProgramRun;

using EnvOverrides = std::vector<std::pair<std::string, std::string>>;

// `program` with `args`, empty standard input and this process's environment
// plus `env`. Settings of the runner and the fault double that the caller's
// environment may hold are removed first, so that every run starts from the
// same defaults.
hc_test::ProgramSpec program_spec(const std::string& program, const std::vector<std::string>& args,
                                  const EnvOverrides& env);
ProgramRun run_program(const std::string& program, const std::vector<std::string>& args, const EnvOverrides& env);

// How many cases the case table holds: every count a whole run reports is
// taken from it, so that a new case changes no expectation.
std::size_t case_count();

// "\nrunning N test(s)\n", the first line of a pretty or terse run.
std::string running_line(std::size_t count);

// The pretty and terse summary line with the run time masked as "<T>", and
// the empty line after it.
std::string result_line(std::string_view verdict, std::size_t passed, std::size_t failed, std::size_t filtered_out);

// Replaces the run time of the summary line ("finished in 1.27s") by "<T>".
std::string mask_finish_time(std::string text);

// The whole content of a file; empty when it cannot be read.
std::string read_text(const std::filesystem::path& path);

// A generous bound for things that must happen; reaching it fails the test
// (it is a guard against hanging for ever, never a measure of speed).
inline constexpr auto watchdog = std::chrono::seconds(120);

// Polls `done` every `poll` until it holds (true) or the watchdog runs out
// (false).
template <typename Done>
bool wait_until(Done done, std::chrono::milliseconds poll = std::chrono::milliseconds(5)) {
    const auto give_up = std::chrono::steady_clock::now() + watchdog;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

// The entries of a directory (names only).
std::vector<std::string> directory_entries(const std::filesystem::path& dir);

// The report of a run of exactly one failed case, with its variable parts
// masked: the thread id, line and column of the failure location and the one
// line of backtrace hint become "<tid>", "<line>", "<col>" and "<hint>"; the
// failure message becomes "<message>" and is returned apart.
struct FailureReport {
    std::string skeleton;
    std::string message;
    std::string location_path;
};
FailureReport take_apart_failure(const std::string& out);

// The pretty report expected for one case run with --exact, in the form
// take_apart_failure gives for a failure, or as printed for a pass.
std::string expected_single_failure(std::string_view case_name, std::string_view location_path);
std::string expected_single_pass(std::string_view case_name);

}  // namespace cases_test
