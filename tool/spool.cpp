#include "tool/spool.hpp"

#include <sqlite3.h>

#include <utility>

namespace vesk {

namespace {

constexpr int kBusyTimeoutMs = 5000;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS messages (\n"
    "            id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "            from_id TEXT NOT NULL,\n"
    "            body TEXT NOT NULL,\n"
    "            created_at INTEGER NOT NULL,\n"
    "            ttl_seconds INTEGER NOT NULL DEFAULT 0,\n"
    "            delivered INTEGER NOT NULL DEFAULT 0\n"
    "        )";

// A row is still due while no positive lifetime has run out. The sum is compared in SQL so an
// absurd created_at cannot overflow our own arithmetic.
constexpr const char* kSelectPending =
    "SELECT id, from_id, body FROM messages"
    " WHERE delivered = 0 AND (ttl_seconds <= 0 OR created_at + ttl_seconds >= ?1)"
    " ORDER BY id";

constexpr const char* kMarkDelivered = "UPDATE messages SET delivered = 1 WHERE id = ?1";

constexpr const char* kInsert =
    "INSERT INTO messages (from_id, body, created_at, ttl_seconds) VALUES (?1, ?2, ?3, ?4)";

// Finalizes a prepared statement on every way out.
class Statement {
public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(stmt_); }
    sqlite3_stmt** out() { return &stmt_; }
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

std::string column_text(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    const int size = sqlite3_column_bytes(stmt, column);
    return text == nullptr ? std::string{} : std::string(text, static_cast<std::size_t>(size));
}

}  // namespace

Result<Spool> Spool::open(const std::filesystem::path& path, OpenMode mode) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (mode == OpenMode::create) flags |= SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    // SQLite takes UTF-8 names on every platform (string() converts on Windows).
    const int rc = sqlite3_open_v2(path.string().c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        const int code = db != nullptr ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close(db);
        return std::unexpected(Error::from_sqlite(code, std::move(message), "cannot open the spool", path));
    }
    Spool spool(db, path);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return spool;
}

Spool::Spool(Spool&& other) noexcept : db_(std::exchange(other.db_, nullptr)), path_(std::move(other.path_)) {}

Spool& Spool::operator=(Spool&& other) noexcept {
    if (this != &other) {
        sqlite3_close(db_);
        db_ = std::exchange(other.db_, nullptr);
        path_ = std::move(other.path_);
    }
    return *this;
}

Spool::~Spool() { sqlite3_close(db_); }

Error Spool::sqlite_error(int rc, std::string what) const {
    const int code = sqlite3_extended_errcode(db_);
    return Error::from_sqlite(code != SQLITE_OK ? code : rc, sqlite3_errmsg(db_), std::move(what), path_);
}

Result<void> Spool::exec(const char* sql, const char* what) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return std::unexpected(sqlite_error(rc, what));
    return {};
}

Result<void> Spool::create_schema() { return exec(kSchema, "cannot create the messages table"); }

Result<void> Spool::add_message(std::string_view from_id, std::string_view body, std::int64_t created_at,
                                std::int64_t ttl_seconds) {
    Statement stmt;
    int rc = sqlite3_prepare_v2(db_, kInsert, -1, stmt.out(), nullptr);
    if (rc != SQLITE_OK) return std::unexpected(sqlite_error(rc, "cannot prepare the insert"));
    if ((rc = sqlite3_bind_text(stmt.get(), 1, from_id.data(), static_cast<int>(from_id.size()), SQLITE_TRANSIENT)) !=
            SQLITE_OK ||
        (rc = sqlite3_bind_text(stmt.get(), 2, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT)) !=
            SQLITE_OK ||
        (rc = sqlite3_bind_int64(stmt.get(), 3, created_at)) != SQLITE_OK ||
        (rc = sqlite3_bind_int64(stmt.get(), 4, ttl_seconds)) != SQLITE_OK) {
        return std::unexpected(sqlite_error(rc, "cannot bind the message"));
    }
    rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_DONE) return std::unexpected(sqlite_error(rc, "cannot store the message"));
    return {};
}

Result<bool> Spool::has_messages_table() {
    Statement stmt;
    int rc = sqlite3_prepare_v2(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'messages'", -1,
                                stmt.out(), nullptr);
    if (rc != SQLITE_OK) return std::unexpected(sqlite_error(rc, "cannot read the spool's schema"));
    rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return std::unexpected(sqlite_error(rc, "cannot read the spool's schema"));
}

Result<std::vector<SpoolMessage>> Spool::select_pending(std::int64_t now) {
    Statement stmt;
    int rc = sqlite3_prepare_v2(db_, kSelectPending, -1, stmt.out(), nullptr);
    if (rc != SQLITE_OK) return std::unexpected(sqlite_error(rc, "cannot prepare the pending query"));
    if ((rc = sqlite3_bind_int64(stmt.get(), 1, now)) != SQLITE_OK) {
        return std::unexpected(sqlite_error(rc, "cannot bind the current time"));
    }
    std::vector<SpoolMessage> messages;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        messages.push_back({sqlite3_column_int64(stmt.get(), 0), column_text(stmt.get(), 1), column_text(stmt.get(), 2)});
    }
    if (rc != SQLITE_DONE) return std::unexpected(sqlite_error(rc, "cannot read the pending messages"));
    return messages;
}

Result<void> Spool::mark_delivered(const std::vector<SpoolMessage>& messages) {
    Statement stmt;
    int rc = sqlite3_prepare_v2(db_, kMarkDelivered, -1, stmt.out(), nullptr);
    if (rc != SQLITE_OK) return std::unexpected(sqlite_error(rc, "cannot prepare the delivery mark"));
    for (const auto& message : messages) {
        if ((rc = sqlite3_bind_int64(stmt.get(), 1, message.id)) != SQLITE_OK) {
            return std::unexpected(sqlite_error(rc, "cannot bind the message id"));
        }
        if ((rc = sqlite3_step(stmt.get())) != SQLITE_DONE) {
            return std::unexpected(sqlite_error(rc, "cannot mark a message delivered"));
        }
        sqlite3_reset(stmt.get());
    }
    return {};
}

Result<std::vector<SpoolMessage>> Spool::take_pending(std::int64_t now) {
    // IMMEDIATE takes the write lock before reading, so a concurrent deliver either commits
    // before our select (and is printed now) or waits until we commit (and is printed next time);
    // no message can be selected twice by two hook-checks either.
    if (auto begun = exec("BEGIN IMMEDIATE", "cannot start the delivery transaction"); !begun) {
        return std::unexpected(begun.error());
    }
    auto work = [&]() -> Result<std::vector<SpoolMessage>> {
        auto table = has_messages_table();
        if (!table) return std::unexpected(table.error());
        if (!*table) return std::vector<SpoolMessage>{};
        auto messages = select_pending(now);
        if (!messages) return messages;
        if (auto marked = mark_delivered(*messages); !marked) return std::unexpected(marked.error());
        return messages;
    };
    auto messages = work();
    if (messages) {
        auto committed = exec("COMMIT", "cannot commit the delivery");
        if (committed) return messages;
        messages = std::unexpected(committed.error());
    }
    // Nothing was marked unless the commit succeeded; the rollback releases the write lock.
    if (auto rolled_back = exec("ROLLBACK", "cannot roll back the delivery"); !rolled_back) {
        note(rolled_back.error().describe());
    }
    return messages;
}

}  // namespace vesk
