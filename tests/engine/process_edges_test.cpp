// The runner at the edges of its process: closed and broken standard output,
// output written through C stdio (narrow and wide) and the wide streams.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo_run.hpp"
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
