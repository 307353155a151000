#pragma once
// A throw-away home for the tool's tests: the tool home with perches, spool
// rows and sentinels laid out as each test needs, removed again at the end.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.hpp"
#include "vesk_process.hpp"

namespace vesk_test {

struct SpoolRow {
    std::int64_t id = 0;
    std::string from_id;
    std::string body;
    std::int64_t created_at = 0;
    std::int64_t ttl_seconds = 0;
    std::int64_t delivered = 0;
};

class VeskHome {
public:
    // A fresh scratch directory holding an empty tool home at `tool_home_below` (relative to the
    // scratch directory; the usual .ryx unless a test needs it elsewhere, e.g. very deep);
    // throws when it cannot be made.
    explicit VeskHome(std::filesystem::path tool_home_below = ".ryx");

    const std::filesystem::path& path() const { return scratch_.path(); }
    std::filesystem::path tool_home() const { return path() / tool_home_below_; }
    std::filesystem::path veskery() const { return tool_home() / "veskery"; }
    std::filesystem::path cache_file() const { return veskery() / ".session-cache"; }
    std::filesystem::path perch(const std::string& agent) const { return veskery() / agent; }

    // Lays out a perch as a running agent has it: inbox/, info.json naming the session, ready.
    std::filesystem::path make_perch(const std::string& agent, const std::string& session) const;

    // Environment for a child: this home as RYX_HOME/HOME/USERPROFILE and the session id
    // (VESK_SESSION_ID removed when `session` is empty).
    EnvOverrides env(const std::string& session = {}) const;

    // Runs a hook command with the session in the environment and in the payload.
    VeskRun hook(const std::string& command, const std::string& session) const;
    // Runs `vesk deliver agent sender` with `text` on standard input and no session.
    VeskRun deliver(const std::string& agent, const std::string& sender, const std::string& text) const;
    // The same with extra environment settings and other streams.
    VeskRun deliver(const std::string& agent, const std::string& sender, const std::string& text,
                    const EnvOverrides& extra, Streams streams = {}) const;
    // A hook command with extra environment settings and other streams.
    VeskRun hook(const std::string& command, const std::string& session, const EnvOverrides& extra,
                 Streams streams = {}) const;

private:
    hc_test::ScratchDir scratch_;
    std::filesystem::path tool_home_below_;
};

// Creates perch/spool.db with the messages table when needed and inserts one row.
void seed_spool(const std::filesystem::path& perch, const std::string& from_id, const std::string& body,
                std::int64_t created_at, std::int64_t ttl_seconds);
// The number of rows in perch/spool.db: 0 when there is no spool or no messages table.
std::int64_t spool_row_count(const std::filesystem::path& perch);
// Every row of perch/spool.db in id order.
std::vector<SpoolRow> spool_rows(const std::filesystem::path& perch);

void write_file(const std::filesystem::path& path, const std::string& content);
std::string read_file(const std::filesystem::path& path);
// Every entry under `dir` (links not followed) with its content: a file's bytes, a link's
// target, "<dir>" for a directory; to show that a tree was left exactly as it was.
std::map<std::string, std::string> tree_snapshot(const std::filesystem::path& dir);
bool path_exists(const std::filesystem::path& path);
// Makes a FIFO at `path`; throws when it cannot.
void make_fifo(const std::filesystem::path& path);
// SQLite's own verdict on the spool file: "ok" when it is sound.
std::string spool_integrity(const std::filesystem::path& perch);

// The additionalContext text of a hook-check output; fails the calling test when `out` is not
// the expected JSON object.
std::string additional_context(const std::string& out);

}  // namespace vesk_test
