#include "driver/process.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/files.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tests/support/spawn_or_die.hpp"

namespace {

using driver::ChildProcess;
using driver::ProcessSpec;
using hc_test::spawn_or_die;

TEST(ChildProcess, EchoesInputAndSeesArgumentsAndOverrides) {
    // Signals the spawning thread blocks are not the child's business.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigaddset(&blocked, SIGTERM);
    sigset_t previous;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
    auto spawned = ChildProcess::spawn({ECHO_CHILD, {"two words", ""}, {{"HOOK_CHAIN_TEST_VAR", "x=y"}}});
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &previous, nullptr), 0);
    ASSERT_TRUE(spawned.has_value()) << spawned.error().describe();
    ChildProcess child = std::move(*spawned);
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
    EXPECT_NE(output->stderr_bytes.find("\nblocked:none\n"), std::string::npos) << output->stderr_bytes;
    // Its own group, so that ending it also ends whatever it started.
    EXPECT_NE(output->stderr_bytes.find("\ngroup:own\n"), std::string::npos) << output->stderr_bytes;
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

// The child has ended, more than one read's worth still waits in each pipe,
// and a background process keeps them open: what is left is taken from both.
TEST(ChildProcess, WhatIsLeftInBothPipesAfterTheEndIsKept) {
    constexpr std::size_t extra = 256 * 1024;
    ChildProcess child = spawn_or_die({LINGER_CHILD, {std::to_string(extra)}, {}});
    child.close_stdin();
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOWAIT), 0) << std::strerror(errno);
    auto output = child.read_to_end();
    ASSERT_TRUE(output.has_value()) << output.error().describe();
    EXPECT_EQ(child.wait().value_or(-1), 0);
    const std::size_t line_end = output->stdout_bytes.find('\n') + 1;
    EXPECT_TRUE(output->stdout_bytes.substr(line_end) == std::string(extra, 'o'))
        << "standard output holds " << output->stdout_bytes.size() << " bytes";
    EXPECT_TRUE(output->stderr_bytes == std::string(extra, 'e'))
        << "standard error holds " << output->stderr_bytes.size() << " bytes";
}

TEST(ChildProcess, StartFailuresNameTheCallAndTheProgram) {
    const hc_test::ScratchDir scratch;
    const auto not_executable = scratch.path() / "plain-file";
    ASSERT_TRUE(fixtures::write_file(not_executable, "#!/bin/sh\nexit 0\n"));
    // Executable, but neither a program nor a script: the exec itself refuses it.
    const auto no_format = scratch.path() / "no-format";
    ASSERT_TRUE(fixtures::write_file(no_format, std::string(64, '\x01')));
    std::filesystem::permissions(no_format, std::filesystem::perms::owner_all);
    struct Row {
        std::filesystem::path program;
        int code;
    };
    for (const Row& row : {Row{scratch.path() / "missing", ENOENT}, Row{not_executable, EACCES},
                           Row{scratch.path(), EACCES}, Row{no_format, ENOEXEC}}) {
        auto child = ChildProcess::spawn({row.program, {}, {}});
        ASSERT_FALSE(child.has_value()) << row.program;
        EXPECT_EQ(child.error().kind, harness::Error::Kind::os);
        EXPECT_EQ(child.error().code, row.code);
        EXPECT_TRUE(child.error().message.starts_with("execve: ")) << child.error().message;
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

TEST(ChildProcess, ThreadsStartingChildrenAtOnceEachGetTheirOwn) {
    // Each start borrows its thread's memory until the exec; starts on other
    // threads at the same moment must not see or disturb it.
    constexpr int threads = 4;
    constexpr int starts_each = 25;
    std::vector<std::string> problems(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, &problems] {
            for (int i = 0; i < starts_each; ++i) {
                const std::string token = "thread " + std::to_string(t) + " start " + std::to_string(i);
                auto child = ChildProcess::spawn({ECHO_CHILD, {token}, {}});
                if (!child) {
                    problems[t] += "spawn: " + child.error().describe() + "\n";
                    continue;
                }
                (void)child->write_stdin(token);
                child->close_stdin();
                auto output = child->read_to_end();
                if (!output || output->stdout_bytes != token ||
                    !output->stderr_bytes.starts_with("arg:" + token + "\n"))
                    problems[t] += "wrong output for " + token + "\n";
                if (child->wait().value_or(-1) != 0) problems[t] += "bad exit for " + token + "\n";
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    for (const std::string& problem : problems) EXPECT_EQ(problem, "");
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
