#include "harness/terminal/description_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "harness/core/unique_fd.hpp"

namespace harness::terminal {

namespace {

Error not_regular(const std::filesystem::path& path) {
    return Error::make(Error::Kind::invalid_data, "not a regular file", path.string());
}

}  // namespace

Result<std::string> read_description_file(const std::filesystem::path& path, std::size_t limit) {
    // Looked at before opening: opening some devices has effects of its own
    // (a terminal could become the controlling one, a tape rewinds).
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) return std::unexpected(Error::from_errno(errno, path.string()));
    if (!S_ISREG(info.st_mode)) return std::unexpected(not_regular(path));
    // Non-blocking and looked at again through the descriptor, in case a
    // FIFO was swapped in between.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(Error::from_errno(errno, path.string()));
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(Error::from_errno(errno, path.string()));
    if (!S_ISREG(info.st_mode)) return std::unexpected(not_regular(path));

    std::string bytes;
    char chunk[4096];
    // One byte past the limit is enough to tell that the file is too large.
    while (bytes.size() <= limit) {
        const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(Error::from_errno(errno, path.string()));
        }
        if (got == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    if (bytes.size() > limit)
        return std::unexpected(Error::make(Error::Kind::invalid_data, "terminfo file is too large", path.string()));
    return bytes;
}

}  // namespace harness::terminal
