/*
 * Runs the driver's hook-check, hook-idle and general tool calls against small child programs. The
 * echo child returns its input on standard output and lists its arguments and environment on
 * standard error, so a test reads what was sent from the result it gets back. Other children exit,
 * die, flood their pipes or leave their input unread, to pin how each ending is reported. A
 * program that cannot be started shows up as a harness::Failure exception, which a helper turns
 * into text for the checks.
 */
#include "driver/hook_runner.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "harness/core/failure.hpp"
#include "fixtures/path.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tests/support/scoped_env.hpp"

namespace {

namespace fs = std::filesystem;

using hc_test::ScopedEnv;

// The lines of the echo child's report that start with `prefix`, prefix removed.
std::vector<std::string> report_lines(const std::string& report, const std::string& prefix) {
    // Order and duplicates are kept. A value that itself holds a line feed is seen only up to that
    // line feed.
    std::vector<std::string> found;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(prefix)) found.push_back(line.substr(prefix.size()));
    return found;
}

// The equals sign closes the name, so HOME does not also match HOMEDIR. Comparing the result with
// a one-element list therefore also proves that the variable is present exactly once.
std::vector<std::string> env_values(const std::string& report, const std::string& name) {
    return report_lines(report, "env:" + name + "=");
}

using Strings = std::vector<std::string>;

TEST(HookPayload, IsCompactJsonInKeyOrder) {
    EXPECT_EQ(driver::hook_check_payload("test-session-empty-001"), R"({"session_id":"test-session-empty-001"})");
    // Any added space or line feed would change the size: 2 braces, 12 bytes of quoted key, 1
    // colon and 24 bytes of quoted id make 39.
    EXPECT_EQ(driver::hook_check_payload("test-session-empty-001").size(), 39u);
    EXPECT_EQ(driver::hook_idle_payload("test-session-idle-004"),
              R"({"session_id":"test-session-idle-004","hook_event_name":"Stop"})");
    EXPECT_EQ(driver::hook_idle_payload("test-session-idle-004").size(), 63u);
    // Quote, backslash and line feed each need an escape; parsing the payload back must give the
    // same id.
    const std::string odd = "quote\" back\\ line\n";
    EXPECT_EQ(driver::hook_check_payload(odd), R"({"session_id":"quote\" back\\ line\n"})");
    EXPECT_EQ(nlohmann::json::parse(driver::hook_idle_payload(odd))["session_id"], odd);
}

class HookRunnerTest : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, so each test has its own ScratchDir.
    hc_test::ScratchDir home_;
    fixtures::Path home() const { return fixtures::Path(home_.path()); }
};

TEST_F(HookRunnerTest, HookCheckSendsExactlyThePayloadAndTheSandboxEnvironment) {
    // Both variables are set in the test process first: the child must see the session one
    // replaced and the other one unchanged.
    ScopedEnv outer_session("VESK_SESSION_ID", "outer-session");
    ScopedEnv passed("HOOK_CHAIN_PASSED_THROUGH", "kept as it is");
    const driver::ToolRunResult result = driver::run_hook_check_with(ECHO_CHILD, home(), "inner-session");
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.stdout, R"({"session_id":"inner-session"})") << "no line feed may follow the payload";
    const std::string home_text = home_.path().string();
    EXPECT_EQ(report_lines(result.stderr, "arg:"), Strings{"hook-check"});
    EXPECT_EQ(env_values(result.stderr, "VESK_SESSION_ID"), Strings{"inner-session"});
    EXPECT_EQ(env_values(result.stderr, "HOME"), Strings{home_text});
    EXPECT_EQ(env_values(result.stderr, "USERPROFILE"), Strings{home_text});
    EXPECT_EQ(env_values(result.stderr, "RYX_HOME"), Strings{home_text + "/.ryx"});
    EXPECT_EQ(env_values(result.stderr, "HOOK_CHAIN_PASSED_THROUGH"), Strings{"kept as it is"});
    EXPECT_STREQ(std::getenv("VESK_SESSION_ID"), "outer-session") << "the harness's own environment changed";
}

