/*
 * Binds the driver's hook runs to one tool path, so a case supplies just the sandbox home and
 * session id.
 */
#include "cases/tool_runs.hpp"

#include "fixtures/tool_path.hpp"

namespace cases {

driver::ToolRunResult run_hook_check(const fixtures::Path& home, std::string_view session_id) {
    return driver::run_hook_check_with(fixtures::tool_exe_path, home, session_id);
}

driver::ToolRunResult run_hook_idle(const fixtures::Path& home, std::string_view session_id) {
    return driver::run_hook_idle_with(fixtures::tool_exe_path, home, session_id);
}

}  // namespace cases
