#pragma once
// A thin owner of one SQLite connection and its prepared statements, with a
// patient busy handler and write transactions that roll back unless committed.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "tool/error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace vesk {

class Database;

class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Binds with 64-bit lengths, so a text is never cut at 2 GiB.
    Result<void> bind_text(int index, std::string_view text);
    Result<void> bind_int64(int index, std::int64_t value);
    // true: a row is ready to read; false: the statement has run to completion.
    Result<bool> step();
    // Readies the statement for another run with new bindings.
    void reset();
    std::int64_t column_int64(int column) const;
    std::string column_text(int column) const;

private:
    friend class Database;
    Statement(Database& db, sqlite3_stmt* stmt, std::string what) : db_(&db), stmt_(stmt), what_(std::move(what)) {}
    Database* db_;
    sqlite3_stmt* stmt_;
    std::string what_;  // names the statement's purpose in its errors
};

class Database {
public:
    enum class OpenMode {
        existing,  // the file must already exist
        create,    // an empty database file is created when missing
    };

    // Opens `sqlite_path` (from `OpenDirectory::database_location`) read-write with extended result
    // codes; errors name `shown_path`. A step that meets a lock held by another connection
    // waits up to `patience`, polling every few milliseconds, before it fails with SQLite's
    // busy error.
    static Result<Database> open(const std::string& sqlite_path, const std::filesystem::path& shown_path,
                                 OpenMode mode, std::chrono::milliseconds patience);

    Database(Database&& other) noexcept;
    Database& operator=(Database&&) = delete;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    // Closes the connection; a close error is ignored (nothing is left uncommitted by then).
    ~Database();

    // Runs one or more statements without parameters or results.
    Result<void> exec(const char* sql, const char* what);
    Result<Statement> prepare(const char* sql, const char* what);
    // The connection's current error for a failed call that returned `rc`.
    Error error(int rc, std::string what) const;

    // The busy handler's state (opaque; public only so the handler can name it).
    struct BusyWait;

private:
    Database(sqlite3* db, std::filesystem::path path, std::unique_ptr<BusyWait> busy);

    sqlite3* db_;
    std::filesystem::path path_;
    std::unique_ptr<BusyWait> busy_;  // the busy handler's state; its address stays put on a move
};

// A BEGIN IMMEDIATE transaction: it takes the write lock before reading, so two writers never
// both read and then fight over the lock. Rolled back on destruction unless committed.
class WriteTransaction {
public:
    static Result<WriteTransaction> begin(Database& db);
    WriteTransaction(WriteTransaction&& other) noexcept;
    WriteTransaction& operator=(WriteTransaction&&) = delete;
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    ~WriteTransaction();

    Result<void> commit();
    // Undoes everything since begin; an error doing so is returned (the connection's close
    // would undo it anyway).
    Result<void> rollback();

private:
    explicit WriteTransaction(Database& db) : db_(&db) {}
    Database* db_;  // null once committed or rolled back
};

}  // namespace vesk
