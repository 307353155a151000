// One message through the whole chain: deliver raises the sentinel, hook-check
// prints the message and clears it, hook-idle stays quiet and marks idle.

#include <cstdint>
#include <string>
#include <vector>

#include "cases/case_table.hpp"
#include "cases/tool_runs.hpp"
#include "fixtures/perch.hpp"
#include "fixtures/sandbox.hpp"
#include "fixtures/tool_path.hpp"
#include "harness/core/check.hpp"
#include "harness/core/utf8.hpp"

namespace cases {

void full_hook_chain_deliver_check_idle() {
    const fixtures::Sandbox sandbox = fixtures::make_sandbox();
    const fixtures::Path perch = fixtures::make_perch(sandbox.path(), "chain-agent", "test-session-chain-007");

    // deliver is run like another agent would run it: no session of its own.
    driver::RawRun deliver = driver::run_tool({.program = fixtures::tool_exe_path,
        .args = {"deliver", "chain-agent", "test-sender"}, .home = sandbox.path(), .input = "Chain test message\n",
        .spawn_context = "deliver failed", .wait_context = "deliver failed"});
    HC_ASSERT_EQ_MSG(deliver.code, std::int32_t{0}, "deliver should exit 0, stderr: {}",
                     harness::decode_utf8_lossy(std::move(deliver.stderr_bytes)));
    HC_ASSERT_MSG(perch.join(".has-messages").exists(), ".has-messages should be set after deliver");

    const driver::ToolRunResult check = run_hook_check(sandbox.path(), "test-session-chain-007");
    HC_ASSERT_EQ(check.code, std::int32_t{0});
    HC_ASSERT_MSG(check.stdout.contains("Chain test message"),
                  "hook-check should output the delivered message, got: {}", check.stdout);
    HC_ASSERT(!perch.join(".has-messages").exists());
    HC_ASSERT(!perch.join(".idle-ready").exists());

    const driver::ToolRunResult idle = run_hook_idle(sandbox.path(), "test-session-chain-007");
    HC_ASSERT_EQ(idle.code, std::int32_t{0});
    HC_ASSERT_MSG(!idle.stdout.contains("Chain test message"),
                  "hook-idle should NOT re-output already drained messages");
    HC_ASSERT_MSG(perch.join(".idle-ready").exists(), ".idle-ready should be set after hook-idle");
}

}  // namespace cases
