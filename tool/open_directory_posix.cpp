// The tool's files on every POSIX system. What differs between systems is in file_steps.hpp.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <utility>

#include "tool/file_steps.hpp"
#include "tool/files.hpp"
#include "tool/peek_ring.hpp"

namespace vesk {

namespace {

// Closes a descriptor on every way out of a function.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now so that a failing close (a delayed write error) can be reported.
    int close_now() {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

Result<std::string> read_fd(int fd, std::size_t max_bytes, const std::filesystem::path& path, const char* what) {
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            if (content.size() + static_cast<std::size_t>(n) > max_bytes) {
                // EFBIG lets a caller tell "too much" from a failed read.
                return std::unexpected(Error::from_errno(
                    EFBIG, std::string(what) + ": larger than the limit of " + std::to_string(max_bytes) + " bytes",
                    path));
            }
            content.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return content;
        } else if (errno != EINTR) {
            return std::unexpected(Error::from_errno(errno, what, path));
        }
    }
}

Result<void> write_fd(int fd, std::string_view bytes, const std::filesystem::path& path, const char* what) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(Error::from_errno(errno, what, path));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

EntryKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::regular;
    if (S_ISDIR(mode)) return EntryKind::directory;
    return EntryKind::other;
}

// Systems answer an O_NOFOLLOW open of a link differently (ELOOP; ENOTDIR with O_DIRECTORY;
// EMLINK on FreeBSD, EFTYPE on NetBSD), so a failed open asks what the entry is.
bool is_link_at(int dir_fd, const char* name) {
    struct stat info {};
    return ::fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// Which of descriptors 0 to 2 were closed when the tool started.
std::array<bool, 3> closed_at_start{};

// Puts something harmless on a closed standard descriptor: /dev/null, or where a minimal root
// has none, one end of a pipe whose other end is closed (reads see end of input, writes fail).
bool reserve_descriptor(int target) {
    const int null_fd = ::open("/dev/null", target == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null_fd == target) return true;
    if (null_fd >= 0) {
        // A lower descriptor was free after all; never happens when called in order.
        const bool placed = ::dup2(null_fd, target) == target;
        ::close(null_fd);
        return placed;
    }
    int ends[2];
    if (::pipe(ends) != 0) return false;
    // Every lower standard descriptor is taken, so both ends are at `target` or above.
    const int keep = target == STDIN_FILENO ? ends[0] : ends[1];
    const bool placed = keep == target || ::dup2(keep, target) == target;
    for (const int end : ends) {
        if (end != target) ::close(end);
    }
    return placed;
}

// The working directory is shared by the whole process, so one database location at a time
// may rely on it.
bool working_directory_taken = false;

}  // namespace

namespace file_steps {

int open_stepwise(int dir_fd, const std::string& relative, int flags) {
    flags |= O_NOFOLLOW | O_CLOEXEC;
    int current = -1;  // the directory reached so far, when not `dir_fd` itself
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = relative.find('/', start);
        const std::string component = relative.substr(start, slash == std::string::npos ? slash : slash - start);
        const int at = current >= 0 ? current : dir_fd;
        const bool last = slash == std::string::npos;
        const int next = ::openat(at, component.c_str(), last ? flags : O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int open_errno = errno;
        if (next < 0 && open_errno != ENOENT && is_link_at(at, component.c_str())) open_errno = ELOOP;
        if (current >= 0) ::close(current);
        errno = open_errno;
        if (next < 0 || last) return next;
        current = next;
        start = slash + 1;
    }
}

Result<DatabaseLocation> enter_for_database(int dir_fd, std::string_view name, const std::filesystem::path& shown) {
    if (working_directory_taken) {
        return std::unexpected(Error::plain("cannot open a second database while one is open", shown));
    }
    // O_DIRECTORY alone needs read access to the working directory; without it the tool stays
    // in the perch afterwards, which nothing in it minds.
    const int return_to = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (::fchdir(dir_fd) != 0) {
        const int error = errno;
        if (return_to >= 0) ::close(return_to);
        return std::unexpected(Error::from_errno(error, "cannot enter the directory", shown.parent_path()));
    }
    working_directory_taken = true;
    return DatabaseLocation(std::string(name), /*entered=*/true, return_to);
}

}  // namespace file_steps

DatabaseLocation::~DatabaseLocation() {
    if (!entered_) return;
    working_directory_taken = false;
    if (return_to_ >= 0) {
        (void)::fchdir(return_to_);
        ::close(return_to_);
    }
}

Result<std::string> read_standard_input(std::size_t max_bytes) {
    if (closed_at_start[STDIN_FILENO]) {
        return std::unexpected(Error::from_errno(EBADF, "cannot read standard input: it is closed"));
    }
    return read_fd(STDIN_FILENO, max_bytes, {}, "cannot read standard input");
}

