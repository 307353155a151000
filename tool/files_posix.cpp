#include "tool/files.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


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

Result<std::string> read_fd(int fd, const std::filesystem::path& path, const char* what) {
    std::string content;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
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

}  // namespace

Result<std::string> read_file(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(Error::from_errno(errno, "cannot open", path));
    return read_fd(fd.get(), path, "cannot read");
}

Result<std::string> read_standard_input() {
    auto content = read_fd(STDIN_FILENO, {}, "cannot read standard input");
    // A host that starts the hook with stdin closed sends no payload; that is not a fault.
    if (!content && content.error().code == EBADF) return std::string{};
    return content;
}

Result<void> write_standard_output(std::string_view bytes) {
    std::fflush(stdout);
    return write_fd(STDOUT_FILENO, bytes, {}, "cannot write standard output");
}

Result<void> touch_file(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) return std::unexpected(Error::from_errno(errno, "cannot create", path));
    if (fd.close_now() != 0) return std::unexpected(Error::from_errno(errno, "cannot close", path));
    return {};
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

void prepare_standard_streams() { std::signal(SIGPIPE, SIG_IGN); }

std::vector<std::string> command_line_arguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace vesk
