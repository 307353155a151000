/*
 * Keeps an agent's messages in an SQLite table inside its perch. Opening checks the file names,
 * connects and sets the journal and sync modes, but does not create the table: on a fresh file
 * create_schema has to come before the message statements. Reading and marking are separate steps,
 * as select_due changes no row and mark_delivered is what takes rows out of later reads. The
 * caller passes in the current time, in the same unit as created_at.
 */
#include "tool/spool.hpp"

#include <thread>

#include "tool/layout.hpp"

namespace vesk {

namespace {

// Running this on a spool that already has the table changes nothing, even if its columns differ.
// AUTOINCREMENT keeps the ids of deleted rows from being used again.
constexpr const char* schema =
    "CREATE TABLE IF NOT EXISTS messages (\n"
    "            id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "            from_id TEXT NOT NULL,\n"
    "            body TEXT NOT NULL,\n"
    "            created_at INTEGER NOT NULL,\n"
    "            ttl_seconds INTEGER NOT NULL DEFAULT 0,\n"
    "            delivered INTEGER NOT NULL DEFAULT 0\n"
    "        )";

// The placeholder numbers match the bind calls in add_message; delivered is left to its default of
// 0.
constexpr const char* insert_message =
    "INSERT INTO messages (from_id, body, created_at, ttl_seconds) VALUES (?1, ?2, ?3, ?4)";

// The sum is compared in SQL, where an absurd created_at turns into a real number instead of
// overflowing.
constexpr const char* delete_expired_rows =
    "DELETE FROM messages WHERE delivered = 0 AND ttl_seconds > 0 AND created_at + ttl_seconds < ?1";
// A message stays due through its last second: created at 100 with a ttl of 60, it is selected
// while now is at most 160 and deleted from 161 on. A ttl of 0 or less never expires. This
// condition, the one in any_due_row and its opposite in delete_expired_rows have to change
// together.
constexpr const char* select_due_rows =
    "SELECT id, from_id, body FROM messages"
    " WHERE delivered = 0 AND (ttl_seconds <= 0 OR created_at + ttl_seconds >= ?1)"
    " ORDER BY id";
constexpr const char* any_due_row =
    "SELECT EXISTS (SELECT 1 FROM messages"
    " WHERE delivered = 0 AND (ttl_seconds <= 0 OR created_at + ttl_seconds >= ?1))";
constexpr const char* mark_row_delivered = "UPDATE messages SET delivered = 1 WHERE id = ?1";

// SQLite opens these beside the spool itself; none of them may lead elsewhere.
constexpr const char* companion_suffixes[] = {"", "-wal", "-shm", "-journal"};

// SQLite opens each of them with O_NOFOLLOW as well; looking first gives the refusal its
// reason, and refuses a FIFO or device before SQLite would open it.
Result<void> refuse_planted_entries(const OpenDirectory& perch) {
    for (const char* suffix : companion_suffixes) {
        const std::string name = std::string(spool_file) + suffix;
        auto kind = perch.entry_kind(name);
        if (!kind) return std::unexpected(kind.error());
        // A missing entry passes, since SQLite creates and removes the companions itself.
        if (*kind != EntryKind::missing && *kind != EntryKind::regular) {
            return std::unexpected(Error::plain("refusing to open the spool: not a regular file", perch.path_of(name)));
        }
    }
    return {};
}

bool is_busy(const Error& error) {
    constexpr int sqlite_busy = 5;  // SQLITE_BUSY; the extended codes keep it in the low byte
    // SQLITE_BUSY_SNAPSHOT, for example, is 517 = 2 * 256 + 5, and the mask brings it back to 5.
    // The source is compared too, because a code from elsewhere could have the same low byte.
    return error.source == Error::Source::sqlite && (error.code & 0xFF) == sqlite_busy;
}

}  // namespace

Result<Spool> Spool::open(const OpenDirectory& perch, Database::OpenMode mode,
                          std::chrono::milliseconds patience) {
    if (auto checked = refuse_planted_entries(perch); !checked) return std::unexpected(checked.error());
    auto location = perch.database_location(spool_file);
    if (!location) return std::unexpected(location.error());
    auto db = Database::open(location->path(), perch.path_of(spool_file), mode, patience);
    if (!db) return std::unexpected(db.error());
    // The journal mode is kept in the file; asking again when it is already set is cheap. The
    // switch itself needs the file to ourselves, and SQLite does not run the busy handler for
    // it, so deliverers that create a spool together take turns here.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // Tries at least once, even with no patience. Only a busy error is retried, about every
    // millisecond until the deadline; any other error ends the open at once.
    for (;;) {
        auto wal = db->exec("PRAGMA journal_mode=WAL", "cannot set the journal mode");
        if (wal) break;
        if (!is_busy(wal.error()) || std::chrono::steady_clock::now() >= deadline) return std::unexpected(wal.error());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // In WAL mode, NORMAL may lose the latest commits on a power failure but does not corrupt the
    // database.
    if (auto sync = db->exec("PRAGMA synchronous=NORMAL", "cannot set the synchronous mode"); !sync) {
        return std::unexpected(sync.error());
    }
    return Spool(std::move(*location), std::move(*db));
}

Result<void> Spool::create_schema() { return db_.exec(schema, "cannot create the messages table"); }

Result<bool> Spool::has_messages_table() {
    auto stmt = db_.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'messages'",
                            "read the spool's schema");
    if (!stmt) return std::unexpected(stmt.error());
    return stmt->step();
}

Result<void> Spool::add_message(std::string_view from_id, std::string_view body, std::int64_t created_at,
                                std::int64_t ttl_seconds) {
    auto stmt = db_.prepare(insert_message, "store the message");
    if (!stmt) return std::unexpected(stmt.error());
    Result<void> bound;
    // The chain stops at the first bind that fails, leaving its error in bound.
    if (!(bound = stmt->bind_text(1, from_id)) || !(bound = stmt->bind_text(2, body)) ||
        !(bound = stmt->bind_int64(3, created_at)) || !(bound = stmt->bind_int64(4, ttl_seconds))) {
        return bound;
    }
    auto stepped = stmt->step();
    if (!stepped) return std::unexpected(stepped.error());
    return {};
}

// Delivered rows are kept, whatever their age.
Result<void> Spool::delete_expired(std::int64_t now) {
    auto stmt = db_.prepare(delete_expired_rows, "remove expired messages");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto bound = stmt->bind_int64(1, now); !bound) return bound;
    auto stepped = stmt->step();
    if (!stepped) return std::unexpected(stepped.error());
    return {};
}

