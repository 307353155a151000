#pragma once
// The file operations the tool needs. Everything inside the tool home is reached through an
// `OpenDirectory`, one component at a time from the tool home down, so that no link at any
// level below the tool home is followed and nothing blocks on a FIFO, device or socket planted
// where a file is expected. The path to the tool home itself is the user's and may hold links.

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

// Everything on standard input up to its end. Fails when standard input is closed or cannot
// be read, and when it holds more than `max_bytes`.
Result<std::string> read_standard_input(std::size_t max_bytes);

// Writes all of `bytes` to standard output; fails when any byte was not written.
Result<void> write_standard_output(std::string_view bytes);

// Where SQLite opens a file of a held directory (`OpenDirectory::database_location`). The path
// may lead through the directory held open, or (POSIX without /proc/self/fd) be relative to the
// working directory, which then is that directory until the location is released: the tool is
// single-threaded, and nothing else in it uses the working directory.
class DatabaseLocation {
public:
    const std::string& path() const { return path_; }

    DatabaseLocation(DatabaseLocation&& other) noexcept
        : path_(std::move(other.path_)), entered_(std::exchange(other.entered_, false)),
          return_to_(std::exchange(other.return_to_, -1)) {}
    DatabaseLocation& operator=(DatabaseLocation&&) = delete;
    DatabaseLocation(const DatabaseLocation&) = delete;
    DatabaseLocation& operator=(const DatabaseLocation&) = delete;
    // Makes the earlier working directory current again where one was left for the database.
    ~DatabaseLocation();

    // For the file layers: `path` as it stands; `entered` when the working directory was made
    // the database's directory for it, `return_to` the one before (held open, or -1).
    explicit DatabaseLocation(std::string path, bool entered = false, int return_to = -1)
        : path_(std::move(path)), entered_(entered), return_to_(return_to) {}

private:
    std::string path_;
    bool entered_;    // the working directory was changed for this location
    int return_to_;   // the working directory before, held open; -1 when it could not be opened
};

// A directory held open: the tool home, or a directory reached from it. Names handed to its
// operations are single components unless an operation says otherwise.
class OpenDirectory {
public:
    // Opens the tool home at `dir`, following any link on the way (that path is the user's).
    // A path longer than the platform accepts is refused with its length and the limit.
    static Result<OpenDirectory> open(const std::filesystem::path& dir);

    // The directory `name` directly inside this one. A link there is refused, never followed.
    Result<OpenDirectory> open_child(std::string_view name) const;

    OpenDirectory(OpenDirectory&& other) noexcept;
    OpenDirectory& operator=(OpenDirectory&&) = delete;
    OpenDirectory(const OpenDirectory&) = delete;
    OpenDirectory& operator=(const OpenDirectory&) = delete;
    ~OpenDirectory();

    // The path this directory was reached by, for messages only.
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path path_of(std::string_view name) const;

    // What `name` itself is; a symbolic link is `other`, whatever it points to.
    Result<EntryKind> entry_kind(std::string_view name) const;

    // The whole content of the regular file at `relative` (components joined by '/'). Fails,
    // without blocking, when any component is a symbolic link, when the file is a FIFO, socket
    // or device, and when it holds more than `max_bytes`. A missing file fails with ENOENT.
    Result<std::string> read_regular_file(std::string_view relative, std::size_t max_bytes) const;

    // Makes sure an empty-marker file exists at `name`. An existing regular file is kept; a
    // symbolic link, FIFO, socket or device there is replaced by a new empty file (the link's
    // target is never touched); a directory there is an error.
    Result<void> raise_marker(std::string_view name) const;

    // Creates an empty file at `name` unless an entry (of any kind, a dangling link included) is
    // there already: true when created, false when something was in the way.
    Result<bool> create_empty_file_exclusively(std::string_view name) const;

    // Removes the file, link or empty directory at `name`; true when something was removed.
    Result<bool> remove_entry(std::string_view name) const;

    // Replaces `name` with `content` as one step for readers: writes a new temporary file in
    // this directory, then renames it over `name` (so a link at `name` is replaced, not followed).
    Result<void> replace_file(std::string_view name, std::string_view content) const;

    // The names of the real directories (not links to directories) directly inside this one.
    Result<std::vector<std::string>> list_plain_directories() const;

    // A path by which SQLite reaches `name` in this very directory, whatever has become of the
    // path it was opened by; SQLite must take it as it stands (see database_vfs.hpp). The path
    // serves while the location lives; at most one location may live at a time.
    Result<DatabaseLocation> database_location(std::string_view name) const;

    // Up to `max_bytes` of the entry at `relative`, taken with a single read that neither blocks
    // nor follows a link at any component: enough for a quick filter, not a complete read (a FIFO
    // gives what is there, a file being written may come out short). Nothing when it cannot be
    // read. The view lives until the next call.
    std::optional<std::string_view> peek(const std::string& relative, std::size_t max_bytes);

    // Peeks, as `peek` does, at `file` inside each directory of `names` in their order, handing
    // each result to `look(index, bytes)` until it returns true. Returns that index, or
    // names.size(). Many files are opened and read in batches with few system calls where the
    // kernel offers that; `look` sees the same bytes either way.
    std::size_t peek_each(const std::vector<std::string>& names, std::string_view file, std::size_t max_bytes,
                          const std::function<bool(std::size_t, std::optional<std::string_view>)>& look);

private:
#ifdef _WIN32
    // Windows has no lookup relative to an open directory; the path is kept and each component
    // below the tool home is checked before use.
    explicit OpenDirectory(std::filesystem::path dir) : path_(std::move(dir)) {}
#else
    OpenDirectory(int fd, std::filesystem::path dir) : fd_(fd), path_(std::move(dir)) {}
    void close_peeked();

    int fd_;
    std::vector<int> peeked_;  // descriptors of peeked files, still open
#endif
    std::filesystem::path path_;
    std::string buffer_;
};

// The platform's start-up, before anything else opens a file. POSIX: descriptors 0 to 2 that
// are closed are opened on /dev/null (else on a pipe), so no file of the tool lands there;
// such a stream still counts as closed (reading standard input or writing standard output
// then fails with EBADF); SIGPIPE is ignored (a host that stops reading must not kill a hook).
// Windows switches the standard streams to binary so "\n" stays one byte.
void prepare_standard_streams();

// The command-line arguments as UTF-8 (on Windows argv is in the ANSI code page; the wide
// command line is converted instead).
std::vector<std::string> command_line_arguments(int argc, char** argv);

#ifdef _WIN32
// Windows never changes the working directory for a database.
inline DatabaseLocation::~DatabaseLocation() = default;
#endif

}  // namespace vesk
