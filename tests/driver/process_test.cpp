#include "driver/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "fixtures/files.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tests/support/spawn_or_die.hpp"

namespace {

using driver::ChildProcess;
using driver::ProcessSpec;
using hc_test::spawn_or_die;

TEST(ChildProcess, EchoesInputAndSeesArgumentsAndOverrides) {
    ChildProcess child = spawn_or_die({ECHO_CHILD, {"two words", ""}, {{"HOOK_CHAIN_TEST_VAR", "x=y"}}});
    ASSERT_TRUE(child.has_stdin());
    const std::string input = "line one\nline two\r\n\x01\x02 no final line feed";
    ASSERT_TRUE(child.write_stdin(input));
    child.close_stdin();
    EXPECT_FALSE(child.has_stdin());
    auto output = child.read_to_end();
    ASSERT_TRUE(output.has_value()) << output.error().describe();
    EXPECT_EQ(output->stdout_bytes, input);
    EXPECT_TRUE(output->stderr_bytes.starts_with("arg:two words\narg:\nenv:")) << output->stderr_bytes;
    EXPECT_NE(output->stderr_bytes.find("\nenv:HOOK_CHAIN_TEST_VAR=x=y\n"), std::string::npos);
    // The harness ignores SIGPIPE; its children must get the default back.
    EXPECT_NE(output->stderr_bytes.find("\nsigpipe:default\n"), std::string::npos);
    EXPECT_EQ(::signal(SIGPIPE, SIG_IGN), SIG_IGN) << "spawning sets the harness to ignore SIGPIPE";
    EXPECT_EQ(child.wait().value_or(-1), 0);
}

TEST(ChildProcess, DrainsBothStreamsPastThePipeBuffers) {
    ChildProcess child = spawn_or_die({FLOOD_CHILD, {}, {}});
    child.close_stdin();
    auto output = child.read_to_end();
    ASSERT_TRUE(output.has_value()) << output.error().describe();
    std::string expected;
    for (int i = 0; i < 192; ++i) expected.append(8192, static_cast<char>('a' + i % 26));
    ASSERT_GT(expected.size(), 1024u * 1024u);
    EXPECT_TRUE(output->stdout_bytes == expected) << "stdout holds " << output->stdout_bytes.size() << " bytes";
    EXPECT_TRUE(output->stderr_bytes == expected) << "stderr holds " << output->stderr_bytes.size() << " bytes";
    EXPECT_EQ(child.wait().value_or(-1), 0);
}

TEST(ChildProcess, ExitCodesAndSignalDeaths) {
    struct Row {
        const char* program;
        int code;
    };
    for (const Row& row :
         {Row{EXIT_CHILD, 3}, Row{SIGNAL_CHILD, 128 + SIGKILL}, Row{CRASH_CHILD, 128 + SIGSEGV}, Row{BYTES_CHILD, 0}}) {
        ChildProcess child = spawn_or_die({row.program, {}, {}});
        child.close_stdin();
        ASSERT_TRUE(child.read_to_end());
        EXPECT_EQ(child.wait().value_or(-1), row.code) << row.program;
        EXPECT_FALSE(child.wait().has_value()) << "a reaped child cannot be waited on again";
    }
}

TEST(ChildProcess, AChildThatClosesItsInputIsNoErrorAndNoDeadHarness) {
    ChildProcess child = spawn_or_die({CLOSE_STDIN_CHILD, {}, {}});
    // More than a pipe holds, so the write is still going when the reader goes away.
    auto written = child.write_stdin(std::string(1024 * 1024, 'x'));
    ASSERT_TRUE(written.has_value()) << written.error().describe();
    EXPECT_EQ(*written, driver::InputDelivery::reader_gone);
    child.close_stdin();
    ASSERT_TRUE(child.read_to_end());
    EXPECT_EQ(child.wait().value_or(-1), 0);
}

TEST(ChildProcess, ABackgroundProcessHoldingThePipesNeitherHoldsTheReaderNorOutlivesTheWait) {
    ChildProcess child = spawn_or_die({LINGER_CHILD, {}, {}});
    child.close_stdin();
    // Without the end of the child in view this read would last as long as
    // the background process sleeps.
    auto output = child.read_to_end();
    ASSERT_TRUE(output.has_value()) << output.error().describe();
    ASSERT_TRUE(output->stdout_bytes.starts_with("lingering ")) << output->stdout_bytes;
    const int lingering = std::stoi(output->stdout_bytes.substr(10));
    EXPECT_EQ(child.wait().value_or(-1), 0);
    // Killed with the child's process group; its new parent collects it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!hc_test::not_running(lingering) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(hc_test::not_running(lingering)) << "the background process is still running";
}

TEST(ChildProcess, StartFailuresNameTheCallAndTheProgram) {
    const hc_test::ScratchDir scratch;
    const auto not_executable = scratch.path() / "plain-file";
    ASSERT_TRUE(fixtures::write_file(not_executable, "#!/bin/sh\nexit 0\n"));
    struct Row {
        std::filesystem::path program;
        int code;
    };
    for (const Row& row : {Row{scratch.path() / "missing", ENOENT}, Row{not_executable, EACCES}}) {
        auto child = ChildProcess::spawn({row.program, {}, {}});
        ASSERT_FALSE(child.has_value()) << row.program;
        EXPECT_EQ(child.error().kind, harness::Error::Kind::os);
        EXPECT_EQ(child.error().code, row.code);
        EXPECT_TRUE(child.error().message.starts_with("posix_spawn: ")) << child.error().message;
        EXPECT_EQ(child.error().path, row.program.string());
    }
}

TEST(ChildProcess, PipesDoNotLeakIntoOtherChildren) {
    // If the second child inherited the first child's input pipe, the first
    // would never see end of input and reading its output would hang.
    ChildProcess first = spawn_or_die({ECHO_CHILD, {}, {}});
    ChildProcess second = spawn_or_die({ECHO_CHILD, {}, {}});
    ASSERT_TRUE(first.write_stdin("first"));
    first.close_stdin();
    auto output = first.read_to_end();
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->stdout_bytes, "first");
    EXPECT_EQ(first.wait().value_or(-1), 0);
    second.close_stdin();
    ASSERT_TRUE(second.read_to_end());
    EXPECT_EQ(second.wait().value_or(-1), 0);
}

TEST(ChildProcess, DroppingAnUnwaitedChildReapsIt) {
    {
        ChildProcess child = spawn_or_die({ECHO_CHILD, {}, {}});
        ChildProcess moved = std::move(child);  // the moved-from handle must not reap or close anything
        ASSERT_TRUE(moved.has_stdin());
        ASSERT_TRUE(moved.write_stdin("unread"));
    }
    // Every child has been reaped: no zombie is left for waitpid to find.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
