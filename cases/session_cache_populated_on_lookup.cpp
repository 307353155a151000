// The session-to-agent lookup of hook-check must leave its answer in the
// session cache beside the perches.

#include <cstdint>
#include <string>

#include "cases/case_table.hpp"
#include "cases/tool_runs.hpp"
#include "fixtures/text_file.hpp"
#include "fixtures/perch.hpp"
#include "fixtures/sandbox.hpp"
#include "harness/core/check.hpp"

namespace cases {

// Follows one lookup from outside: no cache before the run, then a file holding both sides of the
// mapping.
void session_cache_populated_on_lookup() {
    const fixtures::Sandbox sandbox = fixtures::make_sandbox();
    fixtures::make_perch(sandbox.path(), "cache-agent", "test-session-cache-006");

    // The driver sets RYX_HOME to .ryx under the home it is given, here the sandbox, so the path
    // starts there.
    const fixtures::Path cache = sandbox.path().join(".ryx").join("veskery").join(".session-cache");
    // Proves that the file found later comes from this run.
    HC_ASSERT_MSG(!cache.exists(), "session cache should not pre-exist");

    const driver::ToolRunResult result = run_hook_check(sandbox.path(), "test-session-cache-006");
    HC_ASSERT_EQ(result.code, std::int32_t{0});
    HC_ASSERT_MSG(cache.exists(), "session cache should be populated after hook-check lookup");

    const std::string content = HC_TRY(fixtures::read_text_file(cache));
    HC_ASSERT_MSG(content.contains("test-session-cache-006"), "session cache should contain the session_id, got: {}",
                  content);
    // The id alone would not show that the lookup's answer was stored, so the agent name is
    // required too; both are substring checks and leave the file's layout open.
    HC_ASSERT_MSG(content.contains("cache-agent"), "session cache should map session_id to vesk_id, got: {}",
                  content);
}

}  // namespace cases
