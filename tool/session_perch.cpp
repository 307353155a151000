/*
 * Leads a hook from its input to an open directory, each step feeding the next: payload, session
 * id, tool home, veskery, agent, perch. A failed step writes a note and yields nothing, except
 * reading the payload, which the session variable can make up for. The marker helpers also turn a
 * failure into a note, so their callers get no result to check.
 */
#include "tool/session_perch.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "tool/agent_lookup.hpp"
#include "tool/files.hpp"
#include "tool/layout.hpp"
#include "tool/limits.hpp"
#include "tool/note.hpp"
#include "tool/session_id.hpp"

namespace vesk {

std::optional<OpenDirectory> session_perch() {
    const std::size_t limit = payload_limit();
    auto payload = read_standard_input(limit);
    if (!payload) {
        // A host may start a hook with standard input closed; the session variable still serves.
        if (payload.error().is_os(EFBIG)) {
            note("ignoring the hook payload: it is larger than the limit of " + std::to_string(limit) +
                 " bytes; using VESK_SESSION_ID only");
        } else if (!payload.error().is_os(EBADF)) {
            note(payload.error().describe() + "; using VESK_SESSION_ID only");
        }
        // With the payload dropped, only the session variable can still give an id; if it is
        // unset, the next check ends the lookup.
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
    auto veskery = open_veskery(*home);
    if (!veskery) {
        note(veskery.error().describe());
        return std::nullopt;
    }
    auto agent = find_agent(*veskery, *session_id);
    if (!agent) {
        note(agent.error().describe());
        return std::nullopt;
    }
    // Opened afresh, without following a link: the perch may have been swapped since the lookup.
    auto perch = veskery->open_child(*agent);
    if (!perch) {
        note(perch.error().describe());
        return std::nullopt;
    }
    // *perch is an lvalue inside the result, so without the move this would ask for a copy of the
    // open directory.
    return std::move(*perch);
}

void raise_marker_noting(const OpenDirectory& dir, std::string_view name) {
    if (auto raised = dir.raise_marker(name); !raised) note(raised.error().describe());
}

void remove_marker_noting(const OpenDirectory& dir, std::string_view name) {
    if (auto removed = dir.remove_entry(name); !removed) note(removed.error().describe());
}

}  // namespace vesk