Result<void> write_standard_output(std::string_view bytes) {
    if (closed_at_start[STDOUT_FILENO]) {
        // Written to the stand-in, the bytes would count as shown: refused, as when closed.
        return std::unexpected(Error::from_errno(EBADF, "cannot write standard output: it is closed"));
    }
    return write_fd(STDOUT_FILENO, bytes, {}, "cannot write standard output");
}

Result<OpenDirectory> OpenDirectory::open(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) return OpenDirectory(fd, dir);
    if (errno == ENAMETOOLONG) {
        return std::unexpected(Error::from_errno(
            errno,
            "cannot open the tool home: its path is " + std::to_string(dir.native().size()) +
                " bytes long; this system takes paths of at most " + std::to_string(PATH_MAX - 1) +
                " bytes with at most " + std::to_string(NAME_MAX) + " bytes per component",
            dir));
    }
    return std::unexpected(Error::from_errno(errno, "cannot open the tool home", dir));
}

Result<OpenDirectory> OpenDirectory::open_child(std::string_view name) const {
    const std::string child(name);
    const int fd = ::openat(fd_, child.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return OpenDirectory(fd, path_of(name));
    const int error = errno;
    if (is_link_at(fd_, child.c_str())) {
        return std::unexpected(Error::from_errno(ELOOP, "refusing to follow a symbolic link", path_of(name)));
    }
    return std::unexpected(Error::from_errno(error, "cannot open the directory", path_of(name)));
}

OpenDirectory::OpenDirectory(OpenDirectory&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      peeked_(std::move(other.peeked_)),
      path_(std::move(other.path_)),
      buffer_(std::move(other.buffer_)) {
    other.peeked_.clear();
}

OpenDirectory::~OpenDirectory() {
    close_peeked();
    if (fd_ >= 0) ::close(fd_);
}

Result<EntryKind> OpenDirectory::entry_kind(std::string_view name) const {
    struct stat info {};
    if (::fstatat(fd_, std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return kind_of(info.st_mode);
    if (errno == ENOENT) return EntryKind::missing;
    return std::unexpected(Error::from_errno(errno, "cannot examine", path_of(name)));
}

Result<std::string> OpenDirectory::read_regular_file(std::string_view relative, std::size_t max_bytes) const {
    Fd fd(file_steps::open_beneath(fd_, std::string(relative), O_RDONLY | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ELOOP) return std::unexpected(Error::from_errno(ELOOP, "refusing to read through a symbolic link", path_of(relative)));
        return std::unexpected(Error::from_errno(errno, "cannot open", path_of(relative)));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(Error::from_errno(errno, "cannot examine", path_of(relative)));
    if (!S_ISREG(info.st_mode)) return std::unexpected(Error::plain("not a regular file", path_of(relative)));
    return read_fd(fd.get(), max_bytes, path_of(relative), "cannot read");
}

Result<bool> OpenDirectory::create_empty_file_exclusively(std::string_view name) const {
    Fd fd(::openat(fd_, std::string(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (fd.get() < 0) {
        if (errno == EEXIST) return false;
        return std::unexpected(Error::from_errno(errno, "cannot create", path_of(name)));
    }
    if (fd.close_now() != 0) return std::unexpected(Error::from_errno(errno, "cannot close", path_of(name)));
    return true;
}

Result<bool> OpenDirectory::remove_entry(std::string_view name) const {
    const std::string entry(name);
    if (::unlinkat(fd_, entry.c_str(), 0) == 0) return true;
    if (errno == ENOENT) return false;
    // Linux answers EISDIR for a directory, POSIX allows EPERM (macOS and the BSDs).
    const int error = errno;
    if ((error == EISDIR || error == EPERM) && ::unlinkat(fd_, entry.c_str(), AT_REMOVEDIR) == 0) return true;
    return std::unexpected(Error::from_errno(error, "cannot remove", path_of(name)));
}

Result<void> OpenDirectory::replace_file(std::string_view name, std::string_view content) const {
    // A name beside `name` that no other writer picks: process id, a counter and the clock;
    // O_EXCL refuses a name that is taken anyway.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    Fd fd(-1);
    for (int attempt = 0; attempt < 100 && fd.get() < 0; ++attempt) {
        const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
        temp = std::string(name) + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + "." +
               std::to_string(tick) + ".tmp";
        fd = Fd(::openat(fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0 && errno != EEXIST) {
            return std::unexpected(Error::from_errno(errno, "cannot create a temporary file", path_of(temp)));
        }
    }
    if (fd.get() < 0) return std::unexpected(Error::from_errno(EEXIST, "cannot create a temporary file", path_of(temp)));

    auto fail = [&](Error error) -> Result<void> {
        ::unlinkat(fd_, temp.c_str(), 0);
        return std::unexpected(std::move(error));
    };
    if (::fchmod(fd.get(), 0644) != 0) return fail(Error::from_errno(errno, "cannot set the mode of", path_of(temp)));
    if (auto written = write_fd(fd.get(), content, path_of(temp), "cannot write"); !written) return fail(written.error());
    if (fd.close_now() != 0) return fail(Error::from_errno(errno, "cannot close", path_of(temp)));
    if (::renameat(fd_, temp.c_str(), fd_, std::string(name).c_str()) != 0) {
        return fail(Error::from_errno(errno, "cannot rename into place", path_of(name)));
    }
    return {};
}

Result<std::vector<std::string>> OpenDirectory::list_plain_directories() const {
    // A descriptor of its own: the listing moves the file offset, which the held one keeps.
    const int list_fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* stream = list_fd >= 0 ? ::fdopendir(list_fd) : nullptr;
    if (stream == nullptr) {
        const int error = errno;
        if (list_fd >= 0) ::close(list_fd);
        return std::unexpected(Error::from_errno(error, "cannot list", path_));
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool is_directory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            // Some file systems do not report the type in the listing.
            struct stat info {};
            is_directory = ::fstatat(::dirfd(stream), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                           S_ISDIR(info.st_mode);
        }
        if (is_directory) names.emplace_back(name);
        errno = 0;
    }
    const int list_errno = errno;
    ::closedir(stream);
    if (list_errno != 0) return std::unexpected(Error::from_errno(list_errno, "cannot list", path_));
    return names;
}

Result<DatabaseLocation> OpenDirectory::database_location(std::string_view name) const {
    return file_steps::database_location(fd_, name, path_of(name));
}

// Peeked files are closed this many at a time; a small batch keeps well inside any
// descriptor limit while sparing nearly every close call.
constexpr std::size_t peek_close_batch = 64;

std::optional<std::string_view> OpenDirectory::peek(const std::string& relative, std::size_t max_bytes) {
    constexpr int flags = O_RDONLY | O_NONBLOCK;
    int fd = file_steps::open_beneath(fd_, relative, flags);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE) && !peeked_.empty()) {
        close_peeked();
        fd = file_steps::open_beneath(fd_, relative, flags);
    }
    if (fd < 0) return std::nullopt;
    peeked_.push_back(fd);
    buffer_.resize(max_bytes);
    ssize_t n;
    while ((n = ::read(fd, buffer_.data(), buffer_.size())) < 0 && errno == EINTR) {
    }
    if (peeked_.size() >= peek_close_batch) close_peeked();
    if (n < 0) return std::nullopt;
    return std::string_view(buffer_.data(), static_cast<std::size_t>(n));
}

namespace {

// Below this many files a batch ring costs more to set up than it saves.
constexpr std::size_t ring_min_files = 128;

// VESK_TEST_PEEK_RING=off never uses the ring, =on uses it for any number of files (a
// test-only setting: it lets the tests compare both ways on a small tool home).
bool wants_ring(std::size_t files) {
    const char* setting = std::getenv("VESK_TEST_PEEK_RING");
    if (setting != nullptr && std::string_view(setting) == "off") return false;
    if (setting != nullptr && std::string_view(setting) == "on") return files > 0;
    return files >= ring_min_files;
}

}  // namespace

std::size_t OpenDirectory::peek_each(const std::vector<std::string>& names, std::string_view file,
                                     std::size_t max_bytes,
                                     const std::function<bool(std::size_t, std::optional<std::string_view>)>& look) {
    std::optional<PeekRing> ring;
    if (wants_ring(names.size())) ring = PeekRing::create(fd_);
    std::vector<std::string> relatives;
    for (std::size_t start = 0; start < names.size(); start += PeekRing::batch_size) {
        const std::size_t count = std::min(PeekRing::batch_size, names.size() - start);
        relatives.resize(count);
        for (std::size_t i = 0; i < count; ++i) relatives[i].assign(names[start + i]).append("/").append(file);
        if (ring && !ring->peek_batch(relatives)) ring.reset();
        for (std::size_t i = 0; i < count; ++i) {
            // The ring's bytes serve when they are complete for a peek; anything it could not
            // tell (an error, a FIFO, a file not in memory, a larger file) is looked at here.
            std::optional<std::string_view> bytes;
            if (ring && max_bytes >= PeekRing::slot_bytes) bytes = ring->result(i);
            if (!bytes) bytes = peek(relatives[i], max_bytes);
            if (look(start + i, bytes)) return start + i;
        }
    }
    return names.size();
}

void OpenDirectory::close_peeked() {
    std::sort(peeked_.begin(), peeked_.end());
    file_steps::close_all(peeked_);
    peeked_.clear();
}

void prepare_standard_streams() {
    // In order, so each reserved descriptor is the lowest one free.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        closed_at_start[static_cast<std::size_t>(fd)] = true;
        // Should even this fail, the stream counts as closed all the same; a file the tool
        // opens could then land here, which nothing can prevent without any descriptor.
        (void)reserve_descriptor(fd);
    }
    std::signal(SIGPIPE, SIG_IGN);
}

std::vector<std::string> command_line_arguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace vesk
