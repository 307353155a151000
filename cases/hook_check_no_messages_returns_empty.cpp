// Quiet path of hook-check: a perch with nothing waiting must give exit 0 and
// no output beyond white space.

#include <cstdint>
#include <string_view>

#include "cases/case_table.hpp"
#include "cases/tool_runs.hpp"
#include "fixtures/perch.hpp"
#include "fixtures/sandbox.hpp"
#include "harness/core/check.hpp"
#include "harness/core/white_space.hpp"

namespace cases {

void hook_check_no_messages_returns_empty() {
    const fixtures::Sandbox sandbox = fixtures::make_sandbox();
    fixtures::make_perch(sandbox.path(), "empty-agent", "test-session-empty-001");

    const driver::ToolRunResult result = run_hook_check(sandbox.path(), "test-session-empty-001");
    HC_ASSERT_EQ_MSG(result.code, std::int32_t{0}, "hook-check should always exit 0");
    HC_ASSERT_MSG(harness::trim_white_space(result.stdout).empty(),
                  "hook-check with no messages should produce empty stdout, got: {}", result.stdout);
}

}  // namespace cases
