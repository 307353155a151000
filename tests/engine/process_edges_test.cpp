// The runner at the edges of its process: closed and broken standard output,
// output written through C stdio (narrow and wide) and the wide streams, a
// case that crashes, and repeated interrupts.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "demo_run.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/scratch_dir.hpp"

namespace {

using engine_test::demo;
using engine_test::ProcessResult;
using engine_test::run_process;
using engine_test::StdoutTarget;

TEST(ProcessEdges, WritingIntoABrokenPipeIsAnOutputErrorNotADeath) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--list"}, {"--help"}, {"--exact", "passes"}, {"--list", "--format=terse"}}) {
        SCOPED_TRACE(args.front());
        const ProcessResult result = run_process(RUNNER_DEMO_EXE, args, {}, {}, StdoutTarget::broken_pipe);
        EXPECT_EQ(result.code, 101) << "128 + N is death by signal N";
        EXPECT_TRUE(result.err.starts_with(
            "error: io error when listing tests: os error 32 (broken pipe): Broken pipe\n"))
            << result.err;
    }
}

TEST(ProcessEdges, WithStandardOutputClosedTheLogFileHoldsOnlyLogLines) {
    const std::string path = ::testing::TempDir() + "edges_log_" + std::to_string(::getpid()) + ".txt";
    const ProcessResult run = run_process(RUNNER_DEMO_EXE, {"--test-threads=1", "--logfile", path}, {{"DEMO_TABLE", "parallel"}},
                                          {}, StdoutTarget::closed);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(engine_test::read_whole_file(path), "ok nap_1\nok nap_2\nok nap_3\nok nap_4\nok nap_5\nok nap_6\nok nap_7\n");
    std::remove(path.c_str());
}

// What one stdio case of runner_demo writes, in order.
std::string stdio_case_output(const std::string& tag) {
    std::string text;
    for (int i = 0; i < 100; ++i) {
        text += "printf " + tag + " " + std::to_string(i) + "\n";
        text += "fputs " + tag + "\n";
        text += "puts " + tag + "\n";
        text += "fprintf " + tag + "\n";
        text += "wcout " + tag + " \xC3\xA9\n";
        text += "wcerr " + tag + "\n";
        text += "cout " + tag + "\n";
        text += "wprintf " + tag + " " + std::to_string(i) + " \xC3\xA9\n";
        text += "fputws " + tag + "\n";
        text += "fwprintf " + tag + "\n";
        text += "\xC3\xA9\n";
    }
    return text;
}

TEST(ProcessEdges, CStdioAndWideStreamsAreCapturedPerCase) {
    const ProcessResult result =
        demo({"--show-output", "--test-threads=2"}, {{"DEMO_TABLE", "stdio"}});
    EXPECT_EQ(result.code, 0) << result.err;
    // Both cases ran at once; each block holds exactly its own case's lines.
    for (const std::string tag : {"a", "b"}) {
        const std::string block = "---- stdio_" + tag + " stdout ----\n" + stdio_case_output(tag) + "\n";
        EXPECT_NE(result.out.find(block), std::string::npos) << result.out.substr(0, 2000);
    }
    // Nothing went past the capture to the console.
    EXPECT_EQ(result.err, "max running: 0\n");
}

TEST(ProcessEdges, WithoutCaptureStdioOutputReachesTheConsole) {
    const ProcessResult result = demo({"--nocapture", "--test-threads=1", "--exact", "stdio_a"}, {{"DEMO_TABLE", "stdio"}});
    EXPECT_EQ(result.code, 0) << result.err;
    // Live, in the order written, C stdio and C++ streams alike.
    EXPECT_NE(result.out.find("test stdio_a ... printf a 0\nputs a\nwcout a \xC3\xA9\ncout a\nwprintf a 0 \xC3\xA9\n"
                              "\xC3\xA9\nprintf a 1\n"),
              std::string::npos)
        << result.out.substr(0, 300);
    EXPECT_TRUE(result.err.starts_with("fputs a\nfprintf a\nwcerr a\nfputws a\nfwprintf a\nfputs a\n"))
        << result.err.substr(0, 300);
}

