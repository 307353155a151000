// Whole reports of runner_demo, exact once durations, thread ids and check
// line numbers are masked.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "demo_run.hpp"

namespace {

using engine_test::demo;
using engine_test::Env;
using engine_test::hint;
using engine_test::mask_varying;
using engine_test::ProcessResult;

const Env unstable = {{"HARNESS_UNSTABLE", "1"}};

struct Golden {
    const char* what;
    std::vector<std::string> args;
    Env env;
    int exit_code;
    std::string out;
    std::string err;  // "max running: *" leaves the peak open
};

// One worker and table order make these reports exact once durations, thread
// ids and check line numbers are masked.
const std::vector<Golden> goldens = {
    {"capture on: case output only in the failures section; the hint went to the first failure, which passed",
     {"--test-threads=1"},
     {},
     101,
     R"(
running 13 tests
test expects_failure_any - expects failure ... ok
test expects_failure_but_passes - expects failure ... FAILED
test expects_failure_text - expects failure ... ok
test expects_failure_text_mismatch - expects failure ... FAILED
test fails ... FAILED
test fails_with_output ... FAILED
test ignored_plain ... ignored
test ignored_with_message ... ignored, needs a network
test passes ... ok
test prints ... ok
test reports_os_thread_name ... ok
test sleeps ... ok
test throws ... FAILED

failures:

---- expects_failure_but_passes stdout ----
note: case did not fail as expected (defined at tests/engine/runner_demo.cpp:20:4)
---- expects_failure_text_mismatch stdout ----

thread 'expects_failure_text_mismatch' (TID) panicked at tests/engine/runner_demo.cpp:L:C:
something else broke
note: failure message did not contain the expected text (case defined at tests/engine/runner_demo.cpp:40:4)
      message: `something else broke`
 expected text: `disk on fire`
---- fails stdout ----

thread 'fails' (TID) panicked at tests/engine/runner_demo.cpp:L:C:
assertion `left == right` failed: hook-check should always exit 0
  left: 2
 right: 0

---- fails_with_output stdout ----
line on stdout
line on stderr

thread 'fails_with_output' (TID) panicked at tests/engine/runner_demo.cpp:L:C:
assertion failed: two + 1 == 4

---- throws stdout ----

thread 'throws' (TID) panicked at tests/engine/runner_demo.cpp:L:C:
case threw std::runtime_error: disk full


failures:
    expects_failure_but_passes
    expects_failure_text_mismatch
    fails
    fails_with_output
    throws

test result: FAILED. 6 passed; 5 failed; 2 ignored; 0 measured; 0 filtered out; finished in X.XXs

)",
     "max running: 1\n"},

