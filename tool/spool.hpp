#pragma once
// An agent's spool: the SQLite file perch/spool.db with the table `messages`
// that `deliver` fills and `hook-check` drains.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tool/database.hpp"
#include "tool/error.hpp"
#include "tool/files.hpp"

namespace vesk {

struct SpoolMessage {
    std::int64_t id = 0;
    std::string from_id;
    std::string body;
};

class Spool {
public:
    // Opens the spool in write-ahead-journal mode with normal synchronous commits: a commit
    // survives a killed process and costs no flush, and readers never block the one writer.
    // Opens `perch`/spool.db through the held perch. Refuses a spool file, journal or
    // shared-memory file that is a link or not a regular file.
    static Result<Spool> open(const OpenDirectory& perch, Database::OpenMode mode,
                              std::chrono::milliseconds patience);

    Result<WriteTransaction> begin_write() { return WriteTransaction::begin(db_); }

    // Creates the `messages` table when it is missing; an existing table is left as it is.
    Result<void> create_schema();
    Result<bool> has_messages_table();

    // Inserts one pending message.
    Result<void> add_message(std::string_view from_id, std::string_view body, std::int64_t created_at,
                             std::int64_t ttl_seconds);

    // A pending row is due at `now` (Unix seconds) unless a positive ttl_seconds has run out:
    // created_at + ttl_seconds < now. Expired rows are never delivered.
    Result<void> delete_expired(std::int64_t now);
    // The due rows in id order.
    Result<std::vector<SpoolMessage>> select_due(std::int64_t now);
    Result<bool> has_due(std::int64_t now);
    Result<void> mark_delivered(const std::vector<SpoolMessage>& messages);

private:
    Spool(DatabaseLocation location, Database db) : location_(std::move(location)), db_(std::move(db)) {}
    DatabaseLocation location_;  // outlives the connection, which may open its companion files late
    Database db_;
};

}  // namespace vesk
