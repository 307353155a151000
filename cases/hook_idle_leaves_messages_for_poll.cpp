// A message already in the inbox when the agent goes idle belongs to the
// poll: hook-idle must stay silent, leave it in place and still mark idle.

#include <cstddef>
#include <cstdint>

#include "cases/case_table.hpp"
#include "cases/tool_runs.hpp"
#include "fixtures/inbox.hpp"
#include "fixtures/perch.hpp"
#include "fixtures/sandbox.hpp"
#include "harness/core/check.hpp"

namespace cases {

void hook_idle_leaves_messages_for_poll() {
    const fixtures::Sandbox sandbox = fixtures::make_sandbox();
    const fixtures::Path perch =
        fixtures::make_perch(sandbox.path(), "idle-drain-agent", "test-session-idle-drain-005");
    HC_TRY(fixtures::write_inbox_message(perch, "late-sender", "Late message for idle drain"));

    const driver::ToolRunResult result = run_hook_idle(sandbox.path(), "test-session-idle-drain-005");
    HC_ASSERT_EQ(result.code, std::int32_t{0});
    // Stop takes no hook-specific output, so even a lone line feed is too much.
    HC_ASSERT_MSG(result.stdout.empty(), "hook-idle should produce no stdout (Stop has no hookSpecificOutput), got: {}",
                  result.stdout);

    const std::size_t waiting = HC_TRY(fixtures::count_inbox_messages(perch));
    HC_ASSERT_EQ_MSG(waiting, std::size_t{1}, "inbox message should remain for poll to deliver");
    HC_ASSERT_MSG(perch.join(".idle-ready").exists(), ".idle-ready should be set after hook-idle completes");
}

}  // namespace cases
