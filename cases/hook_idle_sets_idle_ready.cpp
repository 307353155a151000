// hook-idle serves the host's Stop event: it marks the agent idle.

#include <cstdint>

#include "cases/case_table.hpp"
#include "cases/tool_runs.hpp"
#include "fixtures/perch.hpp"
#include "fixtures/sandbox.hpp"
#include "harness/core/check.hpp"

namespace cases {

// Runs hook-idle on a new perch and compares the mark before and after.
void hook_idle_sets_idle_ready() {
    const fixtures::Sandbox sandbox = fixtures::make_sandbox();
    const fixtures::Path perch = fixtures::make_perch(sandbox.path(), "idle-set-agent", "test-session-idle-004");
    // A mark already present would let the last check pass even if hook-idle did nothing.
    HC_ASSERT(!perch.join(".idle-ready").exists());

    // The session id must equal the one given to make_perch.
    const driver::ToolRunResult result = run_hook_idle(sandbox.path(), "test-session-idle-004");
    HC_ASSERT_EQ_MSG(result.code, std::int32_t{0}, "hook-idle should always exit 0");
    HC_ASSERT_MSG(perch.join(".idle-ready").exists(), ".idle-ready should be set by hook-idle");
}

}  // namespace cases
