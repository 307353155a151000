#include "tool/commands.hpp"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tool/error.hpp"
#include "tool/files.hpp"
#include "tool/hook_output.hpp"
#include "tool/layout.hpp"
#include "tool/session.hpp"
#include "tool/spool.hpp"

namespace vesk {

namespace {

std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The perch of the agent that the running session belongs to, or nothing (with a note).
std::optional<std::filesystem::path> session_perch() {
    auto payload = read_standard_input();
    if (!payload) {
        note(payload.error().describe() + "; using VESK_SESSION_ID only");
        payload = std::string{};
    }
    const auto session_id = resolve_session_id(std::getenv("VESK_SESSION_ID"), *payload);
    if (!session_id) {
        note("no session id: set VESK_SESSION_ID or send {\"session_id\":...} on standard input");
        return std::nullopt;
    }
    auto home = tool_home();
    if (!home) {
        note(home.error().describe());
        return std::nullopt;
    }
    auto agent = find_agent(*home, *session_id);
    if (!agent) {
        note(agent.error().describe());
        return std::nullopt;
    }
    return perch_dir(*home, *agent);
}

void remove_sentinel(const std::filesystem::path& perch, std::string_view name) {
    if (auto removed = remove_entry(perch / name); !removed) note(removed.error().describe());
}

}  // namespace

int hook_check() {
    const auto perch = session_perch();
    if (!perch) return kExitOk;

    // The agent is busy again. `.has-messages` goes before the spool is read: a deliver that
    // commits after our select raises it again afterwards, so its message stays announced.
    remove_sentinel(*perch, kIdleReadySentinel);
    remove_sentinel(*perch, kHasMessagesSentinel);

    const auto spool_path = *perch / kSpoolFile;
    std::error_code ec;
    if (!std::filesystem::exists(spool_path, ec)) return kExitOk;

    auto spool = Spool::open(spool_path, Spool::OpenMode::existing);
    auto messages = spool ? spool->take_pending(unix_now()) : std::unexpected(spool.error());
    if (!messages) {
        note(messages.error().describe());
        // Whatever was pending is still pending; keep it announced for the next attempt.
        if (auto raised = touch_file(*perch / kHasMessagesSentinel); !raised) note(raised.error().describe());
        return kExitOk;
    }
    if (messages->empty()) return kExitOk;

    if (auto written = write_standard_output(render_hook_check_output(*messages)); !written) {
        note(written.error().describe() + "; " + std::to_string(messages->size()) +
             " message(s) were marked delivered but not shown");
    }
    return kExitOk;
}

int hook_idle() {
    const auto perch = session_perch();
    if (!perch) return kExitOk;
    if (auto created = touch_file(*perch / kIdleReadySentinel); !created) note(created.error().describe());
    return kExitOk;
}

int deliver(std::string_view agent_id, std::string_view sender_id) {
    if (!is_safe_agent_id(agent_id)) {
        note("refusing agent id '" + std::string(agent_id) +
             "': it must be one plain name (not empty, no '/', not \".\" or \"..\")");
        return kExitFailure;
    }
    if (sender_id.empty()) {
        note("refusing an empty sender id");
        return kExitFailure;
    }
    auto home = tool_home();
    if (!home) {
        note(home.error().describe());
        return kExitFailure;
    }
    const auto perch = perch_dir(*home, agent_id);
    if (!directory_exists(perch)) {
        note("agent '" + std::string(agent_id) + "' has no perch: " + perch.string() + " is not a directory");
        return kExitFailure;
    }

    auto body = read_standard_input();
    if (!body) {
        note(body.error().describe());
        return kExitFailure;
    }
    // `echo text | vesk deliver ...` ends the text with a line feed that is not part of it.
    if (!body->empty() && body->back() == '\n') body->pop_back();

    auto spool = Spool::open(perch / kSpoolFile, Spool::OpenMode::create);
    if (!spool) {
        note(spool.error().describe());
        return kExitFailure;
    }
    if (auto schema = spool->create_schema(); !schema) {
        note(schema.error().describe());
        return kExitFailure;
    }
    if (auto stored = spool->add_message(sender_id, *body, unix_now(), 0); !stored) {
        note(stored.error().describe());
        return kExitFailure;
    }
    // Raised only after the insert has committed, so a hook-check that sees the sentinel
    // also sees the row.
    if (auto raised = touch_file(perch / kHasMessagesSentinel); !raised) {
        note(raised.error().describe() + " (the message is stored)");
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace vesk
