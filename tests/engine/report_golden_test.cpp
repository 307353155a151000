// Whole reports of runner_demo, exact once durations, thread ids and check
// line numbers are masked. Standard output is compared with the files in
// tests/golden/engine/ (HOOK_CHAIN_REGENERATE_GOLDEN=1 rewrites them).

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "demo_run.hpp"
#include "tests/support/golden.hpp"

namespace {

using engine_test::demo;
using engine_test::Env;
using engine_test::hint;
using engine_test::mask_varying;
using engine_test::ProcessResult;

// Has to stay above the table that copies it: variables at namespace scope in one file are
// initialized in the order of their definitions, so a table placed before it would read an Env
// that is not yet constructed.
const Env unstable = {{"HARNESS_UNSTABLE", "1"}};

// One run of runner_demo and everything expected of it. A new row needs its own golden file, and
// its arguments should fix whatever could vary between runs, above all the number of workers,
// because masking does not remove differences in order.
struct Golden {
    const char* what;
    std::vector<std::string> args;
    // Added after HARNESS_* and DEMO_* are cleared, so settings of the calling shell do not leak
    // in and an empty map means defaults. The times in the rows are chosen with wide margins: a
    // sleep of 1500 ms passes a 300 ms threshold five times over yet must be reported once, and a
    // sleep of 100 ms is well past both numbers of "1,20", hence status 101.
    Env env;
    int exit_code;
    const char* report;  // the golden file of standard output, under tests/golden/
    // Kept in the table and not in a golden file, so it is still compared when the golden files
    // are being rewritten. Text with a panic must be given in its masked form, with TID, L and C.
    std::string err;  // "max running: *" leaves the peak open
};

// One worker and table order make these reports exact once durations, thread
// ids and check line numbers are masked.
const std::vector<Golden> goldens = {
    {"capture on: case output only in the failures section; the hint went to the first failure, which passed",
     {"--test-threads=1"},
     {},
     101,
     "engine/capture_on.txt",
     "max running: 1\n"},

    {"capture off: output live after the line's beginning, failure report on stderr, no blocks",
     {"--test-threads=1", "--nocapture", "--exact", "prints", "fails_with_output", "passes"},
     {},
     101,
     "engine/capture_off.txt",
     "line on stderr\n\nthread 'fails_with_output' (TID) panicked at tests/engine/runner_demo.cpp:L:C:\n"
     "assertion failed: two + 1 == 4\n" + hint + "warning from prints\nmax running: 1\n"},

    {"the capture-off setting works like --nocapture",
     {"--test-threads=1", "--exact", "prints"},
     {{"HARNESS_NOCAPTURE", "1"}},
     0,
     "engine/capture_off_setting.txt",
     "warning from prints\nmax running: 1\n"},

    {"a setting that is not UTF-8 is passed over: capture stays on",
     {"--test-threads=1", "--exact", "prints"},
     {{"HARNESS_NOCAPTURE", "\xff"}},
     0,
     "engine/capture_setting_not_utf8.txt",
     "max running: 1\n"},

    {"--show-output: successes with output get a block; the OS thread name is cut to 15 bytes",
     {"--test-threads=1", "--show-output", "--exact", "passes", "prints", "reports_os_thread_name"},
     {},
     0,
     "engine/show_output.txt",
     "max running: 1\n"},

    {"one worker: strictly one after another in table order",
     {"--test-threads=1"},
     {{"DEMO_TABLE", "parallel"}},
     0,
     "engine/one_worker_in_order.txt",
     "max running: 1\n"},

    {"fail-fast stops after the first failed result",
     {"-Xunstable-options", "--fail-fast", "--test-threads=1"},
     unstable,
     101,
     "engine/fail_fast.txt",
     "max running: 1\n"},

    {"a long-running case is reported once; a quick one never",
     {"--test-threads=2", "--exact", "passes", "sleeps"},
     {{"DEMO_LONG_RUNNING_MS", "300"}, {"DEMO_SLEEP_MS", "1500"}},
     0,
     "engine/long_running.txt",
     "max running: *"},

    {"one worker never warns",
     {"--test-threads=1", "--exact", "sleeps"},
     {{"DEMO_LONG_RUNNING_MS", "50"}, {"DEMO_SLEEP_MS", "400"}},
     0,
     "engine/one_worker_never_warns.txt",
     "max running: 1\n"},

    {"bench without test: every case ignored, none run",
     {"--bench", "--exact", "passes", "fails"},
     {},
     0,
     "engine/bench_without_test.txt",
     "max running: 0\n"},

    {"a shuffle seed gives the order the independent implementation gives",
     {"-Xunstable-options", "--shuffle-seed", "7", "--test-threads=1"},
     {{"HARNESS_UNSTABLE", "1"}, {"DEMO_TABLE", "parallel"}},
     0,
     "engine/shuffle_seed.txt",
     "max running: 1\n"},

    {"ensure-time: a case at or past its critical time fails; the others are timed",
     {"-Xunstable-options", "--ensure-time", "--test-threads=1", "--exact", "passes", "sleeps"},
     {{"HARNESS_UNSTABLE", "1"}, {"HARNESS_TIME_INTEGRATION", "1,20"}, {"DEMO_SLEEP_MS", "100"}},
     101,
     "engine/ensure_time.txt",
     "max running: 1\n"},

    {"a worker-count setting that is not a positive integer is not read when --test-threads is given",
     {"--test-threads=1", "--exact", "passes"},
     {{"HARNESS_TEST_THREADS", "abc"}},
     0,
     "engine/threads_setting_not_read.txt",
     "max running: 1\n"},

    {"a thread refused for now: the case runs on the collecting thread",
     {"--test-threads=2", "--exact", "fails"},
     {{"DEMO_SPAWN_ERROR", "again"}},
     101,
     "engine/spawn_refused.txt",
     "max running: 1\n"},

    {"listing: selected names, no colour even when asked for",
     {"--list", "--color=always", "ignored"},
     {{"TERM", "xterm"}},
     0,
     "engine/listing.txt",
     "max running: 0\n"},

    {"a command-line error",
     {"--test-threads=0"},
     {},
     101,
     "engine/command_line_error.txt",
     "error: argument for --test-threads must not be 0\nmax running: 0\n"},
};

TEST(EngineEndToEnd, ExactReports) {
    for (const Golden& golden : goldens) {
        SCOPED_TRACE(golden.what);
        // Every row gets a process of its own, so no state passes from one report to the next.
        const ProcessResult result = demo(golden.args, golden.env);
        EXPECT_EQ(result.code, golden.exit_code);
        // Masking comes before the comparison, so the golden files hold masked text, and a
        // duration or thread id that differs between runs does not matter.
        hc_test::expect_golden(mask_varying(result.out), golden.report);
        // The star is not a general wildcard: it works when it is the whole expected text, and
        // within longer text it would be compared literally. The run must then still match
        // completely, with a peak of 1 or 2, because two workers may or may not overlap on a quick
        // case and a sleeping one.
        if (golden.err == "max running: *")
            EXPECT_TRUE(std::regex_match(result.err, std::regex("max running: [12]\n"))) << result.err;
        else
            EXPECT_EQ(mask_varying(result.err), golden.err);
    }
}

}  // namespace