// A terminal description is a file the runner did not make: a FIFO, or a link
// to its own standard input (here a FIFO it holds open itself, so a read
// would wait for ever), is passed over like a missing one.
TEST(ProcessEdges, TerminalDescriptionsThatAreNoRegularFilesArePassedOverWithoutWaiting) {
    namespace fs = std::filesystem;
    const hc_test::ScratchDir scratch;
    const std::string term = "hc-unreadable-term";
    const auto place = [&](const std::string& dir) {
        const fs::path entry = scratch.path() / dir / "h" / term;
        fs::create_directories(entry.parent_path());
        return entry;
    };
    ASSERT_EQ(::mkfifo(place("fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/stdin", place("stdin_link"));
    ASSERT_EQ(::mkfifo(place("home/.terminfo").c_str(), 0600), 0);
    const fs::path input = scratch.path() / "input";
    ASSERT_EQ(::mkfifo(input.c_str(), 0600), 0);

    struct Row {
        std::string variable;
        fs::path value;
    };
    for (const Row& row : {Row{"TERMINFO", scratch.path() / "fifo"}, Row{"TERMINFO", scratch.path() / "stdin_link"},
                           Row{"HOME", scratch.path() / "home"}}) {
        SCOPED_TRACE(row.value);
        hc_test::ProgramSpec spec{.program = RUNNER_DEMO_EXE, .args = {"--color=always", "--exact", "passes"}};
        // Standard input: the FIFO, opened for reading and writing.
        spec.prefix = {"/bin/sh", "-c", "exec \"$0\" \"$@\" <>\"$RUNNER_INPUT\""};
        spec.drop_env_prefixes = {"HARNESS_", "DEMO_"};
        spec.env = {{"TERM", term}, {"TERMINFO", std::nullopt}, {"TERMINFO_DIRS", std::nullopt},
                    {"RUNNER_INPUT", input.string()}, {row.variable, row.value.string()}};
        spec.time_limit_seconds = 60;
        const ProcessResult result = hc_test::run_program(spec);
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_NE(result.out.find("test passes ... ok\n"), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << result.out;
    }
}

}  // namespace

namespace {

// A crash in a case: the case's name and the signal, then what the case had
// written, reach standard output before the signal ends the process.
TEST(ProcessEdges, ACaseThatCrashesKeepsItsNameTheSignalAndItsOutput) {
    struct Row {
        const char* name;
        int signal_number;
        const char* signal_name;
    };
    for (const Row& row : {Row{"dereferences_null", SIGSEGV, "SIGSEGV"}, Row{"divides_by_zero", SIGFPE, "SIGFPE"},
                           Row{"executes_a_trap", SIGILL, "SIGILL"},
                           Row{"overflows_the_stack", SIGSEGV, "SIGSEGV"},
                           Row{"reads_past_a_mapped_file", SIGBUS, "SIGBUS"}}) {
        SCOPED_TRACE(row.name);
        for (const char* workers : {"1", "2"}) {
            const ProcessResult result =
                demo({"--test-threads=" + std::string(workers), "--exact", row.name}, {{"DEMO_TABLE", "crash"}});
            EXPECT_EQ(result.code, 128 + row.signal_number) << result.out << result.err;
            const std::string name = row.name;
            EXPECT_TRUE(result.out.ends_with("\ntest " + name + " crashed: " + row.signal_name + " (signal " +
                                             std::to_string(row.signal_number) + ")\n---- " + name +
                                             " stdout ----\nprinted before the crash\n"))
                << result.out;
        }
    }
    // Without capture the output went out live; the name and the signal still follow it.
    const ProcessResult live = demo({"--nocapture", "--exact", "dereferences_null"}, {{"DEMO_TABLE", "crash"}});
    EXPECT_EQ(live.code, 128 + SIGSEGV);
    EXPECT_TRUE(live.out.ends_with("printed before the crash\n\ntest dereferences_null crashed: SIGSEGV (signal 11)\n"))
        << live.out;
}

struct SlowCleanUp {
    hc_test::ScratchDir scratch;
    std::filesystem::path trace = scratch.path() / "trace";
    std::filesystem::path release = scratch.path() / "release";
    std::optional<hc_test::RunningProgram> running;

    explicit SlowCleanUp(const std::string& hold) {
        hc_test::ProgramSpec spec{.program = RUNNER_DEMO_EXE, .args = {}};
        spec.drop_env_prefixes = {"HARNESS_", "DEMO_"};
        spec.env = {{"DEMO_TABLE", "interrupt"},
                    {"DEMO_HOLD", hold},
                    {"DEMO_TRACE_FILE", trace.string()},
                    {"DEMO_RELEASE_FILE", release.string()}};
        spec.time_limit_seconds = 60;
        running.emplace(hc_test::start_program(spec));
    }
    std::string traced() const { return engine_test::read_whole_file(trace.string()); }
    // Waits (bounded) until the trace holds `line`.
    bool wait_for(const std::string& line) const {
        for (int i = 0; i < 6000; ++i) {
            if (traced().contains(line + "\n")) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

// GNU `timeout` signals the process and then its group: the repeats arrive
// while the clean-up has only begun, and must not cut it short.
TEST(ProcessEdges, RepeatsAtTheStartOfTheCleanUpAreTheSameInterruption) {
    SlowCleanUp run("");
    ASSERT_TRUE(run.wait_for("ready"));
    const int pid = run.running->pid();
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(run.wait_for("removing"));
    // Taken by the watcher now, while the clean-up has just begun.
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    std::ofstream(run.release).put('\n');
    EXPECT_EQ(run.running->finish().code, 128 + SIGTERM) << "the clean-up was cut short";
    EXPECT_EQ(run.traced(), "ready\nprocess ended\nremoving\nremoved\n");
}

// Someone who does not want to wait: a repeat once the clean-up has had its
// second still ends the process by that signal, the tools ended first even
// though the clean-up is held up before it could end them.
TEST(ProcessEdges, ALaterRepeatEndsTheProcessButEndsTheToolsFirst) {
    SlowCleanUp run("gate");
    ASSERT_TRUE(run.wait_for("ready"));
    const int pid = run.running->pid();
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    // Repeated until it takes: the first ones fall within the clean-up's grace.
    int sent = 1;
    while (!hc_test::not_running(pid) && sent < 400) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        if (::kill(pid, SIGHUP) == 0) ++sent;
    }
    EXPECT_EQ(run.running->finish().code, 128 + SIGHUP);
    EXPECT_EQ(run.traced(), "ready\nprocess ended\n");
}

}  // namespace
