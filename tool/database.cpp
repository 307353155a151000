#include "tool/database.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "tool/database_vfs.hpp"

namespace vesk {

struct Database::BusyWait {
    std::chrono::steady_clock::time_point deadline;
    std::chrono::milliseconds patience;
};

namespace {

// SQLite's own busy timeout backs off to 100 ms sleeps, so a waiter oversleeps a lock that is
// held for a millisecond. Short, slightly growing polls keep deliveries flowing under
// contention; the deadline, set at the first wait of each lock, keeps the patience bounded.
int patient_busy_handler(void* context, int attempt) {
    auto& wait = *static_cast<Database::BusyWait*>(context);
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0) wait.deadline = now + wait.patience;
    if (now >= wait.deadline) return 0;
    const auto pause = std::chrono::microseconds(500 + 250 * std::min(attempt, 14));
    std::this_thread::sleep_for(pause);
    return 1;
}

}  // namespace

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), what_(std::move(other.what_)) {}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Result<void> Statement::bind_text(int index, std::string_view text) {
    const int rc = sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) return std::unexpected(db_->error(rc, "cannot bind a text to " + what_));
    return {};
}

Result<void> Statement::bind_int64(int index, std::int64_t value) {
    const int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK) return std::unexpected(db_->error(rc, "cannot bind a number to " + what_));
    return {};
}

Result<bool> Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return std::unexpected(db_->error(rc, "cannot " + what_));
}

void Statement::reset() { sqlite3_reset(stmt_); }

std::int64_t Statement::column_int64(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::column_text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    return text == nullptr ? std::string{} : std::string(text, static_cast<std::size_t>(size));
}

Database::Database(sqlite3* db, std::filesystem::path path, std::unique_ptr<BusyWait> busy)
    : db_(db), path_(std::move(path)), busy_(std::move(busy)) {}

Database::Database(Database&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), path_(std::move(other.path_)), busy_(std::move(other.busy_)) {}

Database::~Database() { sqlite3_close(db_); }

Result<Database> Database::open(const std::string& sqlite_path, const std::filesystem::path& shown_path,
                                OpenMode mode, std::chrono::milliseconds patience) {
    auto vfs = spool_vfs_name();
    if (!vfs) return std::unexpected(vfs.error());
    // No SQLITE_OPEN_NOFOLLOW: it refuses a link anywhere in the path, the user's own path to
    // the tool home included. The path leads through a held directory instead, and the files
    // themselves are opened without following a link (see database_vfs.hpp).
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (mode == OpenMode::create) flags |= SQLITE_OPEN_CREATE;
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(sqlite_path.c_str(), &raw, flags, *vfs);
    if (rc != SQLITE_OK) {
        std::string message = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        const int code = raw != nullptr ? sqlite3_extended_errcode(raw) : rc;
        sqlite3_close(raw);
        std::string what = "cannot open the spool";
        if (sqlite_path != shown_path.string()) what += " (as " + sqlite_path + ")";
        return std::unexpected(Error::from_sqlite(code, std::move(message), std::move(what), shown_path));
    }
    Database db(raw, shown_path, std::make_unique<BusyWait>(BusyWait{{}, patience}));
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_handler(raw, patient_busy_handler, db.busy_.get());
    // Every run of the tool is a short-lived process, so "the last connection closes" happens
    // on nearly every run; a checkpoint there would flush the disk each time. The write-ahead
    // journal is folded back by SQLite's automatic checkpoints instead, once it has grown.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return db;
}

Error Database::error(int rc, std::string what) const {
    const int code = sqlite3_extended_errcode(db_);
    return Error::from_sqlite(code != SQLITE_OK ? code : rc, sqlite3_errmsg(db_), std::move(what), path_);
}

Result<void> Database::exec(const char* sql, const char* what) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return std::unexpected(error(rc, what));
    return {};
}

Result<Statement> Database::prepare(const char* sql, const char* what) {
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return std::unexpected(error(rc, std::string("cannot prepare to ") + what));
    return Statement(*this, stmt, what);
}

Result<WriteTransaction> WriteTransaction::begin(Database& db) {
    if (auto begun = db.exec("BEGIN IMMEDIATE", "cannot start a write transaction"); !begun) {
        return std::unexpected(begun.error());
    }
    return WriteTransaction(db);
}

WriteTransaction::WriteTransaction(WriteTransaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

WriteTransaction::~WriteTransaction() { (void)rollback(); }

Result<void> WriteTransaction::commit() {
    auto committed = db_->exec("COMMIT", "cannot commit");
    // A failed COMMIT leaves the transaction open; the rollback below (or the destructor's)
    // ends it, so nothing half-done survives.
    if (committed) db_ = nullptr;
    return committed;
}

Result<void> WriteTransaction::rollback() {
    if (db_ == nullptr) return {};
    Database* db = std::exchange(db_, nullptr);
    return db->exec("ROLLBACK", "cannot roll back");
}

}  // namespace vesk
