// The real harness against tools that misbehave at the edges: tools that
// skip their input (many times over, since the old fault was a race), a run
// interrupted by each of the three signals, and sandboxes the tool made hard
// to remove.

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "case_facts.hpp"
#include "harness/core/failure.hpp"
#include "program_run.hpp"
#include "tests/support/process_state.hpp"

namespace cases_test {
namespace {

namespace fs = std::filesystem;

// The crash row demands one match per case. The quit row has no text to demand, because a tool
// that exits 0 without working fails some cases and passes others (compare ClearsInputUnread and
// EmptyInputUnreadPasses in fault_rows.cpp). One failing case is enough for exit code 101.
TEST(ToolSkipsItsInput, NeverASetupFailureAndACrashIsAlwaysItsExitCode) {
    struct Row {
        const char* faults;
        const char* must_show;
    };
    // Every case per run, each starting its tool processes.
    for (const Row& row : {Row{"check-crash;idle-crash;deliver-crash", "  left: 139\n"},
                           Row{"check-quit=0;idle-quit=0;deliver-quit=0", nullptr}}) {
        SCOPED_TRACE(row.faults);
        for (int i = 0; i < 30; ++i) {
            // A fresh directory for each run serves as TMPDIR, so whatever is found in it at the
            // end was left by this run.
            ScratchDir scratch;
            const ProgramRun result = run_program(HOOK_CHAIN_FAULT_EXE, {"--test-threads", "2"},
                                                  {{"FAULT_VESK", row.faults}, {"TMPDIR", scratch.path().string()}});
            ASSERT_EQ(result.code, 101) << result.out << result.err;
            ASSERT_EQ(result.out.find(harness::setup_step_failed_text), std::string::npos) << result.out;
            if (row.must_show != nullptr) {
                std::size_t shown = 0;
                for (std::size_t at = result.out.find(row.must_show); at != std::string::npos;
                     at = result.out.find(row.must_show, at + 1))
                    ++shown;
                // Each case's first tool run is the one that crashes.
                ASSERT_EQ(shown, case_count()) << result.out;
            }
            ASSERT_TRUE(directory_entries(scratch.path()).empty());
        }
    }
}

class InterruptedRun : public ::testing::TestWithParam<int> {};

TEST_P(InterruptedRun, EndsTheToolsRemovesTheSandboxesAndDiesByTheSignal) {
    const int signal_number = GetParam();
    ScratchDir scratch;
    // The sandboxes get a directory of their own, since the log and the output files lie in the
    // scratch directory and would upset the entry counts below.
    const fs::path tmp = scratch.path() / "tmp";
    const fs::path log = scratch.path() / "applied.log";
    fs::create_directory(tmp);
    hc_test::ProgramSpec spec = program_spec(HOOK_CHAIN_FAULT_EXE, {"--test-threads", "3"},
                                             {{"FAULT_VESK", "check-sleep;idle-sleep;deliver-sleep"},
                                              {"FAULT_VESK_LOG", log.string()},
                                              {"TMPDIR", tmp.string()}});
    spec.output = hc_test::Output::file;
    spec.stdout_file = scratch.path() / "out";
    spec.stderr_file = scratch.path() / "err";
    hc_test::RunningProgram running = hc_test::start_program(spec);
    const int pid = running.pid();

    // Three cases at once, each with its tool asleep.
    std::vector<int> sleepers;
    const bool all_asleep = wait_until([&] {
        // Each attempt reads the whole log again, so the list must start empty: one pid on the
        // first attempt and two on the second would otherwise add up to 3 too early.
        sleepers.clear();
        const std::string text = read_text(log);
        // The line feed is part of the pattern, so a line that is still being written cannot yield
        // a pid cut short.
        const std::regex line("-sleep pid=([0-9]+)\n");
        for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
            sleepers.push_back(std::stoi((*it)[1].str()));
        return sleepers.size() == 3;
    });
    // The failing assertion below leaves the test body at once, so the harness, whose tools may be
    // asleep, is ended first.
    if (!all_asleep) ::kill(pid, SIGKILL);
    ASSERT_TRUE(all_asleep) << read_text(scratch.path() / "out") << read_text(scratch.path() / "err");
    ASSERT_EQ(directory_entries(tmp).size(), 3u) << "each running case holds its sandbox";

    ASSERT_EQ(::kill(pid, signal_number), 0);
    // Gives 130 for SIGINT (2), 143 for SIGTERM (15) and 129 for SIGHUP (1). The sandboxes are
    // looked at only after this, once the harness has ended.
    EXPECT_EQ(running.finish().code, 128 + signal_number) << "not ended by the signal";
    EXPECT_TRUE(directory_entries(tmp).empty()) << "a sandbox was left behind";
    // The sleepers were started by the harness and not by this test, so their end is polled by
    // pid, with some time allowed for it.
    for (int sleeper : sleepers) EXPECT_TRUE(wait_until([&] { return hc_test::not_running(sleeper); })) << sleeper;
    EXPECT_TRUE(read_text(scratch.path() / "out").starts_with(running_line(case_count())));
}

INSTANTIATE_TEST_SUITE_P(EachSignal, InterruptedRun, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // sigabbrev_np leaves out the SIG, giving INT, TERM and HUP. It
                             // returns null for an unknown signal number, so only real signals may
                             // be listed above.
                             return std::string(sigabbrev_np(info.param));
                         });

// Taking rights away does not stop root, so as root the harness runs as
// "nobody" here: otherwise these rows could not fail.
constexpr unsigned nobody = 65534;

std::vector<std::string> unprivileged_prefix() {
    if (::geteuid() != 0) return {};
    // The closing "--" ends setpriv's own options, so that the harness path and arguments that
    // follow are not taken for them.
    return {"/usr/bin/setpriv", "--reuid=" + std::to_string(nobody), "--regid=" + std::to_string(nobody),
            "--clear-groups", "--"};
}

// Whether the user the harness runs as can start `program`: "nobody" cannot
// when a directory on the way is closed to others.
bool runnable_by_harness_user(const fs::path& program) {
    if (::geteuid() != 0) return ::access(program.c_str(), X_OK) == 0;
    // The rights are dropped in a child, because a process that has given up root in all three
    // user ids cannot take it back and the test still needs it.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Groups go first and the user id last, since changing groups needs the rights that
        // setresuid gives away. The real id has to change too, because access() checks that one
        // and not the effective id.
        const bool dropped = ::setgroups(0, nullptr) == 0 && ::setresgid(nobody, nobody, nobody) == 0 &&
                             ::setresuid(nobody, nobody, nobody) == 0;
        ::_exit(dropped && ::access(program.c_str(), X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    // A child ended by a signal counts as "cannot start", just like exit code 1.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The harness, the fault double and the reference tool, copied into `dir`:
// the build directory may lie where "nobody" cannot enter (a clone in root's
// home, mode 0700), a scratch directory under the temporary root need not.
struct CopiedPrograms {
    fs::path harness;
    fs::path fault_double;
    fs::path reference;
};

CopiedPrograms copy_programs(const fs::path& dir) {
    fs::create_directory(dir);
    // Sets mode 0755 outright, because the mode that create_directory gives depends on the umask.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    CopiedPrograms copies{dir / "hook_chain", dir / "fault_vesk", dir / "vesk"};
    fs::copy_file(HOOK_CHAIN_TOOL_FROM_ENVIRONMENT_EXE, copies.harness);
    fs::copy_file(FAULT_VESK_EXE, copies.fault_double);
    fs::copy_file(REFERENCE_VESK_EXE, copies.reference);
    return copies;
}

class LockedSandbox : public ::testing::TestWithParam<const char*> {};

TEST_P(LockedSandbox, IsRemovedAllTheSame) {
    ScratchDir scratch;
    const fs::path tmp = scratch.path() / "tmp";
    const fs::path log = scratch.path() / "applied.log";
    fs::create_directory(tmp);
    const CopiedPrograms programs = copy_programs(scratch.path() / "bin");
    if (::geteuid() == 0) {
        // As "nobody" the harness must create sandboxes in tmp, and the log must be created in the
        // scratch directory itself. The programs stay owned by root, readable through the mode of
        // their directory.
        ASSERT_EQ(::chown(scratch.path().c_str(), nobody, nobody), 0);
        ASSERT_EQ(::chown(tmp.c_str(), nobody, nobody), 0);
    }
    // Asked only after the chown, since the scratch directory is itself on the way to the copied
    // programs.
    if (!runnable_by_harness_user(programs.harness))
        GTEST_SKIP() << "the unprivileged user cannot reach " << programs.harness
                     << ": a directory on the way is closed to others; point TMPDIR at one they can search";
    hc_test::ProgramSpec spec = program_spec(programs.harness.string(), {"--exact", std::string(output_only_case)},
                                             {{"HOOK_CHAIN_TEST_TOOL_EXE", programs.fault_double.string()},
                                              {"FAULT_VESK_REFERENCE", programs.reference.string()},
                                              {"FAULT_VESK", GetParam()},
                                              {"FAULT_VESK_LOG", log.string()},
                                              {"TMPDIR", tmp.string()}});
    spec.prefix = unprivileged_prefix();
    const ProgramRun run = hc_test::run_program(spec);
    const std::string& out = run.out;
    const std::string& err = run.err;
    ASSERT_EQ(run.code, 0) << out << err;
    EXPECT_EQ(mask_finish_time(out), expected_single_pass(output_only_case));
    EXPECT_EQ(err, "");
    // Without this check a fault that never took hold would let the row pass with an ordinary,
    // unlocked sandbox.
    EXPECT_NE(read_text(log), "") << "the fault was not applied";
    EXPECT_TRUE(directory_entries(tmp).empty()) << "a sandbox was left behind";
}

// Paths are relative to the perch, and the steps of a row run from left to right. In the third row
// the file has to be written before its directory gets mode 0, or "nobody" could not create it. In
// the last row mode 0100 lets a be entered but not listed, so b inside it cannot be found by
// reading a.
INSTANTIATE_TEST_SUITE_P(ToolTookRightsAway, LockedSandbox,
                         ::testing::Values("check-chmod=.:0500", "check-chmod=..:0",
                                           "check-mkdir=locked;check-write=locked/x:x;check-chmod=locked:0",
                                           "check-mkdir=a;check-mkdir=a/b;check-chmod=a/b:0;check-chmod=a:0100"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // The fault texts hold characters that gtest does not accept in test
                             // names, so the rows are named Row0 to Row3 by position.
                             return "Row" + std::to_string(info.index);
                         });

}  // namespace
}  // namespace cases_test
