/*
 * Gives tests a private tool home on disk, runs the tool against it and reads back what it left. A
 * VeskHome lays out perches under a scratch directory; hook() and deliver() build an environment
 * that points the child there, merge the caller's overrides over it and pass the result to
 * run_vesk. The spool helpers go straight to a perch's spool.db through SQLite, each with its own
 * short-lived connection, so none stays open between calls.
 */
#include "vesk_home.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

// The schema the harness lays out is the one the tool is tested against.
#include "fixtures/spool.hpp"

namespace vesk_test {

namespace {

// sqlite3_close refuses to close while a statement is still open, so a Stmt has to go before its
// Db; the functions here get that by declaring the Db first.
struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

Db open_db(const std::filesystem::path& file) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite usually hands out a connection even when opening fails, so it is owned before the
    // check and the throw still closes it. The message comes from rc, as the handle may be null.
    Db db(raw);
    if (rc != SQLITE_OK) throw std::runtime_error("cannot open " + file.string() + ": " + sqlite3_errstr(rc));
    // Waits up to 5 seconds for a lock held by another connection instead of failing at once with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(raw, 5000);
    return db;
}

Stmt prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string("cannot prepare: ") + sqlite3_errmsg(db));
    }
    return Stmt(raw);
}

std::string text_column(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    // The byte count is asked for after the text, since fetching the text may convert the value.
    // Using it keeps embedded NULs; an SQL NULL becomes an empty string.
    return text == nullptr ? std::string{} : std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

}  // namespace

VeskHome::VeskHome(std::filesystem::path tool_home_below) : tool_home_below_(std::move(tool_home_below)) {
    std::filesystem::create_directories(tool_home());
}

std::filesystem::path VeskHome::make_perch(const std::string& agent, const std::string& session) const {
    const auto dir = perch(agent);
    std::filesystem::create_directories(dir / "inbox");
    nlohmann::ordered_json info = {{"vesk_id", agent}, {"started", "12:00:00 PDT"}, {"mode", "list"},
                                   {"pid", 4242},      {"session_id", session},     {"state", "listener"}};
    write_file(dir / "info.json", info.dump());
    write_file(dir / "ready", "");
    return dir;
}

EnvOverrides VeskHome::env(const std::string& session) const {
    // The nullopt matters when the test process itself has VESK_SESSION_ID set: the child would
    // otherwise inherit it.
    EnvOverrides overrides{{"HOME", path().string()},
                           {"USERPROFILE", path().string()},
                           {"RYX_HOME", tool_home().string()},
                           {"VESK_SESSION_ID", std::nullopt}};
    if (!session.empty()) overrides["VESK_SESSION_ID"] = session;
    return overrides;
}

VeskRun VeskHome::hook(const std::string& command, const std::string& session) const {
    return hook(command, session, {});
}

VeskRun VeskHome::hook(const std::string& command, const std::string& session, const EnvOverrides& extra,
                       Streams streams) const {
    nlohmann::ordered_json payload = {{"session_id", session}};
    if (command == "hook-idle") payload["hook_event_name"] = "Stop";
    auto overrides = env(session);
    // extra goes in last, so it can replace any variable set above, the home and the session
    // included, or remove one with nullopt.
    for (const auto& [name, value] : extra) overrides[name] = value;
    return run_vesk({command}, payload.dump(), overrides, streams);
}

VeskRun VeskHome::deliver(const std::string& agent, const std::string& sender, const std::string& text) const {
    return deliver(agent, sender, text, {});
}

VeskRun VeskHome::deliver(const std::string& agent, const std::string& sender, const std::string& text,
                          const EnvOverrides& extra, Streams streams) const {
    auto overrides = env();
    for (const auto& [name, value] : extra) overrides[name] = value;
    return run_vesk({"deliver", agent, sender}, text, overrides, streams);
}

