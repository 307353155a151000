// deliver stores a message and announces it in one write transaction: the sentinel is raised
// after the insert and before the commit, so a crash errs on the side of a spare sentinel and a
// committed message is always announced. Exit 0 means stored; anything else means not stored.

#include <cerrno>
#include <chrono>
#include <string>

#include "tool/commands.hpp"
#include "tool/crash_point.hpp"
#include "tool/exit_status.hpp"
#include "tool/files.hpp"
#include "tool/ids.hpp"
#include "tool/layout.hpp"
#include "tool/limits.hpp"
#include "tool/note.hpp"
#include "tool/spool.hpp"
#include "tool/unix_time.hpp"

namespace vesk {

namespace {

// A sender waits its turn rather than fail: other deliveries hold the lock for milliseconds.
constexpr std::chrono::milliseconds deliver_patience{120'000};

constexpr const char* plain_id_rule =
    "it must be one plain name (1 to 255 bytes of UTF-8; no '/', '\\' or control characters; not \".\" or \"..\")";

int refuse(const std::string& message) {
    note(message);
    return exit_failure;
}

int refuse(const Error& error, const char* consequence = "; the message was not stored") {
    return refuse(error.describe() + consequence);
}

Result<std::string> read_body() {
    const std::size_t limit = body_limit();
    // One byte of room for the line feed that `echo text | vesk deliver ...` adds.
    auto body = read_standard_input(limit + 1);
    if (body && !body->empty() && body->back() == '\n') body->pop_back();
    if ((!body && body.error().is_os(EFBIG)) || (body && body->size() > limit)) {
        return std::unexpected(
            Error::plain("refusing the message: its body is larger than the limit of " + std::to_string(limit) + " bytes"));
    }
    return body;
}

}  // namespace

int deliver(std::string_view agent_id, std::string_view sender_id) {
    if (!is_plain_id(agent_id)) return refuse("refusing agent id '" + printable_id(agent_id) + "': " + plain_id_rule);
    if (!is_plain_id(sender_id)) {
        return refuse("refusing sender id '" + printable_id(sender_id) + "': " + plain_id_rule);
    }
    auto home = tool_home();
    if (!home) return refuse(home.error());
    auto veskery = open_veskery(*home);
    if (!veskery) return refuse(veskery.error());
    auto perch = veskery->open_child(agent_id);
    if (!perch) {
        return refuse("agent '" + std::string(agent_id) + "' has no perch (links are not followed): " +
                      perch.error().describe() + "; the message was not stored");
    }

    auto body = read_body();
    if (!body) return refuse(body.error());

    auto spool = Spool::open(*perch, Database::OpenMode::create, deliver_patience);
    if (!spool) return refuse(spool.error());
    auto tx = spool->begin_write();
    if (!tx) return refuse(tx.error());
    if (auto schema = spool->create_schema(); !schema) return refuse(schema.error());
    if (auto stored = spool->add_message(sender_id, *body, unix_now(), 0); !stored) return refuse(stored.error());
    crash_point("deliver-stored");
    if (auto raised = perch->raise_marker(has_messages_sentinel); !raised) return refuse(raised.error());
    crash_point("deliver-announced");
    if (auto committed = tx->commit(); !committed) return refuse(committed.error());
    crash_point("deliver-committed");
    return exit_ok;
}

}  // namespace vesk
