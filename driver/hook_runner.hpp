#pragma once
// Runs the tool's hook commands against a sandbox, as the host runs its hooks.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/path.hpp"

namespace driver {

struct ToolRunResult {
    std::int32_t code = 0;  // exit code
    std::string stdout;     // decoded lossily as UTF-8
    std::string stderr;
};

// {"session_id":"..."} and {"session_id":"...","hook_event_name":"Stop"}.
std::string hook_check_payload(std::string_view session_id);
std::string hook_idle_payload(std::string_view session_id);

// Start `program` with `args`, the sandbox variables HOME, USERPROFILE and
// RYX_HOME for `home` (plus VESK_SESSION_ID when `session_id` is non-empty),
// write `input`, close it, drain both outputs and wait. Fails the case:
// start -> "<spawn_context>: <error>", wait -> "<wait_context>: <error>",
// no stdin pipe -> missing value, write/read errors -> setup step without context.
struct RawRun {
    std::int32_t code = 0;
    std::string stdout_bytes;
    std::string stderr_bytes;
};
RawRun run_tool(const std::filesystem::path& program, const std::vector<std::string>& args,
                const std::filesystem::path& home, std::string_view session_id, std::string_view input,
                std::string_view spawn_context, std::string_view wait_context);

// The two hook commands against the tool at `program`.
ToolRunResult run_hook_check_with(const std::filesystem::path& program, const fixtures::Path& home,
                                  std::string_view session_id);
ToolRunResult run_hook_idle_with(const std::filesystem::path& program, const fixtures::Path& home,
                                 std::string_view session_id);

// The same against tool_exe_path.
ToolRunResult run_hook_check(const fixtures::Path& home, std::string_view session_id);
ToolRunResult run_hook_idle(const fixtures::Path& home, std::string_view session_id);

}  // namespace driver
