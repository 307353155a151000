#pragma once
// An agent's spool: the SQLite file perch/spool.db with the table `messages`
// that `deliver` fills and `hook-check` drains.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tool/error.hpp"

struct sqlite3;

namespace vesk {

struct SpoolMessage {
    std::int64_t id = 0;
    std::string from_id;
    std::string body;
};

class Spool {
public:
    enum class OpenMode {
        existing,  // the file must already exist
        create,    // an empty database file is created when missing
    };

    // Opens the spool read-write with extended result codes and a 5000 ms busy timeout, so
    // that a concurrent deliver or hook-check waits for the other instead of failing.
    static Result<Spool> open(const std::filesystem::path& path, OpenMode mode);

    Spool(Spool&& other) noexcept;
    Spool& operator=(Spool&& other) noexcept;
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;
    // Closes the connection; a close error is ignored (nothing is left uncommitted by then).
    ~Spool();

    // Creates the `messages` table when it is missing; an existing table is left as it is.
    Result<void> create_schema();

    // Inserts one pending message as a single statement (its own transaction).
    Result<void> add_message(std::string_view from_id, std::string_view body, std::int64_t created_at,
                             std::int64_t ttl_seconds);

    // In one BEGIN IMMEDIATE transaction: selects the pending rows (delivered = 0) that have not
    // expired at `now` (Unix seconds; ttl_seconds > 0 expires after created_at + ttl_seconds),
    // in id order, marks them delivered = 1 and commits. Returns them only once the commit has
    // succeeded; on any error the transaction is rolled back and nothing is marked. A spool
    // without the `messages` table has nothing pending.
    Result<std::vector<SpoolMessage>> take_pending(std::int64_t now);

private:
    Spool(sqlite3* db, std::filesystem::path path) : db_(db), path_(std::move(path)) {}

    Result<void> exec(const char* sql, const char* what);
    Result<bool> has_messages_table();
    Result<std::vector<SpoolMessage>> select_pending(std::int64_t now);
    Result<void> mark_delivered(const std::vector<SpoolMessage>& messages);
    Error sqlite_error(int rc, std::string what) const;

    sqlite3* db_ = nullptr;
    std::filesystem::path path_;
};

}  // namespace vesk
