#pragma once
// The file operations the tool needs, none of which follows a symbolic link at
// the last path component or blocks on a FIFO, device or socket planted where a
// file is expected.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tool/error.hpp"

namespace vesk {

enum class EntryKind { missing, regular, directory, other };

// What `path` itself is; a symbolic link is `other`, whatever it points to.
Result<EntryKind> entry_kind(const std::filesystem::path& path);

// The whole content of the regular file at `path`. Fails, without blocking, when `path` is a
// symbolic link, FIFO, socket or device, and when the file holds more than `max_bytes`.
Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

// Everything on standard input up to its end. Fails when standard input is closed or cannot
// be read, and when it holds more than `max_bytes`.
Result<std::string> read_standard_input(std::size_t max_bytes);

// Writes all of `bytes` to standard output; fails when any byte was not written.
Result<void> write_standard_output(std::string_view bytes);

// Makes sure an empty-marker file exists at `path`. An existing regular file is kept; a
// symbolic link, FIFO, socket or device there is replaced by a new empty file (the link's
// target is never touched); a directory there is an error.
Result<void> raise_marker(const std::filesystem::path& path);

// Creates an empty file at `path` unless an entry (of any kind, a dangling link included) is
// there already: true when created, false when something was in the way.
Result<bool> create_empty_file_exclusively(const std::filesystem::path& path);

// Removes the file, link or empty directory at `path`; true when something was removed.
Result<bool> remove_entry(const std::filesystem::path& path);

// Replaces `path` with `content` as one step for readers: writes a new temporary file in the
// same directory, then renames it over `path` (so a link at `path` is replaced, not followed).
Result<void> replace_file(const std::filesystem::path& path, std::string_view content);

// A directory held open, so that many small files under it are looked at without walking the
// whole path each time. Files peeked at are closed in batches, which spares a scan of many
// perches one system call per file.
class OpenDirectory {
public:
    static Result<OpenDirectory> open(const std::filesystem::path& dir);
    OpenDirectory(OpenDirectory&& other) noexcept;
    OpenDirectory& operator=(OpenDirectory&&) = delete;
    OpenDirectory(const OpenDirectory&) = delete;
    OpenDirectory& operator=(const OpenDirectory&) = delete;
    ~OpenDirectory();

    // Up to `max_bytes` of the entry at `relative`, taken with a single read that neither blocks
    // nor follows a final link: enough for a quick filter, not a complete read (a FIFO gives
    // what is there, a file being written may come out short). Nothing when it cannot be read.
    // The view lives until the next call.
    std::optional<std::string_view> peek(const std::string& relative, std::size_t max_bytes);

    // Peeks, as `peek` does, at `file` inside each directory of `names` in their order, handing
    // each result to `look(index, bytes)` until it returns true. Returns that index, or
    // names.size(). Many files are opened and read in batches with few system calls where the
    // kernel offers that; `look` sees the same bytes either way.
    std::size_t peek_each(const std::vector<std::string>& names, std::string_view file, std::size_t max_bytes,
                          const std::function<bool(std::size_t, std::optional<std::string_view>)>& look);

private:
#ifdef _WIN32
    // Windows has no lookup relative to an open directory; the path is kept.
    explicit OpenDirectory(std::filesystem::path dir) : dir_(std::move(dir)) {}
    std::filesystem::path dir_;
#else
    explicit OpenDirectory(int fd) : fd_(fd) {}
    void close_peeked();

    int fd_;
    std::vector<int> peeked_;  // descriptors of peeked files, still open
#endif
    std::string buffer_;
};

// The platform's start-up. POSIX: SIGPIPE is ignored, so that a host that stops reading our
// output gives a failed write we can undo, not a killed process. Windows: the standard streams
// are switched to binary, so "\n" stays one byte.
void prepare_standard_streams();

// The command-line arguments as UTF-8 (on Windows argv is in the ANSI code page; the wide
// command line is converted instead).
std::vector<std::string> command_line_arguments(int argc, char** argv);

// The names of the real directories (not links to directories) directly inside `dir`.
Result<std::vector<std::string>> list_plain_directories(const std::filesystem::path& dir);

// The platform's start-up: POSIX ignores SIGPIPE (a host that stops reading must not kill a
// hook); Windows switches the standard streams to binary so "\n" stays one byte.
void prepare_standard_streams();

// The command-line arguments as UTF-8 (on Windows argv is in the ANSI code page; the wide
// command line is converted instead).
std::vector<std::string> command_line_arguments(int argc, char** argv);

}  // namespace vesk
