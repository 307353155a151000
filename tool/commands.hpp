#pragma once
// The tool's three commands. Each returns the process exit status.

#include <string_view>

namespace vesk {

// UserPromptSubmit hook: prints the agent's due spool messages, then marks them delivered;
// clears `.idle-ready`, and `.has-messages` once nothing is pending. Always returns exit_ok;
// problems go to standard error only, because a failing hook would disturb the host's session.
int hook_check();

// Stop hook: creates `.idle-ready` in the agent's perch and prints nothing. Inbox files are
// left for the agent's own poll. Always returns exit_ok.
int hook_idle();

// Reads a message from standard input and spools it for `agent_id` from `sender_id`, raising
// `.has-messages`. Returns exit_ok if and only if the message is stored.
int deliver(std::string_view agent_id, std::string_view sender_id);

}  // namespace vesk
