#pragma once
// The hook commands as the cases run them: against the tool this harness was
// built for.

#include <string_view>

#include "driver/hook_runner.hpp"
#include "fixtures/path.hpp"

namespace cases {

// `vesk hook-check` / `vesk hook-idle` from tool_exe_path with `home` as the
// sandbox; a failure to start or wait fails the case.
driver::ToolRunResult run_hook_check(const fixtures::Path& home, std::string_view session_id);
driver::ToolRunResult run_hook_idle(const fixtures::Path& home, std::string_view session_id);

}  // namespace cases
