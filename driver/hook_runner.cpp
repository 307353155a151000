#include "driver/hook_runner.hpp"

#include <optional>
#include <source_location>
#include <utility>

#include "driver/process.hpp"
#include "harness/core/check.hpp"
#include "harness/core/json_writer.hpp"
#include "harness/core/utf8.hpp"

namespace driver {

namespace {

// The hook runs always set VESK_SESSION_ID, even to an empty id; the deliver
// run never does and leaves the harness's own value to the child.
RawRun run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::filesystem::path& home, std::optional<std::string_view> session_id,
                 std::string_view input, std::string_view spawn_context, std::string_view wait_context) {
    ProcessSpec spec;
    spec.program = program;
    spec.args = args;
    const std::string home_text = home.string();
    spec.env_overrides = {
        {"HOME", home_text},
        {"USERPROFILE", home_text},
        {"RYX_HOME", (home / ".ryx").string()},
    };
    if (session_id) spec.env_overrides.emplace_back("VESK_SESSION_ID", std::string(*session_id));

    ChildProcess child = HC_TRY_CTX(ChildProcess::spawn(spec), spawn_context);
    if (!child.has_stdin()) harness::fail_missing_value(std::source_location::current());
    // The input is a few dozen bytes, far below a pipe's capacity, so writing
    // it all before reading cannot wait on the child's output. A tool that
    // exits or closes its input without reading it is no setup failure: the
    // case's checks judge what it did.
    HC_TRY(child.write_stdin(input));
    child.close_stdin();
    CollectedOutput output = HC_TRY(child.read_to_end());
    const int code = HC_TRY_CTX(child.wait(), wait_context);
    return RawRun{static_cast<std::int32_t>(code), std::move(output.stdout_bytes), std::move(output.stderr_bytes)};
}

ToolRunResult run_hook(const std::filesystem::path& program, const std::filesystem::path& home,
                       std::string_view session_id, std::string_view command, const std::string& payload) {
    const std::string name(command);
    RawRun raw = run_child(program, {name}, home, session_id, payload, "failed to spawn " + name,
                           "failed to wait on " + name);
    // Taken over, not copied: tool output can be large.
    return ToolRunResult{raw.code, harness::decode_utf8_lossy(std::move(raw.stdout_bytes)),
                         harness::decode_utf8_lossy(std::move(raw.stderr_bytes))};
}

}  // namespace

std::string hook_check_payload(std::string_view session_id) {
    return harness::JsonObject().add("session_id", session_id).text();
}

std::string hook_idle_payload(std::string_view session_id) {
    return harness::JsonObject().add("session_id", session_id).add("hook_event_name", "Stop").text();
}

RawRun run_tool(const ToolRun& run) {
    std::optional<std::string_view> session;
    if (!run.session_id.empty()) session = run.session_id;
    return run_child(run.program, run.args, run.home, session, run.input, run.spawn_context, run.wait_context);
}

ToolRunResult run_hook_check_with(const std::filesystem::path& program, const std::filesystem::path& home,
                                  std::string_view session_id) {
    return run_hook(program, home, session_id, "hook-check", hook_check_payload(session_id));
}

ToolRunResult run_hook_idle_with(const std::filesystem::path& program, const std::filesystem::path& home,
                                 std::string_view session_id) {
    return run_hook(program, home, session_id, "hook-idle", hook_idle_payload(session_id));
}

}  // namespace driver
