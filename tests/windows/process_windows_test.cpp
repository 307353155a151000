// The Windows process layer from outside: a purpose-built child program per
// behaviour, started through driver::ChildProcess exactly as the hook runner
// starts the tool.
#include "driver/process.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>
#include <vector>

#include "fixtures/files.hpp"
#include "harness/core/wide.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tests/support/spawn_or_die.hpp"

namespace {

using driver::ChildProcess;
using driver::ProcessSpec;
using hc_test::spawn_or_die;

std::vector<std::string> lines_with(const std::string& report, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(prefix)) found.push_back(line.substr(prefix.size()));
    return found;
}

// Sets a variable of the test process for one test and removes it again.
class ScopedVariable {
public:
    ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) { ::SetEnvironmentVariableW(name, value); }
    ~ScopedVariable() { ::SetEnvironmentVariableW(name_, nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const wchar_t* name_;
};

using Strings = std::vector<std::string>;

TEST(WindowsChildProcess, BytesArgumentsAndEnvironmentArriveUnchanged) {
    // Ctrl-Z and "\r\n" would be touched by a text-mode stream.
    const std::string input = std::string("line one\r\nline two\n\x1a\x01 caf\xc3\xa9 no final line feed");
    const Strings args = {"two words", "", "quote\"inside", "trailing\\", "back\\\\slash \\\"q\\\"", "caf\xc3\xa9"};
    // The name differs in case from the override: on Windows they are one
    // variable, so the child must see only the override.
    ScopedVariable inherited(L"HOOK_CHAIN_CASE_TEST", L"inherited");
    ScopedVariable untouched(L"HOOK_CHAIN_UNTOUCHED", L"kept");
    Strings full_args = {"echo"};
    full_args.insert(full_args.end(), args.begin(), args.end());
    ChildProcess child = spawn_or_die({WINDOWS_CHILD, full_args, {{"hook_chain_case_test", "caf\xc3\xa9=x"}}});
    ASSERT_TRUE(child.has_stdin());
    ASSERT_TRUE(child.write_stdin(input));
    child.close_stdin();
    EXPECT_FALSE(child.has_stdin());
    auto output = child.read_to_end();
    ASSERT_TRUE(output.has_value()) << output.error().describe();
    EXPECT_EQ(output->stdout_bytes, input);
    EXPECT_EQ(lines_with(output->stderr_bytes, "arg:"), args);
    std::vector<std::string> overridden;
    for (const std::string& entry : lines_with(output->stderr_bytes, "env:")) {
        const std::string name = entry.substr(0, entry.find('='));
        if (::CompareStringOrdinal(harness::widen(name).c_str(), -1, L"HOOK_CHAIN_CASE_TEST", -1, TRUE) == CSTR_EQUAL)
            overridden.push_back(entry);
    }
    EXPECT_EQ(overridden, Strings{"hook_chain_case_test=caf\xc3\xa9=x"});
    EXPECT_EQ(lines_with(output->stderr_bytes, "env:HOOK_CHAIN_UNTOUCHED="), Strings{"kept"});
    EXPECT_EQ(child.wait().value_or(-1), 0);
}

TEST(WindowsChildProcess, DrainsBothStreamsPastThePipeBuffers) {
    ChildProcess child = spawn_or_die({WINDOWS_CHILD, {"flood"}, {}});
    child.close_stdin();
    auto output = child.read_to_end();
    ASSERT_TRUE(output.has_value()) << output.error().describe();
    std::string expected;
    for (int i = 0; i < 192; ++i) expected.append(8192, static_cast<char>('a' + i % 26));
    EXPECT_TRUE(output->stdout_bytes == expected) << "stdout holds " << output->stdout_bytes.size() << " bytes";
    EXPECT_TRUE(output->stderr_bytes == expected) << "stderr holds " << output->stderr_bytes.size() << " bytes";
    EXPECT_EQ(child.wait().value_or(-1), 0);
}

TEST(WindowsChildProcess, ExitCodesComeFromGetExitCodeProcess) {
    struct Row {
        const char* mode;
        int code;
    };
    // An access violation ends the process with its exception code, which
    // reads negative as a signed 32-bit value: never 0.
    for (const Row& row : {Row{"exit3", 3}, Row{"crash", static_cast<int>(0xC0000005u)}}) {
        ChildProcess child = spawn_or_die({WINDOWS_CHILD, {row.mode}, {}});
        child.close_stdin();
        ASSERT_TRUE(child.read_to_end());
        EXPECT_EQ(child.wait().value_or(-1), row.code) << row.mode;
        EXPECT_FALSE(child.wait().has_value()) << "a finished child cannot be waited on again";
    }
}

TEST(WindowsChildProcess, AChildThatClosesItsInputIsNoError) {
    ChildProcess child = spawn_or_die({WINDOWS_CHILD, {"close-stdin"}, {}});
    // The rest of the input is dropped; the exit code tells what happened.
    auto written = child.write_stdin(std::string(4 * 1024 * 1024, 'x'));
    ASSERT_TRUE(written.has_value()) << written.error().describe();
    EXPECT_EQ(*written, driver::InputDelivery::reader_gone);
    child.close_stdin();
    ASSERT_TRUE(child.read_to_end());
    EXPECT_EQ(child.wait().value_or(-1), 0);
}

TEST(WindowsChildProcess, WhatTheChildLeavesRunningNeitherHoldsTheReadNorOutlivesTheWait) {
    ChildProcess child = spawn_or_die({WINDOWS_CHILD, {"linger"}, {}});
    child.close_stdin();
    // The grandchild holds both pipes for two minutes; the test's time limit
    // is shorter, so a read that waited for it would fail the test.
    auto output = child.read_to_end();
    ASSERT_TRUE(output) << output.error().describe();
    ASSERT_EQ(child.wait().value_or(-1), 0);
    const Strings pids = lines_with(output->stdout_bytes, "grandchild:");
    ASSERT_EQ(pids.size(), 1u) << output->stdout_bytes;
    const HANDLE grandchild =
        ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pids[0])));
    if (grandchild != nullptr) {
        // Ended with the child's job; give the system a moment to finish it.
        EXPECT_EQ(::WaitForSingleObject(grandchild, 10'000), WAIT_OBJECT_0) << "the grandchild is still running";
        ::CloseHandle(grandchild);
    }
}

TEST(WindowsChildProcess, StartFailuresNameTheCallAndTheProgram) {
    const auto scratch = hc_test::ScratchDir();
    const auto not_a_program = scratch.path() / "plain-file.exe";
    ASSERT_TRUE(fixtures::write_file(not_a_program, "exit 0\r\n"));
    for (const std::filesystem::path& program : {scratch.path() / "missing.exe", not_a_program}) {
        auto child = ChildProcess::spawn({program, {}, {}});
        ASSERT_FALSE(child.has_value()) << program;
        EXPECT_EQ(child.error().kind, harness::Error::Kind::windows);
        EXPECT_NE(child.error().code, 0);
        EXPECT_TRUE(child.error().message.starts_with("CreateProcessW: ")) << child.error().message;
        EXPECT_EQ(child.error().path, program.string());
    }
}

TEST(WindowsChildProcess, ProgramsUnderNonAsciiPathsStart) {
    const auto scratch = hc_test::ScratchDir();
    const std::filesystem::path dir = scratch.path() / std::filesystem::path(u8"pr\u00f8ve \u00e9t\u00e9");
    ASSERT_TRUE(fixtures::create_dirs(dir));
    const std::filesystem::path copy = dir / "child.exe";
    ASSERT_TRUE(::CopyFileW(std::filesystem::path(WINDOWS_CHILD).wstring().c_str(), copy.wstring().c_str(), TRUE));
    ChildProcess child = spawn_or_die({copy, {"exit3"}, {}});
    child.close_stdin();
    ASSERT_TRUE(child.read_to_end());
    EXPECT_EQ(child.wait().value_or(-1), 3);
}

TEST(WindowsChildProcess, PipesDoNotLeakIntoChildrenStartedAtTheSameTime) {
    // If a child inherited another child's input pipe, that other child would
    // never see end of input and reading its output would hang.
    std::atomic<int> echoed{0};
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 4; ++worker) {
        workers.emplace_back([&echoed, worker] {
            for (int round = 0; round < 5; ++round) {
                auto child = ChildProcess::spawn({WINDOWS_CHILD, {"echo"}, {}});
                if (!child) return;
                const std::string text = "worker " + std::to_string(worker) + " round " + std::to_string(round);
                if (!child->write_stdin(text)) return;
                child->close_stdin();
                auto output = child->read_to_end();
                if (output && output->stdout_bytes == text && child->wait().value_or(-1) == 0) ++echoed;
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(echoed.load(), 20);
}

}  // namespace
