#pragma once
// The tool's three commands. Each returns the process exit code.

#include <string_view>

namespace vesk {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// UserPromptSubmit hook: prints the agent's waiting spool messages (once), marks them
// delivered and clears `.has-messages` and `.idle-ready`. Always returns kExitOk; problems go
// to standard error only, because a failing hook would disturb the host's session.
int hook_check();

// Stop hook: creates `.idle-ready` in the agent's perch and prints nothing. Inbox files are
// left for the agent's own poll. Always returns kExitOk.
int hook_idle();

// Reads a message from standard input and spools it for `agent_id` from `sender_id`, then
// raises `.has-messages`. kExitFailure when the agent id is not a plain name, the agent has no
// perch or the spool cannot be written.
int deliver(std::string_view agent_id, std::string_view sender_id);

}  // namespace vesk
