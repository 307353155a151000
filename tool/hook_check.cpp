// hook-check hands the due messages to the host at least once: the delivered marks are
// committed only after the whole output has been written, so a write that fails (closed pipe,
// closed standard output, a host that gave up) leaves every message pending. The one window
// left is a kill between a complete write and the commit, which shows a message twice.
//
// `.has-messages` is removed only while the spool's write lock is held and nothing is due:
// a deliver raises it while holding the same lock, so a removal can never hide a message
// committed before it or announced by a deliver still in progress. A crash at any point leaves
// at worst a spare sentinel.

#include <chrono>
#include <string>

#include "tool/commands.hpp"
#include "tool/crash_point.hpp"
#include "tool/exit_status.hpp"
#include "tool/files.hpp"
#include "tool/hook_output.hpp"
#include "tool/layout.hpp"
#include "tool/note.hpp"
#include "tool/session_perch.hpp"
#include "tool/spool.hpp"
#include "tool/unix_time.hpp"

namespace vesk {

namespace {

// The host waits for the hook; a message not shown now is shown by the next run.
constexpr std::chrono::milliseconds check_patience{10'000};

// Without a spool nothing can be pending; a deliver that creates the spool meanwhile may have
// raised the sentinel just before our removal, so it is raised again then.
void settle_without_spool(const OpenDirectory& perch) {
    remove_marker_noting(perch, has_messages_sentinel);
    auto kind = perch.entry_kind(spool_file);
    if (!kind || *kind != EntryKind::missing) raise_marker_noting(perch, has_messages_sentinel);
}

// After a delivery has committed: clears the sentinel unless a deliver has added due rows.
void settle_after_delivery(Spool& spool, const OpenDirectory& perch, std::int64_t now) {
    auto tx = spool.begin_write();
    auto due = tx ? spool.has_due(now) : Result<bool>(std::unexpected(tx.error()));
    if (!due) {
        note(due.error().describe() + "; keeping " + perch.path_of(has_messages_sentinel).string());
        return;
    }
    if (*due) return raise_marker_noting(perch, has_messages_sentinel);
    remove_marker_noting(perch, has_messages_sentinel);
    crash_point("check-settled");
    (void)tx->commit();  // nothing was written; ending the transaction only releases the lock
}

// Takes the due rows, shows them, then commits their delivered marks.
void drain(Spool& spool, const OpenDirectory& perch) {
    const auto now = unix_now();
    auto keep_announced = [&](const Error& error, const std::string& consequence) {
        note(error.describe() + "; " + consequence);
        raise_marker_noting(perch, has_messages_sentinel);
    };

    auto tx = spool.begin_write();
    if (!tx) return keep_announced(tx.error(), "nothing was delivered");
    auto table = spool.has_messages_table();
    if (!table) return keep_announced(table.error(), "nothing was delivered");
    std::vector<SpoolMessage> messages;
    if (*table) {
        if (auto expired = spool.delete_expired(now); !expired) {
            return keep_announced(expired.error(), "nothing was delivered");
        }
        auto due = spool.select_due(now);
        if (!due) return keep_announced(due.error(), "nothing was delivered");
        messages = std::move(*due);
    }
    if (messages.empty()) {
        remove_marker_noting(perch, has_messages_sentinel);
        crash_point("check-cleared");
        if (auto committed = tx->commit(); !committed) note(committed.error().describe());
        return;
    }

    if (auto marked = spool.mark_delivered(messages); !marked) {
        return keep_announced(marked.error(), "nothing was delivered");
    }
    crash_point("check-marked");
    const std::string count = std::to_string(messages.size());
    if (auto written = write_standard_output(render_hook_check_output(messages)); !written) {
        if (auto undone = tx->rollback(); !undone) note(undone.error().describe());
        return keep_announced(written.error(), count + " message(s) stay pending");
    }
    crash_point("check-written");
    if (auto committed = tx->commit(); !committed) {
        return keep_announced(committed.error(), count + " message(s) were shown but stay pending; they will be shown again");
    }
    crash_point("check-committed");
    settle_after_delivery(spool, perch, now);
}

}  // namespace

int hook_check() {
    const auto perch = session_perch();
    if (!perch) return exit_ok;

    // The agent is busy again.
    remove_marker_noting(*perch, idle_ready_sentinel);

    auto kind = perch->entry_kind(spool_file);
    if (!kind) {
        note(kind.error().describe());
        return exit_ok;
    }
    if (*kind == EntryKind::missing) {
        settle_without_spool(*perch);
        return exit_ok;
    }
    auto spool = Spool::open(*perch, Database::OpenMode::existing, check_patience);
    if (!spool) {
        note(spool.error().describe() + "; nothing was delivered");
        raise_marker_noting(*perch, has_messages_sentinel);
        return exit_ok;
    }
    drain(*spool, *perch);
    return exit_ok;
}

}  // namespace vesk