TEST_F(HookRunnerTest, HookIdleSendsTheStopPayload) {
    const driver::ToolRunResult result = driver::run_hook_idle_with(ECHO_CHILD, home(), "test-session-idle-004");
    EXPECT_EQ(result.stdout, R"({"session_id":"test-session-idle-004","hook_event_name":"Stop"})");
    EXPECT_EQ(report_lines(result.stderr, "arg:"), Strings{"hook-idle"});
    EXPECT_EQ(env_values(result.stderr, "VESK_SESSION_ID"), Strings{"test-session-idle-004"});
}

TEST_F(HookRunnerTest, DeliverStyleRunLeavesTheSessionVariableInherited) {
    ScopedEnv outer_session("VESK_SESSION_ID", "outer-session");
    // The spec names no session_id, so the child keeps the outer value, while HOME is still
    // replaced.
    const driver::RawRun run = driver::run_tool({.program = ECHO_CHILD,
                                                 .args = {"deliver", "chain-agent", "test-sender"},
                                                 .home = home_.path(),
                                                 .input = "Chain test message\n",
                                                 .spawn_context = "deliver failed",
                                                 .wait_context = "deliver failed"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.stdout_bytes, "Chain test message\n");
    // The extra parentheses are needed because the preprocessor would split the macro's arguments
    // at the commas inside the braces.
    EXPECT_EQ(report_lines(run.stderr_bytes, "arg:"), (Strings{"deliver", "chain-agent", "test-sender"}));
    EXPECT_EQ(env_values(run.stderr_bytes, "VESK_SESSION_ID"), Strings{"outer-session"});
    EXPECT_EQ(env_values(run.stderr_bytes, "HOME"), Strings{home_.path().string()});
}

TEST_F(HookRunnerTest, ResultsForEveryExitAndAnyBytes) {
    const auto exited = driver::run_hook_check_with(EXIT_CHILD, home(), "s");
    EXPECT_EQ(exited.code, 3);
    EXPECT_EQ(exited.stderr, "exiting with 3\n");
    EXPECT_NE(driver::run_hook_idle_with(SIGNAL_CHILD, home(), "s").code, 0);
    // The byte 0xFF is never valid in UTF-8, so the result holds U+FFFD, three bytes long, in its
    // place.
    EXPECT_EQ(driver::run_hook_check_with(BYTES_CHILD, home(), "s").stdout, "f\xEF\xBF\xBDo");
    const auto flooded = driver::run_hook_idle_with(FLOOD_CHILD, home(), "s");
    EXPECT_EQ(flooded.code, 0);
    // The child writes only ASCII letters, so turning the bytes into text keeps the size: 192 *
    // 8192 = 1,572,864 per stream. It alternates between the streams, so a reader that drained one
    // to its end before the other would hang.
    EXPECT_EQ(flooded.stdout.size(), 192u * 8192u);
    EXPECT_EQ(flooded.stderr.size(), 192u * 8192u);
}

// Runs `body` and returns the message of the failure it raises.
template <typename Body>
std::string failure_of(Body body) {
    // Only harness::Failure is caught here; any other exception passes through to gtest, which
    // fails the test.
    try {
        body();
    } catch (const harness::Failure& failure) {
        return failure.message;
    }
    // ADD_FAILURE does not leave the function, so the caller goes on with an empty message and its
    // prefix check fails too.
    ADD_FAILURE() << "no failure was raised";
    return {};
}

TEST_F(HookRunnerTest, AMissingToolFailsTheCaseWithTheSpawnContext) {
    const fs::path missing_tool = "/nonexistent/hook_chain_test/vesk";
    const std::string check = failure_of([&] { (void)driver::run_hook_check_with(missing_tool, home(), "s"); });
    EXPECT_TRUE(check.starts_with("failed to spawn hook-check: os error 2 (not found): ")) << check;
    EXPECT_NE(check.find("/nonexistent/hook_chain_test/vesk"), std::string::npos) << check;
    const std::string idle = failure_of([&] { (void)driver::run_hook_idle_with(missing_tool, home(), "s"); });
    EXPECT_TRUE(idle.starts_with("failed to spawn hook-idle: ")) << idle;
    const std::string deliver = failure_of([&] {
        (void)driver::run_tool({.program = home_.path() / "missing", .args = {"deliver"}, .home = home_.path(),
                                .input = "x", .spawn_context = "deliver failed", .wait_context = "deliver failed"});
    });
    EXPECT_TRUE(deliver.starts_with("deliver failed: ")) << deliver;
}

// Whether the tool is gone before the write, during it or only after it is
// a race; run often enough that each way is taken, no way may turn into a
// setup failure, and a crash always reads as its exit code.
TEST_F(HookRunnerTest, AToolThatLeavesItsInputUnreadIsJudgedByWhatItDid) {
    struct Row {
        const char* program;
        std::size_t input_size;
        std::int32_t code;
    };
    // 1 MiB is more than a pipe holds by default, so the write is still under way when the child
    // leaves; 40 bytes fit at once, so that write can finish before or after the child's end. A
    // crash reads as 128 plus the signal number, 139 for SIGSEGV on Linux.
    for (const Row& row : {Row{CLOSE_STDIN_CHILD, 1024 * 1024, 0}, Row{CLOSE_STDIN_CHILD, 40, 0},
                           Row{CRASH_CHILD, 1024 * 1024, 128 + SIGSEGV}, Row{CRASH_CHILD, 40, 128 + SIGSEGV}}) {
        const std::string input(row.input_size, 'x');
        for (int i = 0; i < 150; ++i) {
            try {
                const driver::RawRun run =
                    driver::run_tool({.program = row.program, .args = {}, .home = home_.path(), .session_id = "s",
                                      .input = input, .spawn_context = "spawn", .wait_context = "wait"});
                // A wrong code ends the whole test at once, since ASSERT_EQ returns from it; no
                // exception is involved, so the catch below sees only failures raised by the run
                // itself.
                ASSERT_EQ(run.code, row.code) << row.program;
            } catch (const harness::Failure& failure) {
                FAIL() << row.program << " with " << row.input_size << " bytes, run " << i << ": " << failure.message;
            }
        }
    }
}

TEST_F(HookRunnerTest, ConcurrentRunsKeepTheirOwnInputAndEnvironment) {
    constexpr int workers = 4;
    // Sized before the threads start and never resized; each worker writes only its own index, so
    // no lock is needed.
    std::vector<std::string> outputs(workers);
    std::vector<std::string> sessions(workers);
    {
        // Leaving this block joins every jthread, so the checks below read finished results.
        std::vector<std::jthread> threads;
        for (int i = 0; i < workers; ++i) {
            // The index is captured by value because the loop goes on changing its own copy while
            // the thread runs.
            threads.emplace_back([&, i] {
                const std::string session = "session-" + std::to_string(i);
                for (int round = 0; round < 5; ++round) {
                    const auto result = driver::run_hook_check_with(ECHO_CHILD, home(), session);
                    outputs[i] = result.stdout;
                    const auto seen = env_values(result.stderr, "VESK_SESSION_ID");
                    // A missing or repeated variable becomes an empty string, which can never
                    // equal the session name checked below. Each round overwrites the last, so the
                    // final round is the one compared.
                    sessions[i] = seen.size() == 1 ? seen[0] : "";
                }
            });
        }
    }
    for (int i = 0; i < workers; ++i) {
        const std::string session = "session-" + std::to_string(i);
        EXPECT_EQ(outputs[i], driver::hook_check_payload(session));
        EXPECT_EQ(sessions[i], session);
    }
}

}  // namespace
