// The real harness started as shells, CI agents and daemons start programs
// (SIGCHLD or an interrupt ignored, tight stack, descriptor and file-size
// limits, a deep temporary directory) and interrupted at any moment, against
// a tool that leaves a daemon behind: the verdict is the same, and nothing is
// left running or in the temporary directory.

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

// GNU `timeout` signals the harness and then its process group: the repeat
// comes while the clean-up has only begun, and the clean-up still finishes.
TEST(InterruptedAnyMoment, ARepeatRightAfterTheFirstInterruptIsTheSameInterruption) {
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
    ASSERT_EQ(::kill(running.pid(), SIGTERM), 0);
    ASSERT_EQ(::kill(running.pid(), SIGTERM), 0);
    EXPECT_EQ(running.finish().code, 128 + SIGTERM);
    EXPECT_TRUE(hc_test::not_running(sleeper));
    EXPECT_TRUE(directory_entries(place.tmp).empty()) << "the clean-up was cut short";
}

// GNU `timeout` as CI scripts bound a run: SIGTERM to the harness, then to
// its process group, at any moment of the run. Either the run finished first
// or the clean-up did its whole work; nothing is left either way.
TEST(InterruptedAnyMoment, GnuTimeoutLeavesNothingBehind) {
    if (::access("/usr/bin/timeout", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/timeout";
    for (int i = 0; i < 12; ++i) {
        const std::string limit = "0.0" + std::to_string(2 + i % 4);
        SCOPED_TRACE(limit);
        RunPlace place;
        hc_test::ProgramSpec spec = program_spec(HOOK_CHAIN_EXE, {}, {{"TMPDIR", place.tmp.string()}});
        spec.prefix = {"/usr/bin/timeout", limit};
        const ProgramRun run = hc_test::run_program(spec);
        EXPECT_TRUE(run.code == 0 || run.code == 124) << run.code << run.err;
        EXPECT_EQ(run.err.find("could not remove"), std::string::npos) << run.err;
        EXPECT_TRUE(directory_entries(place.tmp).empty()) << "left behind after " << run.code;
    }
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
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizers' runtime checks that memory is readable through a
        // pipe of its own: with every descriptor taken, UndefinedBehaviorSanitizer's
        // type check finds the removal's own object unreadable and reports it.
        if (row.state.front().starts_with("--files=")) continue;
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

// The tool is handed the deep home and must cope. The harness's checks and
// fixture steps reach what lies deeper than one system call takes through
// the directories on the way, so the verdict is the usual one; only its
// spool fixture (in the cases that seed a spool) cannot open so long a path
// with SQLite and must say why. Where not even the sandbox can be made,
// every case fails its set-up naming the length and the limit.
TEST(DeepTemporaryDirectory, KeepsTheVerdictOrNamesThePathsLengthAndTheLimit) {
    std::vector<std::string_view> seeding;
    for (const CaseFacts& facts : case_facts())
        if (facts.seeds_spool) seeding.push_back(facts.name);
    struct Row {
        std::size_t depth;
        bool sandbox_fits;  // else the system's path limit is what the failures name
    };
    const std::string sqlite_limit = "sqlite error 14: unable to open database file: the path is [0-9]+ bytes long; "
                                     "SQLite opens at most 504: ";
    for (const Row& row : {Row{480, true}, Row{4046, true}, Row{4090, false}}) {
        SCOPED_TRACE(row.depth);
        RunPlace place;
        // In names of at most 100 bytes.
        fs::path deep = place.tmp;
        while (deep.string().size() < row.depth) {
            const std::size_t room = row.depth - deep.string().size() - 1;
            deep /= std::string(std::min<std::size_t>(room == 0 ? 1 : room, 100), 'd');
        }
        ASSERT_EQ(deep.string().size(), row.depth);
        fs::create_directories(deep);
        const ProgramRun run = cases_test::run_program(HOOK_CHAIN_EXE, {}, {{"TMPDIR", deep.string()}});
        const std::size_t failed = row.sandbox_fits ? seeding.size() : case_count();
        EXPECT_EQ(run.code, failed == 0 ? 0 : 101) << run.out << run.err;
        const std::regex named(row.sandbox_fits
                                   ? sqlite_limit + deep.string() + "/"
                                   : "File name too long \\(the path is " + std::to_string(row.depth + 11) +
                                         " bytes long, at most 4095 are accepted");
        const auto shown =
            std::distance(std::sregex_iterator(run.out.begin(), run.out.end(), named), std::sregex_iterator());
        EXPECT_EQ(static_cast<std::size_t>(shown), failed) << run.out;
        if (row.sandbox_fits) {
            for (const CaseFacts& facts : case_facts()) {
                const bool seeds = facts.seeds_spool;
                EXPECT_NE(run.out.find("test " + std::string(facts.name) + (seeds ? " ... FAILED" : " ... ok")),
                          std::string::npos)
                    << facts.name << run.out;
            }
        }
        EXPECT_NE(run.out.find(summary(failed == 0 ? "ok" : "FAILED", case_count() - failed, failed)),
                  std::string::npos)
            << run.out;
        EXPECT_TRUE(directory_entries(deep).empty());
    }
}

// Under `ulimit -f 0` the harness's own fixture writes fail with EFBIG,
// named with their path; the harness does not die by SIGXFSZ, and removes
// every sandbox.
TEST(TightLimits, AFileSizeLimitFailsTheStepsThatWriteAndLeavesNothingBehind) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's runtime dies by SIGXFSZ under a limit of 0 before
    // the program's own code runs (a listing dies too).
    GTEST_SKIP() << "ThreadSanitizer's runtime does not start under a file-size limit of 0";
#endif
    RunPlace place;
    const ProgramRun run = hc_test::run_program(
        launched(HOOK_CHAIN_EXE, {"--file-size=0"}, {}, {{"TMPDIR", place.tmp.string()}}));
    EXPECT_EQ(run.code, 101) << run.out << run.err;
    EXPECT_NE(run.out.find("File too large: " + place.tmp.string() + "/.tmp"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(directory_entries(place.tmp).empty());
}

// A tool whose hook-check leaves a daemon (setsid and a second fork): the
// daemons are ended when the run ends, and one line says so.
TEST(LeftBehind, ADaemonAToolLeftIsEndedWhenTheRunEnds) {
    if (!HOOK_CHAIN_ADOPTS_ORPHANS) GTEST_SKIP() << "this build has no way to adopt orphans";
    RunPlace place;
    const ProgramRun run = cases_test::run_program(
        HOOK_CHAIN_FAULT_EXE, {"--test-threads", "2"},
        {{"FAULT_VESK", "check-daemon"}, {"FAULT_VESK_LOG", place.log.string()}, {"TMPDIR", place.tmp.string()}});
    std::vector<int> daemons;
    const std::string logged = read_text(place.log);
    const std::regex line("check-daemon pid=([0-9]+)\n");
    for (std::sregex_iterator it(logged.begin(), logged.end(), line), end; it != end; ++it)
        daemons.push_back(std::stoi((*it)[1].str()));
    ASSERT_FALSE(daemons.empty()) << logged;
    for (const int daemon : daemons) EXPECT_TRUE(hc_test::not_running(daemon)) << daemon;
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    const std::string count = std::to_string(daemons.size());
    EXPECT_EQ(run.err, "warning: ended " + count + (daemons.size() == 1 ? " process" : " processes") +
                           " that the tools left running: fault_vesk\n");
    EXPECT_TRUE(directory_entries(place.tmp).empty());
}

TEST(LeftBehind, ADaemonAToolLeftIsEndedWhenTheRunIsInterrupted) {
    if (!HOOK_CHAIN_ADOPTS_ORPHANS) GTEST_SKIP() << "this build has no way to adopt orphans";
    RunPlace place;
    hc_test::ProgramSpec spec = program_spec(
        HOOK_CHAIN_FAULT_EXE, {"--exact", std::string(output_only_case)},
        {{"FAULT_VESK", "check-daemon;check-sleep"}, {"FAULT_VESK_LOG", place.log.string()},
         {"TMPDIR", place.tmp.string()}});
    spec.output = hc_test::Output::file;
    spec.stdout_file = place.scratch.path() / "out";
    spec.stderr_file = place.scratch.path() / "err";
    hc_test::RunningProgram running = hc_test::start_program(spec);
    int daemon = 0;
    const bool asleep = wait_until([&] {
        std::smatch found;
        const std::string text = read_text(place.log);
        if (!text.contains("check-sleep pid=")) return false;
        if (!std::regex_search(text, found, std::regex("check-daemon pid=([0-9]+)\n"))) return false;
        daemon = std::stoi(found[1].str());
        return true;
    });
    if (!asleep) ::kill(running.pid(), SIGKILL);
    ASSERT_TRUE(asleep) << read_text(place.scratch.path() / "err");
    ASSERT_EQ(::kill(running.pid(), SIGINT), 0);
    EXPECT_EQ(running.finish().code, 128 + SIGINT);
    EXPECT_TRUE(hc_test::not_running(daemon));
    EXPECT_EQ(read_text(place.scratch.path() / "err"), "warning: ended 1 process that the tools left running: fault_vesk\n");
    EXPECT_TRUE(directory_entries(place.tmp).empty());
}

}  // namespace
}  // namespace cases_test
