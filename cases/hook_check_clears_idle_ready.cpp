// A hook-check run means the agent is busy again: the idle mark must go.

#include <cstdint>

#include "cases/case_table.hpp"
#include "cases/tool_runs.hpp"
#include "fixtures/files.hpp"
#include "fixtures/perch.hpp"
#include "fixtures/sandbox.hpp"
#include "harness/core/check.hpp"

namespace cases {

// Plants the mark by hand instead of running hook-idle first, so the outcome rests on hook-check
// alone.
void hook_check_clears_idle_ready() {
    const fixtures::Sandbox sandbox = fixtures::make_sandbox();
    const fixtures::Path perch = fixtures::make_perch(sandbox.path(), "idle-agent", "test-session-idle-003");

    HC_TRY(fixtures::write_file(perch.join(".idle-ready"), ""));
    // Without this check, a mark that was never written would satisfy the final test for its
    // absence.
    HC_ASSERT(perch.join(".idle-ready").exists());

    const driver::ToolRunResult result = run_hook_check(sandbox.path(), "test-session-idle-003");
    HC_ASSERT_EQ(result.code, std::int32_t{0});
    HC_ASSERT_MSG(!perch.join(".idle-ready").exists(),
                  ".idle-ready should be cleared by hook-check (agent is busy)");
}

}  // namespace cases