    {"capture off: output live after the line's beginning, failure report on stderr, no blocks",
     {"--test-threads=1", "--nocapture", "--exact", "prints", "fails_with_output", "passes"},
     {},
     101,
     R"(
running 3 tests
test fails_with_output ... line on stdout
FAILED
test passes ... ok
test prints ... hello from prints
ok

failures:

failures:
    fails_with_output

test result: FAILED. 2 passed; 1 failed; 0 ignored; 0 measured; 10 filtered out; finished in X.XXs

)",
     "line on stderr\n\nthread 'fails_with_output' (TID) panicked at tests/engine/runner_demo.cpp:L:C:\n"
     "assertion failed: two + 1 == 4\n" + hint + "warning from prints\nmax running: 1\n"},

    {"the capture-off setting works like --nocapture",
     {"--test-threads=1", "--exact", "prints"},
     {{"HARNESS_NOCAPTURE", "1"}},
     0,
     R"(
running 1 test
test prints ... hello from prints
ok

test result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 12 filtered out; finished in X.XXs

)",
     "warning from prints\nmax running: 1\n"},

    {"--show-output: successes with output get a block; the OS thread name is cut to 15 bytes",
     {"--test-threads=1", "--show-output", "--exact", "passes", "prints", "reports_os_thread_name"},
     {},
     0,
     R"(
running 3 tests
test passes ... ok
test prints ... ok
test reports_os_thread_name ... ok

successes:

---- prints stdout ----
hello from prints
warning from prints

---- reports_os_thread_name stdout ----
os thread name: reports_os_thre


successes:
    passes
    prints
    reports_os_thread_name

test result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 10 filtered out; finished in X.XXs

)",
     "max running: 1\n"},

    {"one worker: strictly one after another in table order",
     {"--test-threads=1"},
     {{"DEMO_TABLE", "parallel"}},
     0,
     R"(
running 7 tests
test nap_1 ... ok
test nap_2 ... ok
test nap_3 ... ok
test nap_4 ... ok
test nap_5 ... ok
test nap_6 ... ok
test nap_7 ... ok

test result: ok. 7 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in X.XXs

)",
     "max running: 1\n"},

    {"fail-fast stops after the first failed result",
     {"-Xunstable-options", "--fail-fast", "--test-threads=1"},
     unstable,
     101,
     R"(
running 13 tests
test expects_failure_any - expects failure ... ok
test expects_failure_but_passes - expects failure ... FAILED

failures:

---- expects_failure_but_passes stdout ----
note: case did not fail as expected (defined at tests/engine/runner_demo.cpp:20:4)

failures:
    expects_failure_but_passes

test result: FAILED. 1 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; finished in X.XXs

)",
     "max running: 1\n"},

    {"a long-running case is reported once; a quick one never",
     {"--test-threads=2", "--exact", "passes", "sleeps"},
     {{"DEMO_LONG_RUNNING_MS", "300"}, {"DEMO_SLEEP_MS", "1500"}},
     0,
     R"(
running 2 tests
test passes ... ok
test sleeps has been running for over 60 seconds
test sleeps ... ok

test result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 11 filtered out; finished in X.XXs

)",
     "max running: *"},

    {"one worker never warns",
     {"--test-threads=1", "--exact", "sleeps"},
     {{"DEMO_LONG_RUNNING_MS", "50"}, {"DEMO_SLEEP_MS", "400"}},
     0,
     R"(
running 1 test
test sleeps ... ok

test result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 12 filtered out; finished in X.XXs

)",
     "max running: 1\n"},

    {"bench without test: every case ignored, none run",
     {"--bench", "--exact", "passes", "fails"},
     {},
     0,
     R"(
running 2 tests
test fails ... ignored
test passes ... ignored

test result: ok. 0 passed; 0 failed; 2 ignored; 0 measured; 11 filtered out; finished in X.XXs

)",
     "max running: 0\n"},

    {"a shuffle seed gives the order the independent implementation gives",
     {"-Xunstable-options", "--shuffle-seed", "7", "--test-threads=1"},
     {{"HARNESS_UNSTABLE", "1"}, {"DEMO_TABLE", "parallel"}},
     0,
     R"(
running 7 tests (shuffle seed: 7)
test nap_5 ... ok
test nap_3 ... ok
test nap_6 ... ok
test nap_1 ... ok
test nap_2 ... ok
test nap_4 ... ok
test nap_7 ... ok

test result: ok. 7 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in X.XXs

)",
     "max running: 1\n"},

    {"ensure-time: a case at or past its critical time fails; the others are timed",
     {"-Xunstable-options", "--ensure-time", "--test-threads=1", "--exact", "passes", "sleeps"},
     {{"HARNESS_UNSTABLE", "1"}, {"HARNESS_TIME_INTEGRATION", "1,20"}, {"DEMO_SLEEP_MS", "100"}},
     101,
     R"(
running 2 tests
test passes ... ok <T>
test sleeps ... FAILED (time limit exceeded) <T>

failures (time limit exceeded):

failures (time limit exceeded):
    sleeps

test result: FAILED. 1 passed; 1 failed; 0 ignored; 0 measured; 11 filtered out; finished in X.XXs

)",
     "max running: 1\n"},

    {"a worker-count setting that is not a positive integer is not read when --test-threads is given",
     {"--test-threads=1", "--exact", "passes"},
     {{"HARNESS_TEST_THREADS", "abc"}},
     0,
     R"(
running 1 test
test passes ... ok

test result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 12 filtered out; finished in X.XXs

)",
     "max running: 1\n"},

    {"a thread refused for now: the case runs on the collecting thread",
     {"--test-threads=2", "--exact", "fails"},
     {{"DEMO_SPAWN_ERROR", "again"}},
     101,
     R"(
running 1 test
test fails ... FAILED

failures:

---- fails stdout ----

thread 'main' (TID) panicked at tests/engine/runner_demo.cpp:L:C:
assertion `left == right` failed: hook-check should always exit 0
  left: 2
 right: 0
)" + hint + R"(

failures:
    fails

test result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 12 filtered out; finished in X.XXs

)",
     "max running: 1\n"},

    {"listing: selected names, no colour even when asked for",
     {"--list", "--color=always", "ignored"},
     {{"TERM", "xterm"}},
     0,
     "ignored_plain: test\nignored_with_message: test\n\n2 tests, 0 benchmarks\n",
     "max running: 0\n"},

    {"a command-line error",
     {"--test-threads=0"},
     {},
     101,
     "",
     "error: argument for --test-threads must not be 0\nmax running: 0\n"},
};

TEST(EngineEndToEnd, ExactReports) {
    for (const Golden& golden : goldens) {
        SCOPED_TRACE(golden.what);
        const ProcessResult result = demo(golden.args, golden.env);
        EXPECT_EQ(result.exit_code, golden.exit_code);
        EXPECT_EQ(mask_varying(result.out), golden.out);
        if (golden.err == "max running: *")
            EXPECT_TRUE(std::regex_match(result.err, std::regex("max running: [12]\n"))) << result.err;
        else
            EXPECT_EQ(mask_varying(result.err), golden.err);
    }
}

}  // namespace
