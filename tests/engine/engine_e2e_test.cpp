// End-to-end runs of runner_demo: workers, settings, exit statuses, output
// errors, colour, backtraces, the log file, and cases that end their process
// (terminate, abort, assert) or their thread.

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "demo_run.hpp"
#include "harness/engine/program_symbols.hpp"
#include "tests/support/scratch_dir.hpp"

namespace {

using engine_test::demo;
using engine_test::Env;
using engine_test::hint;
using engine_test::mask_varying;
using engine_test::ProcessResult;

// --- Workers ----------------------------------------------------------------

// 'S' for each case start, 'R' for each case result, in event order.
std::string start_result_sequence(const std::string& json_lines) {
    std::string sequence;
    std::istringstream lines(json_lines);
    for (std::string line; std::getline(lines, line);) {
        // The patterns depend on the exact spacing and key order of the JSON. A result has "name"
        // directly after the type, whereas a start has "event" there, so a start line cannot count
        // as a result too. Lines that match neither pattern add nothing.
        if (line.find(R"("type": "test", "event": "started")") != std::string::npos) sequence += 'S';
        else if (line.find(R"("type": "test", "name")") != std::string::npos) sequence += 'R';
    }
    return sequence;
}

TEST(EngineEndToEnd, SeveralWorkersStartTheFourthCaseOnlyAfterTheFirstCompletion) {
    // The table holds seven cases. Three starts fill the workers, four "RS" pairs follow as each
    // result lets one waiting case in (3 + 4 = 7 starts), and the last three results come with
    // nothing left to start.
    const ProcessResult result = demo({"-Xunstable-options", "--format=json", "--test-threads=3"},
                                      {{"HARNESS_UNSTABLE", "1"}, {"DEMO_TABLE", "parallel"}});
    EXPECT_EQ(result.code, 0) << result.err;
    // Three at once; then each completion makes room for exactly one more.
    EXPECT_EQ(start_result_sequence(result.out), "SSSRSRSRSRSRRR") << result.out;
    // The match keeps iterators into result.err, not copies of the text, so result must stay alive
    // and unchanged for as long as peak is read.
    const std::smatch peak = [&] {
        std::smatch match;
        std::regex_search(result.err, match, std::regex(R"(max running: (\d+))"));
        return match;
    }();
    // Has to stop the test when the line is absent: peak[1] would then be an empty string, on
    // which std::stoi throws.
    ASSERT_FALSE(peak.empty()) << result.err;
    // The peak is given as a range because scheduling decides how many cases really overlap; three
    // workers guarantee no more than an upper bound.
    EXPECT_GE(std::stoi(peak[1]), 1);
    EXPECT_LE(std::stoi(peak[1]), 3);
}

TEST(EngineEndToEnd, AWorkerTakesCaseAfterCaseSoNoMoreThreadsThanWorkersRunThem) {
    for (const int workers : {1, 3}) {
        const ProcessResult result = demo({"--test-threads=" + std::to_string(workers)},
                                          {{"DEMO_TABLE", "parallel"}, {"DEMO_REPORT_THREADS", "1"}});
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_NE(result.out.find("test result: ok. 7 passed;"), std::string::npos) << result.out;
        std::smatch used;
        ASSERT_TRUE(std::regex_search(result.err, used, std::regex(R"(threads used: (\d+))"))) << result.err;
        // One worker must give exactly one thread for the seven cases. With three, a quick worker
        // may take the cases of another, so fewer threads are correct as well and just the upper
        // limit is checked.
        if (workers == 1) EXPECT_EQ(std::stoi(used[1]), 1) << "seven cases, one after another, on one worker";
        else EXPECT_LE(std::stoi(used[1]), workers);
    }
}

TEST(EngineEndToEnd, FailFastReportsNoMoreButLetsRunningCasesEndBeforeExit) {
    // A case abandoned by an exiting process would never release what it
    // holds (a sandbox, in the real harness).
    const hc_test::ScratchDir scratch;
    // The file is the evidence that the sleeping case reached its end, since its result is not
    // printed once fail-fast has stopped the reports.
    const std::string done_file = (scratch.path() / "sleeps.done").string();
    // Two workers let both cases run at once, and the 300 ms sleep keeps the second one busy while
    // the first fails. With one worker the sleeping case might not have started at all, and there
    // would be no running case to wait for.
    const ProcessResult result =
        demo({"-Xunstable-options", "--fail-fast", "--test-threads=2", "--exact", "fails", "sleeps"},
             {{"HARNESS_UNSTABLE", "1"}, {"DEMO_SLEEP_MS", "300"}, {"DEMO_SLEEP_DONE_FILE", done_file}});
    EXPECT_EQ(result.code, 101);
    EXPECT_NE(result.out.find("test fails ... FAILED\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("test sleeps"), std::string::npos) << result.out;
    EXPECT_TRUE(std::ifstream(done_file).good()) << "the running case was cut off at exit";
}

TEST(EngineEndToEnd, ThreadSpawnErrorOtherThanTryAgainEndsTheRun) {
    // "other" stands for an error that ends the run, unlike "again", with which the case falls
    // back to the collecting thread. The peak of 0 below shows that the case did not run.
    const ProcessResult result = demo({"--exact", "passes"}, {{"DEMO_SPAWN_ERROR", "other"}});
    EXPECT_EQ(result.code, 101);
    EXPECT_EQ(mask_varying(result.err),
              "\nthread 'main' (TID) panicked at harness/engine/worker_launch.cpp:L:C:\n"
              "failed to spawn thread to run test: Cannot allocate memory\n" + hint + "max running: 0\n");
}

// --- Settings, exit statuses, output errors ----------------------------------

TEST(EngineEndToEnd, MalformedWorkerCountSettingFailsBeforeAnyOutput) {
    // Covers text, zero, a negative number, a setting that is present but empty, and a number too
    // large for 64 bits. The empty one must fail like the others and not count as unset.
    for (const std::string value : {"abc", "0", "-2", "", "99999999999999999999999"}) {
        SCOPED_TRACE(value);
        const ProcessResult result = demo({}, {{"HARNESS_TEST_THREADS", value}});
        EXPECT_EQ(result.code, 101);
        // The setting has to be checked before the report begins, so not even the "running" line
        // may appear.
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(mask_varying(result.err),
                  "\nthread 'main' (TID) panicked at harness/engine/worker_count.cpp:L:C:\nHARNESS_TEST_THREADS is `" +
                      value + "`, should be a positive integer.\n" + hint + "max running: 0\n");
    }
    // A leading plus sign is still a positive integer, so this marks the accepting side of the
    // rule.
    const ProcessResult accepted = demo({"--exact", "passes"}, {{"HARNESS_TEST_THREADS", "+2"}});
    EXPECT_EQ(accepted.code, 0) << accepted.err;
}

TEST(EngineEndToEnd, ExitStatusFollowsTheResults) {
    struct Row {
        std::vector<std::string> args;
        int exit_code;
    };
    // One failing or throwing case is enough for 101 even beside a case that passes. Help and
    // listing are successful runs of their own and give 0.
    for (const Row& row : std::vector<Row>{{{"--exact", "passes"}, 0},
                                           {{"--exact", "passes", "fails"}, 101},
                                           {{"--exact", "passes", "throws"}, 101},
                                           {{"--ignored"}, 0},
                                           {{"--help"}, 0},
                                           {{"--list"}, 0}}) {
        EXPECT_EQ(demo(row.args).code, row.exit_code) << row.args.front();
    }
}

TEST(EngineEndToEnd, OutputErrorIsReportedWithStatus101) {
    // Writes to /dev/full fail with ENOSPC, which is error 28 on Linux. The call goes to
    // run_process directly because demo has no parameter for the output target. A peak of 0 shows
    // that the error ended the run before a case started.
    const ProcessResult result =
        engine_test::run_process(RUNNER_DEMO_EXE, {"--exact", "passes"}, {}, "/dev/full");
    EXPECT_EQ(result.code, 101);
    EXPECT_EQ(result.err,
              "error: io error when listing tests: os error 28 (storage full): No space left on device\n"
              "max running: 0\n");
}

TEST(EngineEndToEnd, ColourFollowsTheDecision) {
    // Both runs get the same TERM, so the difference in colour comes from the option and not from
    // the terminal description.
    const Env xterm = {{"TERM", "xterm"}};
    EXPECT_NE(demo({"--color=always", "--exact", "passes"}, xterm).out.find("\x1b["), std::string::npos);
    // Standard output is a file here, so "auto" means no colour.
    EXPECT_EQ(demo({"--exact", "passes"}, xterm).out.find('\x1b'), std::string::npos);
}

TEST(EngineEndToEnd, BacktraceReplacesTheHint) {
    const ProcessResult result = demo({"--exact", "fails"}, {{"HARNESS_BACKTRACE", "1"}});
    EXPECT_EQ(result.code, 101);
    if (harness::engine::program_symbols_name_local_functions()) {
        // Frame 0 has to be raise_failure itself: the frames of the code that collects the trace
        // must not show above it.
        EXPECT_NE(result.out.find("right: 0\nstack backtrace:\n   0: harness::raise_failure("), std::string::npos)
            << result.out;
        // The case function has internal linkage, so no exported symbol could
        // name it: only the executable's own symbol table can (it may be
        // inlined into its tracking wrapper, whose name then carries it).
        const std::size_t trace = result.out.find("stack backtrace:");
        // The search starts at the trace, so a mention of the name earlier in the report cannot
        // satisfy it. If there is no trace, the start is npos and the search finds nothing, which
        // fails the check as well.
        EXPECT_NE(result.out.find("(anonymous namespace)::fails", trace), std::string::npos) << result.out;
    } else {
        // Where only exported names are known (none in a static program),
        // the frames are there all the same, from the failing check on.
        EXPECT_TRUE(std::regex_search(result.out, std::regex("right: 0\n"
                                                             "stack backtrace:\n"
                                                             "   0: \\S[^\n]*\n"
                                                             "   1: \\S")))
            << result.out;
    }
    // The hint would be pointless once a trace is shown, so the two must exclude each other. The
    // value 0 below counts as off, which brings the hint back and drops the trace.
    EXPECT_EQ(result.out.find("HARNESS_BACKTRACE=1"), std::string::npos);
    const ProcessResult zero = demo({"--exact", "fails"}, {{"HARNESS_BACKTRACE", "0"}});
    EXPECT_NE(zero.out.find(hint), std::string::npos);
    EXPECT_EQ(zero.out.find("stack backtrace:"), std::string::npos);
}

// --- Log file, terminate, abort, thread end ----------------------------------

TEST(EngineEndToEnd, LogFileGetsOneLinePerOutcome) {
    // The process id in the name keeps test processes that run at the same time from writing to
    // one file.
    const std::string path = ::testing::TempDir() + "engine_log_" + std::to_string(::getpid()) + ".txt";
    {
        // Old content makes the exact comparison below also prove that the runner replaces the
        // file instead of appending to it.
        std::ofstream stale(path);
        stale << "left over from before\n";
    }
    const ProcessResult run = demo({"--test-threads=1", "--logfile", path, "--exact", "expects_failure_but_passes",
                                    "fails", "ignored_with_message", "ignored_plain", "passes"});
    EXPECT_EQ(run.code, 101);
    EXPECT_TRUE(run.err.starts_with("warning: `--logfile` is deprecated")) << run.err;
    // Each line is the outcome, then a colon and its note if there is one, then the case name. The
    // lines do not follow the order of the arguments: ignored_plain comes before
    // ignored_with_message.
    EXPECT_EQ(engine_test::read_whole_file(path),
              "failed: case did not fail as expected (defined at tests/engine/runner_demo.cpp:20:4) "
              "expects_failure_but_passes\n"
              "failed fails\n"
              "ignored ignored_plain\n"
              "ignored: needs a network ignored_with_message\n"
              "ok passes\n");

    // Without --exact the word is a filter that selects both ignored cases. The listing goes to
    // the same path and must replace the five result lines.
    const ProcessResult listing = demo({"--list", "--logfile", path, "ignored"});
    EXPECT_EQ(listing.code, 0);
    EXPECT_EQ(engine_test::read_whole_file(path), "test ignored_plain\ntest ignored_with_message\n");
    std::remove(path.c_str());
}

TEST(EngineEndToEnd, TerminateWritesTheDyingCaseOutputFirst) {
    for (const std::string workers : {"1", "2"}) {
        const ProcessResult result = demo({"--test-threads=" + workers}, {{"DEMO_TABLE", "terminate"}});
        EXPECT_EQ(result.code, 128 + SIGABRT) << result.err;
        EXPECT_TRUE(result.out.starts_with("\nrunning 1 test\n")) << result.out;
        // Checking the very end shows that no result or summary follows the rescued output. One
        // and two workers are both tried, as the output must survive in either setting.
        EXPECT_TRUE(result.out.ends_with("printed before terminate\n")) << result.out;
    }
}

TEST(EngineEndToEnd, AbortAndAFailedAssertWriteTheDyingCaseOutputFirst) {
    // glibc's own text: program, file, line, function, then the condition.
    const std::string assertion = "runner_demo: ";
    // The text contains the condition as written in the case, so a change to that assert has to be
    // made here too.
    const std::string failed = "Assertion `two == 3' failed.\n";
    for (const std::string workers : {"1", "2"}) {
        SCOPED_TRACE(workers);
        const Env table = {{"DEMO_TABLE", "abort"}};
        const ProcessResult aborted = demo({"--test-threads=" + workers, "--exact", "prints_then_aborts"}, table);
        EXPECT_EQ(aborted.code, 128 + SIGABRT) << aborted.err;
        EXPECT_TRUE(aborted.out.starts_with("\nrunning 1 test\n")) << aborted.out;
        EXPECT_TRUE(aborted.out.ends_with("printed before abort\n")) << aborted.out;

        // The assertion text went to C stderr, into the capture buffer.
        const ProcessResult asserted = demo({"--test-threads=" + workers, "--exact", "prints_then_asserts"}, table);
        EXPECT_EQ(asserted.code, 128 + SIGABRT) << asserted.err;
        // The two texts must be adjacent: what the case wrote to standard output and what assert
        // wrote to C stderr went into one buffer, in the order written.
        const std::size_t evidence = asserted.out.find("printed before assert\n" + assertion);
        EXPECT_NE(evidence, std::string::npos) << asserted.out;
        EXPECT_TRUE(asserted.out.ends_with(failed)) << asserted.out;
        // An abort ends the process before the "max running" line, so standard error stays empty
        // instead of holding that line.
        EXPECT_EQ(asserted.err, "");
    }
    // Without capture the text was never held back.
    const ProcessResult live = demo({"--nocapture", "--exact", "prints_then_asserts"}, {{"DEMO_TABLE", "abort"}});
    EXPECT_EQ(live.code, 128 + SIGABRT);
    EXPECT_NE(live.out.find("printed before assert\n"), std::string::npos) << live.out;
    // Live output keeps the streams apart, so the assertion text is now on standard error and must
    // be all there is.
    EXPECT_TRUE(live.err.starts_with(assertion) && live.err.ends_with(failed)) << live.err;
}

TEST(EngineEndToEnd, ACaseThatEndsItsThreadFailsWithANoteAndTheRunGoesOn) {
    const std::string note = "note: the case ended its thread without returning (thread exit or cancellation)\n";
    for (const std::string workers : {"1", "2"}) {
        SCOPED_TRACE(workers);
        const ProcessResult result = demo({"--test-threads=" + workers}, {{"DEMO_TABLE", "thread_end"}});
        EXPECT_EQ(result.code, 101) << result.err;
        // The middle block holds the note alone, since that case printed nothing. The other two
        // must keep what they wrote before their thread ended, with the note after it.
        for (const std::string& block :
             {"---- cancels_itself stdout ----\nprinted before cancelling\n" + note,
              "---- cancels_itself_and_returns stdout ----\n" + note,
              "---- exits_its_thread stdout ----\nprinted before pthread_exit\n" + note})
            EXPECT_NE(result.out.find(block), std::string::npos) << block << "\nin:\n" << result.out;
        // A cancelled case must not continue beyond its cancellation point.
        EXPECT_EQ(result.out.find("after the cancellation point"), std::string::npos) << result.out;
        // A nap that passes, and the complete count of 2 + 3 = 5 cases below, show that losing a
        // thread costs the run none of its other cases.
        EXPECT_NE(result.out.find("test nap_1 ... ok\n"), std::string::npos) << result.out;
        EXPECT_NE(mask_varying(result.out)
                      .find("\ntest result: FAILED. 2 passed; 3 failed; 0 ignored; 0 measured; 0 filtered out; "
                            "finished in X.XXs\n\n"),
                  std::string::npos)
            << result.out;
    }
    // No worker could be made, so the case ran on the collecting thread and
    // ended that: no summary can follow, but neither a hang nor status 0.
    const ProcessResult collector = demo({"--exact", "exits_its_thread"},
                                         {{"DEMO_TABLE", "thread_end"}, {"DEMO_SPAWN_ERROR", "again"}});
    // The report breaks off after the note, so the status and the message on standard error have
    // to tell the caller that the run is incomplete.
    EXPECT_EQ(collector.code, 101);
    EXPECT_TRUE(collector.out.ends_with("printed before pthread_exit\n" + note)) << collector.out;
    EXPECT_EQ(collector.err, "error: a case ended the thread that collects the results (thread exit or cancellation); "
                             "the run cannot go on\n");
}

}  // namespace
