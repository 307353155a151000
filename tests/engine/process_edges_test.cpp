// The runner at the edges of its process: closed and broken standard output,
// and output written through C stdio and the wide streams.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo_run.hpp"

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
    EXPECT_NE(result.out.find("test stdio_a ... printf a 0\nputs a\nwcout a \xC3\xA9\ncout a\nprintf a 1\n"), std::string::npos)
        << result.out.substr(0, 300);
    EXPECT_TRUE(result.err.starts_with("fputs a\nfprintf a\nwcerr a\nfputs a\n")) << result.err.substr(0, 300);
}

}  // namespace