Result<std::vector<SpoolMessage>> Spool::select_due(std::int64_t now) {
    auto stmt = db_.prepare(select_due_rows, "read the pending messages");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto bound = stmt->bind_int64(1, now); !bound) return std::unexpected(bound.error());
    std::vector<SpoolMessage> messages;
    for (;;) {
        auto row = stmt->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) return messages;
        messages.push_back({stmt->column_int64(0), stmt->column_text(1), stmt->column_text(2)});
    }
}

Result<bool> Spool::has_due(std::int64_t now) {
    auto stmt = db_.prepare(any_due_row, "look for pending messages");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto bound = stmt->bind_int64(1, now); !bound) return std::unexpected(bound.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    // EXISTS gives a row whether or not a message is due, so the answer is in the column, not in
    // the presence of a row.
    return *row && stmt->column_int64(0) != 0;
}

// One prepared statement serves the whole list. No transaction is opened here: unless the caller
// holds one, each update commits by itself, and a failure midway leaves the earlier messages
// marked.
Result<void> Spool::mark_delivered(const std::vector<SpoolMessage>& messages) {
    auto stmt = db_.prepare(mark_row_delivered, "mark a message delivered");
    if (!stmt) return std::unexpected(stmt.error());
    for (const auto& message : messages) {
        if (auto bound = stmt->bind_int64(1, message.id); !bound) return bound;
        auto stepped = stmt->step();
        if (!stepped) return std::unexpected(stepped.error());
        // SQLite refuses to bind a statement that has been stepped and not reset, so the next id
        // needs this.
        stmt->reset();
    }
    return {};
}

}  // namespace vesk