void seed_spool(const std::filesystem::path& perch, const std::string& from_id, const std::string& body,
                std::int64_t created_at, std::int64_t ttl_seconds) {
    auto db = open_db(perch / "spool.db");
    if (sqlite3_exec(db.get(), std::string(fixtures::spool_schema_statement).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string("cannot create the table: ") + sqlite3_errmsg(db.get()));
    }
    auto stmt = prepare(db.get(), "INSERT INTO messages (from_id, body, created_at, ttl_seconds) VALUES (?1, ?2, ?3, ?4)");
    // With -1 the text ends at its first NUL, and SQLITE_TRANSIENT makes SQLite take its own copy.
    // id and delivered are not bound, so their values are left to the schema.
    sqlite3_bind_text(stmt.get(), 1, from_id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt.get(), 2, body.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(stmt.get(), 3, created_at);
    sqlite3_bind_int64(stmt.get(), 4, ttl_seconds);
    if (sqlite3_step(stmt.get()) != SQLITE_DONE) {
        throw std::runtime_error(std::string("cannot insert: ") + sqlite3_errmsg(db.get()));
    }
}

std::int64_t spool_row_count(const std::filesystem::path& perch) {
    // open_db would create a missing file, and counting must not. The query on sqlite_master then
    // covers a file without the table, for which the COUNT could not even be prepared.
    if (!path_exists(perch / "spool.db")) return 0;
    auto db = open_db(perch / "spool.db");
    auto table = prepare(db.get(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'messages'");
    if (sqlite3_step(table.get()) != SQLITE_ROW) return 0;
    auto count = prepare(db.get(), "SELECT COUNT(*) FROM messages");
    if (sqlite3_step(count.get()) != SQLITE_ROW) throw std::runtime_error(std::string("cannot count: ") + sqlite3_errmsg(db.get()));
    return sqlite3_column_int64(count.get(), 0);
}

std::vector<SpoolRow> spool_rows(const std::filesystem::path& perch) {
    auto db = open_db(perch / "spool.db");
    auto stmt = prepare(db.get(),
                        "SELECT id, from_id, body, created_at, ttl_seconds, delivered FROM messages ORDER BY id");
    std::vector<SpoolRow> rows;
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        rows.push_back({sqlite3_column_int64(stmt.get(), 0), text_column(stmt.get(), 1), text_column(stmt.get(), 2),
                        sqlite3_column_int64(stmt.get(), 3), sqlite3_column_int64(stmt.get(), 4),
                        sqlite3_column_int64(stmt.get(), 5)});
    }
    // The loop ends on any result but a row; only SQLITE_DONE means that all rows were read.
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("cannot read rows: ") + sqlite3_errmsg(db.get()));
    return rows;
}

void write_file(const std::filesystem::path& path, const std::string& content) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
    // Writes are buffered, so a full disk may show only at the flush; a failed open is caught here
    // too. Parent directories are not created.
    if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::string> tree_snapshot(const std::filesystem::path& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        const auto name = std::filesystem::relative(entry.path(), dir).string();
        // is_directory follows links, so links are tested first; otherwise a link to a directory
        // would be recorded as a directory and its target lost.
        if (entry.is_symlink()) {
            entries[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            entries[name] = "<dir>";
        } else {
            entries[name] = read_file(entry.path());
        }
    }
    return entries;
}

bool path_exists(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code overload does not throw on a failed lookup: a path that cannot be examined
    // counts as absent, as does a link whose target is gone.
    return std::filesystem::exists(path, ec);
}

void make_fifo(const std::filesystem::path& path) {
    if (::mkfifo(path.c_str(), 0644) != 0) throw std::system_error(errno, std::generic_category(), "mkfifo " + path.string());
}

std::string spool_integrity(const std::filesystem::path& perch) {
    auto db = open_db(perch / "spool.db");
    auto stmt = prepare(db.get(), "PRAGMA integrity_check");
    if (sqlite3_step(stmt.get()) != SQLITE_ROW) return std::string("no verdict: ") + sqlite3_errmsg(db.get());
    return text_column(stmt.get(), 0);
}

std::string additional_context(const std::string& out) {
    const auto parsed = nlohmann::json::parse(out, nullptr, false);
    EXPECT_TRUE(parsed.is_object()) << "not a JSON object: " << out;
    // EXPECT records the failure but goes on, and ASSERT cannot be used in a function that returns
    // a value, so this early return keeps value() from throwing on a non-object.
    if (!parsed.is_object()) return {};
    // A missing hookSpecificOutput turns into an empty object, so the event-name check fails and
    // the result is empty.
    const auto& hook = parsed.value("hookSpecificOutput", nlohmann::json::object());
    EXPECT_EQ(hook.value("hookEventName", ""), "UserPromptSubmit") << out;
    return hook.value("additionalContext", "");
}

}  // namespace vesk_test
