// hook-check hands a spooled message to the agent and then forgets it: the
// output carries it, the sentinel goes, the row is marked delivered.

#include <cstdint>

#include "cases/case_table.hpp"
#include "cases/tool_runs.hpp"
#include "fixtures/files.hpp"
#include "fixtures/perch.hpp"
#include "fixtures/sandbox.hpp"
#include "fixtures/spool.hpp"
#include "harness/core/check.hpp"

namespace cases {

// Seeds one undelivered row and the sentinel, runs the tool once, then checks its output and reads
// the spool back through a second connection to see what the run changed.
void hook_check_drains_pending_message() {
    const fixtures::Sandbox sandbox = fixtures::make_sandbox();
    const fixtures::Path perch = fixtures::make_perch(sandbox.path(), "msg-agent", "test-session-msg-002");
    const fixtures::Path spool_path = perch.join("spool.db");

    {
        // The seeding connection is closed before the tool runs, so the tool
        // finds the spool unlocked.
        fixtures::SpoolConnection seeding = HC_TRY(fixtures::open_spool(spool_path));
        // The schema comes first, since the row needs its table.
        HC_TRY(fixtures::create_spool_schema(seeding));
        HC_TRY(fixtures::seed_spool_message(seeding, "friend", "Hello from integration test", 0, 0));
    }
    // The case sets the sentinel itself, so finding it gone later shows that the run removed it.
    HC_TRY(fixtures::write_file(perch.join(".has-messages"), ""));

    const driver::ToolRunResult result = run_hook_check(sandbox.path(), "test-session-msg-002");
    HC_ASSERT_EQ_MSG(result.code, std::int32_t{0}, "hook-check should always exit 0");
    HC_ASSERT_MSG(result.stdout.contains("hookSpecificOutput"),
                  "hook-check should output hookSpecificOutput JSON, got: {}", result.stdout);
    // The body has no quote, backslash or control character, so JSON escaping leaves it verbatim
    // and a plain substring search finds it.
    HC_ASSERT_MSG(result.stdout.contains("Hello from integration test"),
                  "hook-check should include message body in output, got: {}", result.stdout);
    HC_ASSERT_MSG(result.stdout.contains("vesk_messages"),
                  "hook-check should wrap messages in vesk_messages XML, got: {}", result.stdout);
    HC_ASSERT_MSG(!perch.join(".has-messages").exists(),
                  ".has-messages sentinel should be cleared after hook-check drain");

    // Opened only after the tool has exited, since run_hook_check waits for it, so the counts show
    // its final state.
    fixtures::SpoolConnection counting = HC_TRY(fixtures::open_spool(spool_path));
    const std::int64_t delivered = HC_TRY(fixtures::count_spool_messages(counting, 1));
    HC_ASSERT_EQ_MSG(delivered, std::int64_t{1}, "spool message should be marked delivered after hook-check");
    // One row was seeded, so 1 delivered and 0 pending account for it exactly; the first count
    // alone would miss an extra row left pending.
    const std::int64_t pending = HC_TRY(fixtures::count_spool_messages(counting, 0));
    HC_ASSERT_EQ_MSG(pending, std::int64_t{0}, "no pending messages should remain after hook-check");
}

}  // namespace cases
