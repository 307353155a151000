// The real harness started as shells, CI agents and daemons start programs
// (SIGCHLD or an interrupt ignored, tight stack and descriptor limits, a deep
// temporary directory) and interrupted at any moment: the verdict is the
// same, and nothing is left in the temporary directory.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "case_facts.hpp"
#include "program_run.hpp"
#include "tests/support/process_state.hpp"

namespace cases_test {
namespace {

namespace fs = std::filesystem;

// The summary of a whole run, up to its time.
std::string summary(std::string_view verdict, std::size_t passed, std::size_t failed) {
    const std::string line = result_line(verdict, passed, failed, 0);
    return line.substr(1, line.find("; finished") - 1);
}

const std::string every_case_passed = summary("ok", case_count(), 0);

// A private temporary directory for the run, inside a scratch directory.
struct RunPlace {
    ScratchDir scratch;
    fs::path tmp = scratch.path() / "tmp";
    fs::path log = scratch.path() / "applied.log";
    RunPlace() { fs::create_directory(tmp); }
};

// `program` under the state launcher with `state` options.
hc_test::ProgramSpec launched(const std::string& program, const std::vector<std::string>& state,
                              const std::vector<std::string>& args, const EnvOverrides& env) {
    hc_test::ProgramSpec spec = program_spec(program, args, env);
    spec.prefix = {HOOK_CHAIN_STATE_LAUNCHER};
    spec.prefix.insert(spec.prefix.end(), state.begin(), state.end());
    spec.prefix.push_back("--");
    return spec;
}

std::string flag(const char* name, int value) { return std::string(name) + std::to_string(value); }

TEST(InheritedState, WithSIGCHLDIgnoredEveryCasePasses) {
    RunPlace place;
    const ProgramRun run = hc_test::run_program(
        launched(HOOK_CHAIN_EXE, {flag("--ignore=", SIGCHLD)}, {}, {{"TMPDIR", place.tmp.string()}}));
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(every_case_passed), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(directory_entries(place.tmp).empty());
}

// nohup (SIGHUP), a background job of a script (SIGINT), `trap '' TERM`:
// the signal arrives while a tool runs, and the run goes on to its verdict.
class IgnoredInterrupt : public ::testing::TestWithParam<int> {};

TEST_P(IgnoredInterrupt, ArrivingWhileAToolRunsChangesNothing) {
    const int signal_number = GetParam();
    RunPlace place;
    const fs::path release = place.scratch.path() / "release";
    hc_test::ProgramSpec spec = launched(
        HOOK_CHAIN_FAULT_EXE, {flag("--ignore=", signal_number)}, {"--test-threads", "2"},
        {{"FAULT_VESK", "check-hold=" + release.string()}, {"FAULT_VESK_LOG", place.log.string()},
         {"TMPDIR", place.tmp.string()}});
    spec.output = hc_test::Output::file;
    spec.stdout_file = place.scratch.path() / "out";
    spec.stderr_file = place.scratch.path() / "err";
    hc_test::RunningProgram running = hc_test::start_program(spec);

    const bool held = wait_until([&] { return read_text(place.log).contains("check-hold="); });
    if (held) {
        EXPECT_EQ(::kill(running.pid(), signal_number), 0);
        // Twice: a second interrupt is what ends a cleaning-up run at once.
        EXPECT_EQ(::kill(running.pid(), signal_number), 0);
    }
    std::ofstream(release).put('\n');
    const int code = running.finish().code;
    ASSERT_TRUE(held) << read_text(place.scratch.path() / "out");
    EXPECT_EQ(code, 0) << read_text(place.scratch.path() / "out") << read_text(place.scratch.path() / "err");
    EXPECT_NE(read_text(place.scratch.path() / "out").find(every_case_passed), std::string::npos);
    EXPECT_TRUE(directory_entries(place.tmp).empty());
}

INSTANTIATE_TEST_SUITE_P(EachSignal, IgnoredInterrupt, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

// Interrupts at every stage of a run: starting, building sandboxes, tools
// running, removing sandboxes, reporting. The run either finished first or
// died by the signal; nothing is left either way.
TEST(InterruptedAnyMoment, LeavesNothingBehind) {
    constexpr int runs = 24;
    for (int i = 0; i < runs; ++i) {
        SCOPED_TRACE(i);
        RunPlace place;
        hc_test::ProgramSpec spec = program_spec(HOOK_CHAIN_EXE, {}, {{"TMPDIR", place.tmp.string()}});
        spec.output = hc_test::Output::file;
        spec.stdout_file = place.scratch.path() / "out";
        hc_test::RunningProgram running = hc_test::start_program(spec);
        // Spread over the run's life; only the spread matters, not the times.
        std::this_thread::sleep_for(std::chrono::microseconds(i * 2500));
        ::kill(running.pid(), SIGINT);
        const ProgramRun run = running.finish();
        EXPECT_TRUE(run.code == 0 || run.code == 128 + SIGINT) << run.code << run.err;
        EXPECT_TRUE(directory_entries(place.tmp).empty()) << "left behind after " << run.code;
    }
}

TEST(InterruptedAnyMoment, ASecondInterruptDuringTheCleanUpEndsTheProcessAtOnceByIt) {
    RunPlace place;
    // The sandbox holds many files, so that its removal takes a while.
    hc_test::ProgramSpec spec = program_spec(
        HOOK_CHAIN_FAULT_EXE, {"--exact", std::string(output_only_case)},
        {{"FAULT_VESK", "check-fill=40000;check-sleep"}, {"FAULT_VESK_LOG", place.log.string()},
         {"TMPDIR", place.tmp.string()}});
    spec.output = hc_test::Output::file;
    spec.stdout_file = place.scratch.path() / "out";
    spec.stderr_file = place.scratch.path() / "err";
    hc_test::RunningProgram running = hc_test::start_program(spec);

    int sleeper = 0;
    const bool asleep = wait_until([&] {
        std::smatch found;
        const std::string text = read_text(place.log);
        if (!std::regex_search(text, found, std::regex("check-sleep pid=([0-9]+)\n"))) return false;
        sleeper = std::stoi(found[1].str());
        return true;
    });
    if (!asleep) ::kill(running.pid(), SIGKILL);
    ASSERT_TRUE(asleep) << read_text(place.scratch.path() / "err");
    ASSERT_EQ(::kill(running.pid(), SIGINT), 0);
    // The tools are ended first; then the sandbox goes.
    EXPECT_TRUE(wait_until([&] { return hc_test::not_running(sleeper); }));
    ASSERT_EQ(::kill(running.pid(), SIGTERM), 0);
    EXPECT_EQ(running.finish().code, 128 + SIGTERM);
    // The clean-up was cut short: what it left is this test's to remove.
    EXPECT_FALSE(directory_entries(place.tmp).empty()) << "the clean-up had ended before the second signal";
}

TEST(TightLimits, ASmallStackPassesAndFewDescriptorsLeaveNothingBehind) {
    struct Row {
        const char* name;
        std::vector<std::string> state;
        bool must_pass;
    };
    for (const Row& row : {Row{"stack 128 KiB", {"--stack=131072"}, true},
                           Row{"16 descriptors", {"--files=16"}, false}}) {
        SCOPED_TRACE(row.name);
#if defined(__SANITIZE_THREAD__)
        // ThreadSanitizer keeps a large per-thread state in static TLS, which
        // glibc takes from each thread's stack: its workers overflow a stack
        // of even 512 KiB before they reach the harness's code.
        if (row.state.front().starts_with("--stack=")) continue;
#endif
        RunPlace place;
        const ProgramRun run = hc_test::run_program(
            launched(HOOK_CHAIN_EXE, row.state, {"--test-threads", "4"}, {{"TMPDIR", place.tmp.string()}}));
        if (row.must_pass) {
            EXPECT_EQ(run.code, 0) << run.out << run.err;
            EXPECT_NE(run.out.find(every_case_passed), std::string::npos) << run.out;
        } else {
            EXPECT_TRUE(run.code == 0 || run.code == 101) << run.code << run.out << run.err;
        }
        EXPECT_EQ(run.err.find("could not remove"), std::string::npos) << run.err;
        EXPECT_TRUE(directory_entries(place.tmp).empty()) << run.out << run.err;
    }
}

// The tool is handed the deep home and must cope; the harness's own spool
// fixture cannot open so long a path with SQLite and must say why, so exactly
// the cases that seed a spool fail, each naming the length and the limit.
TEST(DeepTemporaryDirectory, TheSpoolFixtureNamesThePathsLengthAndTheLimit) {
    std::vector<std::string_view> seeding;
    for (const CaseFacts& facts : case_facts())
        if (facts.seeds_spool) seeding.push_back(facts.name);
    if (seeding.empty()) GTEST_SKIP() << "no case seeds a spool";

    RunPlace place;
    // 480 bytes, in names of at most 100.
    fs::path deep = place.tmp;
    while (deep.string().size() < 480) {
        const std::size_t room = 480 - deep.string().size() - 1;
        deep /= std::string(std::min<std::size_t>(room == 0 ? 1 : room, 100), 'd');
    }
    ASSERT_EQ(deep.string().size(), 480u);
    fs::create_directories(deep);
    const ProgramRun run = cases_test::run_program(HOOK_CHAIN_EXE, {}, {{"TMPDIR", deep.string()}});
    EXPECT_EQ(run.code, 101) << run.out << run.err;
    const std::regex named("sqlite error 14: unable to open database file: the path is 5[0-9][0-9] bytes long; "
                           "SQLite opens at most 504: " + deep.string() + "/");
    const auto shown = std::distance(std::sregex_iterator(run.out.begin(), run.out.end(), named), std::sregex_iterator());
    EXPECT_EQ(static_cast<std::size_t>(shown), seeding.size()) << run.out;
    for (const std::string_view name : seeding)
        EXPECT_NE(run.out.find("test " + std::string(name) + " ... FAILED"), std::string::npos) << name << run.out;
    EXPECT_NE(run.out.find(summary("FAILED", case_count() - seeding.size(), seeding.size())), std::string::npos)
        << run.out;
    EXPECT_TRUE(directory_entries(deep).empty());
}

}  // namespace
}  // namespace cases_test
