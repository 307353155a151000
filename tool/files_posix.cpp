#include "tool/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <utility>

#include "tool/peek_ring.hpp"

namespace vesk {

namespace {

// Closes a descriptor on every way out of a function.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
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
                    EFBIG, std::string(what) + ": more than " + std::to_string(max_bytes) + " bytes", path));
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

}  // namespace

Result<EntryKind> entry_kind(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) return kind_of(info.st_mode);
    if (errno == ENOENT) return EntryKind::missing;
    return std::unexpected(Error::from_errno(errno, "cannot examine", path));
}

Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ELOOP) return std::unexpected(Error::plain("refusing to read a symbolic link", path));
        return std::unexpected(Error::from_errno(errno, "cannot open", path));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(Error::from_errno(errno, "cannot examine", path));
    if (!S_ISREG(info.st_mode)) return std::unexpected(Error::plain("not a regular file", path));
    return read_fd(fd.get(), max_bytes, path, "cannot read");
}

Result<std::string> read_standard_input(std::size_t max_bytes) {
    return read_fd(STDIN_FILENO, max_bytes, {}, "cannot read standard input");
}

Result<void> write_standard_output(std::string_view bytes) {
    return write_fd(STDOUT_FILENO, bytes, {}, "cannot write standard output");
}

Result<bool> create_empty_file_exclusively(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (fd.get() < 0) {
        if (errno == EEXIST) return false;
        return std::unexpected(Error::from_errno(errno, "cannot create", path));
    }
    if (fd.close_now() != 0) return std::unexpected(Error::from_errno(errno, "cannot close", path));
    return true;
}

Result<bool> remove_entry(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) == 0) return true;
    if (errno == ENOENT) return false;
    if (errno == EISDIR && ::rmdir(path.c_str()) == 0) return true;
    return std::unexpected(Error::from_errno(errno, "cannot remove", path));
}

Result<void> replace_file(const std::filesystem::path& path, std::string_view content) {
    std::string temp = path.string() + ".XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(Error::from_errno(errno, "cannot create a temporary file", temp));

    auto fail = [&temp](Error error) -> Result<void> {
        ::unlink(temp.c_str());
        return std::unexpected(std::move(error));
    };
    if (::fchmod(fd.get(), 0644) != 0) return fail(Error::from_errno(errno, "cannot set the mode of", temp));
    if (auto written = write_fd(fd.get(), content, temp, "cannot write"); !written) return fail(written.error());
    if (fd.close_now() != 0) return fail(Error::from_errno(errno, "cannot close", temp));
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail(Error::from_errno(errno, "cannot rename into place", path));
    return {};
}

Result<OpenDirectory> OpenDirectory::open(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(Error::from_errno(errno, "cannot open", dir));
    return OpenDirectory(fd);
}

OpenDirectory::OpenDirectory(OpenDirectory&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), peeked_(std::move(other.peeked_)), buffer_(std::move(other.buffer_)) {
    other.peeked_.clear();
}

OpenDirectory::~OpenDirectory() {
    close_peeked();
    if (fd_ >= 0) ::close(fd_);
}

// Peeked files are closed this many at a time; a small batch keeps well inside any
// descriptor limit while sparing nearly every close call.
constexpr std::size_t peek_close_batch = 64;

std::optional<std::string_view> OpenDirectory::peek(const std::string& relative, std::size_t max_bytes) {
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::openat(fd_, relative.c_str(), flags);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE) && !peeked_.empty()) {
        close_peeked();
        fd = ::openat(fd_, relative.c_str(), flags);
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
    // Descriptors are handed out lowest first, so the peeked ones mostly form one run of
    // consecutive numbers. Each run made only of our own descriptors is closed with one call;
    // a number in between that we did not open is never inside a run.
    std::sort(peeked_.begin(), peeked_.end());
    std::size_t first = 0;
    while (first < peeked_.size()) {
        std::size_t last = first;
        while (last + 1 < peeked_.size() && peeked_[last + 1] == peeked_[last] + 1) ++last;
        bool closed = false;
#if defined(__linux__)
        closed = last > first && ::close_range(static_cast<unsigned>(peeked_[first]),
                                               static_cast<unsigned>(peeked_[last]), 0) == 0;
#endif
        if (!closed) {
            for (std::size_t i = first; i <= last; ++i) ::close(peeked_[i]);
        }
        first = last + 1;
    }
    peeked_.clear();
}

Result<std::vector<std::string>> list_plain_directories(const std::filesystem::path& dir) {
    DIR* stream = ::opendir(dir.c_str());
    if (stream == nullptr) return std::unexpected(Error::from_errno(errno, "cannot list", dir));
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
    if (list_errno != 0) return std::unexpected(Error::from_errno(list_errno, "cannot list", dir));
    return names;
}

void prepare_standard_streams() { std::signal(SIGPIPE, SIG_IGN); }

std::vector<std::string> command_line_arguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace vesk
