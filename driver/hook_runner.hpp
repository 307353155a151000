#pragma once
// Runs the tool's hook commands against a sandbox, as the host runs its hooks.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace driver {

struct ToolRunResult {
    std::int32_t code = 0;  // exit code
    std::string stdout;     // decoded lossily as UTF-8
    std::string stderr;
};

// {"session_id":"..."} and {"session_id":"...","hook_event_name":"Stop"}.
std::string hook_check_payload(std::string_view session_id);
std::string hook_idle_payload(std::string_view session_id);

// One run of the tool, every part named at the call site.
struct ToolRun {
    std::filesystem::path program = {};
    std::vector<std::string> args = {};
    std::filesystem::path home = {};         // HOME and USERPROFILE; RYX_HOME is home/.ryx
    std::string_view session_id = {};        // VESK_SESSION_ID when non-empty; else the harness's own is inherited
    std::string_view input = {};             // written to standard input, which is then closed
    std::string_view spawn_context = {};     // prefixes an error starting the tool
    std::string_view wait_context = {};      // prefixes an error waiting for it
};

// Starts `run.program` with the sandbox variables, writes the input, closes
// it, drains both outputs and waits. Fails the case:
// start -> "<spawn_context>: <error>", wait -> "<wait_context>: <error>",
// no stdin pipe -> missing value, write/read errors -> setup step without context.
struct RawRun {
    std::int32_t code = 0;
    std::string stdout_bytes;
    std::string stderr_bytes;
};
RawRun run_tool(const ToolRun& run);

// The two hook commands against the tool at `program`.
ToolRunResult run_hook_check_with(const std::filesystem::path& program, const std::filesystem::path& home,
                                  std::string_view session_id);
ToolRunResult run_hook_idle_with(const std::filesystem::path& program, const std::filesystem::path& home,
                                 std::string_view session_id);

}  // namespace driver
